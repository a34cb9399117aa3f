/*
 * Keeps the list of calibration modes for the selected monitor and starts the calibration
 * application for the chosen one. The choice is an index into that list, with -1 for none, so
 * whatever replaces the monitor or shortens the list has to check it again. Capability reads run
 * on the monitor queue and come back to the main queue, where the controller's state is changed. A
 * start copies all it needs on the main queue first and then runs entirely on the monitor queue.
 */
#include "color_calibration_controller.h"

#include <charconv>
#include <filesystem>

#include "capability_list.h"
#include "log_text.h"

namespace lumora::calibration {

std::vector<Mode> defaultCalibrationModes() {
    return {Mode::sRGB, Mode::adobeRGB, Mode::dciP3, Mode::bt2020, Mode::rec709};
}

ColorCalibrationController::ColorCalibrationController(sdk::BundlePtr bundle, sdk::LoggerPtr logger,
                                                       std::weak_ptr<sdk::IMainAppService> host,
                                                       std::shared_ptr<HIDManager> hidManager,
                                                       std::shared_ptr<VCPManager> vcpManager,
                                                       const ChromasetServices& services)
    : MonitorPageController(std::move(bundle), std::move(logger), std::move(host), std::move(hidManager),
                            std::move(vcpManager), services),
      calibrationModes(defaultCalibrationModes()) {}

void ColorCalibrationController::setDevice(sdk::LumoraDevicePtr device) {
    // Compared before device_ is overwritten. Setting the same monitor again, as a feature refresh
    // does, keeps the user's choice.
    const bool other = !isSameMonitor(device, device_);
    device_ = std::move(device);
    if (other) {
        selectedItem.set(-1);
        isEnableDownload.set(false);
    }
}

void ColorCalibrationController::loadCapabilities(ThemeManager theme) {
    isInitUserConfigCompleted.set(false);
    const std::string dataFolder = beginMonitorRead(theme);
    std::weak_ptr<ColorCalibrationController> weak = weak_from_this();
    // The task holds copies and a weak pointer, so a slow read neither touches the controller from
    // the monitor queue nor keeps it alive.
    services_.monitorQueue->post(
        [weak, vcp = vcpManager_, main = services_.mainQueue, dataFolder, monitor = device_] {
            std::string capabilities = vcp->capabilities(monitor, dataFolder);
            main->post([weak, capabilities = std::move(capabilities), monitor] {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                // Read for a monitor the user has left: its modes are not this monitor's, and the page of
                // the monitor chosen since has its own read queued.
                if (!isSameMonitor(monitor, self->device_)) {
                    self->endMonitorRead();
                    return;
                }
                self->deviceCapabilities_ = capabilities;
                self->buildCalibrationModes();
                // Set only after the list is built, so whoever waits for this flag finds the new
                // modes in place.
                self->isInitUserConfigCompleted.set(true);
                self->endMonitorRead();
            });
        });
}

std::vector<std::string> ColorCalibrationController::parseCapabilityCodes() const {
    return capabilityList(deviceCapabilities_, "E3");
}

void ColorCalibrationController::buildCalibrationModes() {
    // Starting from the defaults leaves the five standard modes when the monitor reports no list;
    // codes without a known mode are passed over.
    std::vector<Mode> modes = defaultCalibrationModes();
    for (const auto& code : parseCapabilityCodes()) {
        if (const auto mode = modeFromCapabilityCode(code)) {
            modes.push_back(*mode);
        }
    }
    calibrationModes.set(std::move(modes));
    // A choice past the end of the new list chooses nothing.
    if (selectedItem.get() >= static_cast<int>(calibrationModes.get().size())) {
        // With seven modes a choice of 6 is valid, but after a rebuild to five it is cleared,
        // while 4 stays. The size is cast to int because -1 compared as unsigned would exceed
        // every size.
        selectedItem.set(-1);
        isEnableDownload.set(false);
    }
}

bool ColorCalibrationController::isCalibrationAppInstalled() const {
    std::error_code error;
    // The error_code overload reports a path that cannot be examined as not installed instead of
    // throwing.
    if (std::filesystem::is_regular_file(services_.settings.calibratorPath, error)) {
        return true;
    }
    if (logger_) {
        logger_->logDebug(std::string(kLogPrefix) + " App not found at path: file://" +
                          services_.settings.calibratorPath.string() + ", download App first");
    }
    return false;
}

void ColorCalibrationController::startCalibration() {
    const auto& modes = calibrationModes.get();
    const int index = selectedItem.get();
    if (!device_ || index < 0 || index >= static_cast<int>(modes.size())) {
        return;
    }
    const Mode mode = modes[static_cast<std::size_t>(index)];
    const std::string name = device_->deviceName();
    std::optional<std::uint32_t> displayId;
    const auto& information = device_->deviceInformation();
    if (const auto found = information.find("DisplayId"); found != information.end()) {
        std::uint32_t number = 0;
        const auto& text = found->second;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be a decimal number that fits 32 bits. Anything else, such as "12a",
        // leaves displayId empty and the display is looked up by name later.
        if (!text.empty() && error == std::errc{} && end == text.data() + text.size()) {
            displayId = number;
        }
    }
    const std::string gamut = modeDetail(static_cast<int>(mode)).value_or(ModeDetail{"", "sRGB"}).gamut;
    const auto preset = presetValue(mode);
    // Everything is captured by value, so the start completes even if the user picks another
    // monitor or mode meanwhile. The preset is sent before the application is launched, and the
    // serial queue keeps other monitor exchanges from coming between.
    services_.monitorQueue->post([vcp = vcpManager_, logger = logger_, services = services_, preset, name,
                                  displayId, gamut, monitor = device_] {
        if (preset) {
            vcp->setPresetMode(monitor, *preset);
        }
        // A failed take-over is only logged; the application is started all the same.
        if (!vcp->takeControl(monitor) && logger) {
            logger->logInformation(std::string(kLogPrefix) + " Failed to take control from the MCU");
        }
        // The lookup waits until here because it blocks while asking the system, which would hold
        // up the main queue. If neither source gives a number, 0 is passed.
        const std::uint32_t display =
            displayId ? *displayId
                      : (services.displayIdForName ? services.displayIdForName(name).value_or(0) : 0);
        const std::vector<std::string> arguments = {"-m", name, "-d", std::to_string(display), "-g", gamut};
        std::string error;
        // A missing launcher is logged as a failure too, with an empty reason.
        if (!services.launch || !services.launch(services.settings.calibratorPath, arguments, error)) {
            if (logger) {
                logger->logInformation("[" + std::string(kPluginName) +
                                       "] Open Calibration app failed, error: " + error);
            }
        }
    });
}

}  // namespace lumora::calibration
