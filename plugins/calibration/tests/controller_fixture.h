#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chromaset_controller.h"
#include "fakes.h"
#include "lumora/testing/null_main_app_service.h"
#include "lumora/testing/recording_logger.h"

namespace lumora::calibration::testing {

// A host that records what the plug-in asks of it.
class RecordingHost final : public lumora::testing::NullMainAppService {
public:
    std::string dataFolder() const override { return "/tmp/chromaset-test-data"; }
    void showBusyView(bool visible) override { busy.push_back(visible); }
    void refreshFeatures(const std::string& pluginName) override { refreshed.push_back(pluginName); }

    std::vector<bool> busy;
    std::vector<std::string> refreshed;
};

// A calibration application that exits at once, at a path of its own; removed with the object.
struct StandInCalibrator {
    std::filesystem::path path;
    explicit StandInCalibrator(const std::string& name)
        : path(std::filesystem::temp_directory_path() / name) {
        { std::ofstream(path) << "#!/bin/sh\nexit 0\n"; }
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ~StandInCalibrator() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

struct Launch {
    std::filesystem::path path;
    std::vector<std::string> arguments;
};

// A coordinator over manual main and monitor queues, a scripted monitor and a scripted dial.
struct ControllerFixture {
    std::shared_ptr<platform::ManualQueue> main = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::ManualQueue> monitor = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<lumora::testing::RecordingLogger> logger =
        std::make_shared<lumora::testing::RecordingLogger>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<ScriptedHIDManagerAPI> hid = std::make_shared<ScriptedHIDManagerAPI>();
    std::shared_ptr<ScriptedVCPAPI> vcp;
    std::vector<Launch> launches;
    std::shared_ptr<ChromasetController> controller;

    // `bundle` is the plug-in's resource bundle the controllers name their icons in.
    explicit ControllerFixture(std::shared_ptr<ScriptedVCPAPI> api = std::make_shared<ScriptedVCPAPI>(),
                               std::shared_ptr<sdk::VCPAPI> monitorApi = nullptr,
                               sdk::BundlePtr bundle = nullptr)
        : vcp(std::move(api)) {
        controller = ChromasetController::create(std::move(bundle), host, logger,
                                                 services(monitorApi ? monitorApi : vcp));
    }

    ChromasetServices services(std::shared_ptr<sdk::VCPAPI> api) {
        ChromasetServices s;
        s.mainQueue = main;
        s.monitorQueue = monitor;
        s.hidAPI = hid;
        s.vcpAPI = std::move(api);
        s.settings = {0x2ECF, {"KR27QX"}, "/nonexistent/chromaset-calibrator"};
        s.launch = [this](const std::filesystem::path& path, const std::vector<std::string>& arguments,
                          std::string&) {
            launches.push_back({path, arguments});
            return true;
        };
        s.displayIdForName = [](const std::string&) { return std::optional<std::uint32_t>(7); };
        return s;
    }

    static sdk::LumoraDevicePtr monitorNamed(const std::string& name, bool withHandle = true) {
        return std::make_shared<sdk::LumoraDevice>(
            name, "SN1", name, withHandle ? std::make_shared<sdk::ChannelCell>(nullptr) : nullptr);
    }

    // Attaches the dial with its sideband already open and lets the connection land.
    void attachDial() {
        hid->replies.push_back({0x0A, 0x00, 0x00, 0x00, 0x00});
        controller->handleHIDDeviceAdded(std::make_shared<sdk::LumoraHIDDevice>(0x2ECF, 0x1CE0, true));
        settle();
    }
    // Runs both queues until neither has anything due.
    void settle() {
        while (main->runUntilIdle() + monitor->runUntilIdle() > 0) {
        }
    }
    // Moves the main queue's clock in steps, running the monitor queue after each.
    void advance(std::chrono::milliseconds total,
                 std::chrono::milliseconds step = std::chrono::milliseconds{10}) {
        for (auto passed = std::chrono::milliseconds{0}; passed < total; passed += step) {
            main->advance(step);
            settle();
        }
    }
    void report(std::vector<std::uint8_t> bytes) { controller->handleHIDInputReport(bytes); }
    std::vector<std::uint32_t> osdWrites() const { return vcp->written(sdk::vcp::kOSDInstruction); }
};

}  // namespace lumora::calibration::testing
