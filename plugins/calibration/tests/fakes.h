/*
 * Replaces the two SDK interfaces through which the plug-in reaches its hardware, so that tests
 * run without an accessory or a monitor. A test sets the public fields first to script replies and
 * failures, then runs the code under test, and reads the recorded calls from the same objects.
 * Calls are recorded before their outcome is decided, so failed attempts count as well. Several
 * failure counters run down as they are used, which means one instance carries its state from call
 * to call.
 */
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/hid_manager.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_hid_service.h"

namespace lumora::calibration::testing {

// The SDK's HID service with scripted feature-report replies; records what was sent.
class ScriptedHIDManagerAPI final : public sdk::HIDManagerAPI {
public:
    ScriptedHIDManagerAPI() : sdk::HIDManagerAPI(manager()) {}

    // The report is stored before the limit is checked, so the count includes the current send.
    // With failSendsAfter at 1, the first send compares 1 > 1 and succeeds, and the second
    // compares 2 > 1 and fails.
    bool sendHIDReport(const sdk::LumoraHIDDevicePtr&, const std::vector<std::uint8_t>& report) override {
        sent.push_back(report);
        return !sendFails && !(failSendsAfter && int(sent.size()) > *failSendsAfter);
    }
    // The request is noted even when no reply is left. An empty vector then plays the failed read.
    // The scripted reply is returned whole, without being cut or padded to reportLength.
    std::vector<std::uint8_t> readHIDReport(const sdk::LumoraHIDDevicePtr&, std::int64_t reportID,
                                            std::int64_t reportLength) override {
        ++reads;
        lastRead = {reportID, reportLength};
        if (replies.empty()) {
            return {};
        }
        auto reply = replies.front();
        replies.pop_front();
        return reply;
    }

    std::vector<std::vector<std::uint8_t>> sent;
    std::deque<std::vector<std::uint8_t>> replies;
    // Fails every send, whatever failSendsAfter says.
    bool sendFails = false;
    std::optional<int> failSendsAfter;  // sends after the first N fail
    int reads = 0;
    std::pair<std::int64_t, std::int64_t> lastRead{};

private:
    // One manager over an empty simulation for every instance: the overrides never reach it.
    static sdk::HIDManager& manager() {
        // Created on first use and kept until the program ends, so the reference given to the base
        // class stays valid for every instance.
        static sdk::HIDManager instance(
            std::make_shared<platform::SimulatedHIDService>(std::make_shared<platform::ManualQueue>()));
        return instance;
    }
};

// A monitor that answers the plug-in's four commands as scripted and records the writes.
class ScriptedVCPAPI final : public sdk::VCPAPI {
public:
    // The default for the last member lets tests write an expected entry as just code and value.
    struct Write {
        std::uint8_t code;
        std::uint32_t value;
        // Kept only to compare addresses. It does not keep the monitor's cell alive.
        const sdk::ChannelCell* monitor = nullptr;  // the handle written to; not compared
        friend bool operator==(const Write& a, const Write& b) {
            return a.code == b.code && a.value == b.value;
        }
    };

    bool SetChromasetControlMode(const sdk::MonitorHandle& monitor, std::uint32_t value) override {
        return record(monitor, sdk::vcp::kChromasetControlMode, value);
    }
    bool SetShortcuts(const sdk::MonitorHandle& monitor, std::uint32_t value) override {
        return record(monitor, sdk::vcp::kShortcuts, value);
    }
    bool SetOSDInstruction(const sdk::MonitorHandle& monitor, OSDOperate behavior) override {
        return record(monitor, sdk::vcp::kOSDInstruction, static_cast<std::uint32_t>(behavior));
    }
    // With two failures scripted, calls one and two return false and leave both outputs untouched,
    // and the third fills them in.
    bool GetShortcuts(const sdk::MonitorHandle&, std::uint32_t& current, std::uint32_t& max) override {
        ++shortcutReads;
        if (shortcutReadFailures > 0) {
            --shortcutReadFailures;
            return false;
        }
        current = shortcuts;
        max = 0xFFFF;
        return true;
    }

    std::string GetCapabilitiesString(const sdk::LumoraDevice&, const std::string&, sdk::ILogger*) override {
        ++capabilityReads;
        return capabilities;
    }

    // The values written under one code, in order.
    std::vector<std::uint32_t> written(std::uint8_t code) const {
        std::vector<std::uint32_t> values;
        for (const auto& write : writes) {
            if (write.code == code) {
                values.push_back(write.value);
            }
        }
        return values;
    }
    // The values written under one code to one monitor, in order.
    std::vector<std::uint32_t> written(std::uint8_t code, const sdk::MonitorHandle& monitor) const {
        std::vector<std::uint32_t> values;
        for (const auto& write : writes) {
            // Matches by the address of the cell, so two handles count as the same monitor only if
            // they share it.
            if (write.code == code && write.monitor == monitor.get()) {
                values.push_back(write.value);
            }
        }
        return values;
    }

    std::vector<Write> writes;
    std::string capabilities;
    int capabilityReads = 0;
    int failWrites = 0;  // the next N writes fail
    std::uint32_t shortcuts = 0;
    int shortcutReadFailures = 0;
    int shortcutReads = 0;

private:
    // Common end of the three write commands. The entry is added before the failure check, so the
    // size of writes is the number of attempts, and each failure uses up one of failWrites.
    bool record(const sdk::MonitorHandle& monitor, std::uint8_t code, std::uint32_t value) {
        writes.push_back({code, value, monitor.get()});
        if (failWrites > 0) {
            --failWrites;
            return false;
        }
        return true;
    }
};

}  // namespace lumora::calibration::testing
