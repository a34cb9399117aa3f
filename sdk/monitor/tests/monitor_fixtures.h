#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/contract/logger.h"
#include "lumora/platform/edid_facts.h"
#include "lumora/platform/simulated_display_registry.h"
#include "lumora/platform/simulated_monitor.h"

namespace lumora::sdk::testing {

// Keeps every line it is given, with its level.
class RecordingLogger final : public ILogger {
public:
    struct Line {
        LoggerLevel level;
        std::string message;
    };

    LoggerLevel miniumLogLevel() const override { return LoggerLevel::Trace; }
    void setMiniumLogLevel(LoggerLevel) override {}
    void log(LoggerLevel level, const std::string& message) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, message});
    }
    void log(LoggerLevel level, const std::string& tag, const std::string& message) override {
        log(level, tag + ";" + message);
    }
    bool initLogFile(const std::string&) override { return true; }

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& line : lines()) {
            texts.push_back(line.message);
        }
        return texts;
    }
    bool contains(const std::string& message) const {
        const auto texts = messages();
        return std::find(texts.begin(), texts.end(), message) != texts.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

inline platform::EdidFacts monitorFacts(const std::string& name, const std::string& serialText,
                                        const std::string& pnpId = "KVO", std::uint16_t productId = 0x2701) {
    platform::EdidFacts facts;
    facts.pnpId = pnpId;
    facts.productId = productId;
    facts.serialNumber = 0x00012345;
    facts.week = 12;
    facts.year = 2024;
    facts.horizontalSizeMm = 600;
    facts.verticalSizeMm = 340;
    facts.name = name;
    facts.serialText = serialText;
    return facts;
}

// A simulated monitor of the maker with the given EDID facts, capability string and VCP table.
inline std::shared_ptr<platform::SimulatedMonitor> makeMonitor(
    const platform::EdidFacts& facts, const std::string& capabilities = "(prot(monitor)type(LCD)model(Q27))",
    std::map<std::uint8_t, platform::SimulatedVcpValue> vcp = {{0x10, {50, 100}}, {0xFF, {0, 0}}}) {
    platform::SimulatedMonitorDefinition definition;
    definition.name = facts.name;
    definition.path = "sim/" + facts.name;
    definition.edid = platform::makeEdid(facts);
    definition.capabilities = capabilities;
    definition.vcp = std::move(vcp);
    return std::make_shared<platform::SimulatedMonitor>(std::move(definition));
}

inline platform::SimulatedScreen screenWith(std::uint32_t displayId,
                                            std::shared_ptr<platform::SimulatedMonitor> monitor,
                                            double x = 0) {
    platform::SimulatedScreen screen;
    screen.displayId = displayId;
    screen.edid = monitor ? monitor->edid() : std::vector<std::uint8_t>{};
    screen.bounds = {x, 0, 2560, 1440};
    screen.channel = std::move(monitor);
    return screen;
}

}  // namespace lumora::sdk::testing
