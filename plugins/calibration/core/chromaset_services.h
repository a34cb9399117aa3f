#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/hid_manager.h"
#include "lumora/contract/product_settings.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/dispatch.h"

namespace lumora::calibration {

// The product's values the plug-in depends on; tests substitute their own.
struct ChromasetSettings {
    std::uint16_t usbVendorId = 0;  // the dial's vendor; its product id is fixed
    // Monitors whose on-screen display is taken from their own controller while the dial is absent
    // (whole name, any letter case).
    std::vector<std::string> takeControlModels;
    std::filesystem::path calibratorPath;  // the calibration application's executable

    // The dial's vendor, the models to take over and the calibrator's path of the product settings.
    static ChromasetSettings fromProduct(const sdk::ProductSettings& product);
};

inline constexpr std::int64_t kDialProductId = 0x1CE0;

// Starts the calibration application and does not wait for it; false with the reason in `error`.
using CalibrationLauncher = std::function<bool(
    const std::filesystem::path& path, const std::vector<std::string>& arguments, std::string& error)>;
// The number of the first online display of that name; blocks while it asks the system.
using DisplayIdLookup = std::function<std::optional<std::uint32_t>(const std::string& name)>;

// What the controllers are handed: the main queue, the plug-in's one serial monitor queue (every
// DDC/CI exchange runs there, in call order), the HID and monitor services and the product values.
struct ChromasetServices {
    std::shared_ptr<platform::DispatchQueue> mainQueue;
    std::shared_ptr<platform::DispatchQueue> monitorQueue;
    std::shared_ptr<sdk::HIDManagerAPI> hidAPI;
    std::shared_ptr<sdk::VCPAPI> vcpAPI;
    ChromasetSettings settings;
    CalibrationLauncher launch;
    DisplayIdLookup displayIdForName;
};

// The services of the running program: its main queue, a monitor queue of the plug-in's own, the SDK's
// shared HID manager, the system's process runner and display registry.
ChromasetServices programServices();

}  // namespace lumora::calibration
