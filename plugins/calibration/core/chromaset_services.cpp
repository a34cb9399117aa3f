/*
 * Supplies the running program's implementations of what the controllers are handed. The product
 * settings are reduced to the three values the plug-in needs, and the two local functions become
 * the launcher and the display lookup. Both of those block their caller, so they belong on the
 * monitor queue.
 */
#include "chromaset_services.h"

#include "lumora/platform/display_registry.h"
#include "lumora/platform/process_runner.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::calibration {
namespace {

// How long a start waits for an early failure before it leaves the application running.
constexpr std::chrono::milliseconds kStartGrace{200};

bool launchDetached(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                    std::string& error) {
    platform::ProcessRequest request;
    // The program's own path is the first argument, ahead of the caller's.
    request.arguments.push_back(path.string());
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.timeout = kStartGrace;
    request.onTimeout = platform::ProcessRequest::OnTimeout::leaveRunning;
    const auto result = platform::systemProcessRunner().run(request);
    if (!result.started) {
        error = result.startError;
        return false;
    }
    // An exit with code 0 within the 200 ms counts as a successful start. A process ended by a
    // signal has no exit code, and an empty optional differs from 0, so it is reported as a
    // failure too.
    if (!result.timedOut && result.exitCode != 0) {
        error = "exited at once with " + (result.exitCode
                                              ? "code " + std::to_string(*result.exitCode)
                                              : "signal " + std::to_string(result.termSignal.value_or(0)));
        return false;
    }
    return true;
}

std::optional<std::uint32_t> firstDisplayNamed(const std::string& name) {
    for (const auto& display : platform::displayRegistry()->onlineDisplays()) {
        if (display.listingName == name) {
            return display.displayId;
        }
    }
    return std::nullopt;
}

}  // namespace

ChromasetSettings ChromasetSettings::fromProduct(const sdk::ProductSettings& product) {
    return {product.usbVendorId, product.takeControlModels, product.calibratorPath};
}

ChromasetServices programServices() {
    return {platform::mainQueuePtr(),
            std::make_shared<platform::SerialQueue>("ChromasetPlugin.monitor"),
            std::make_shared<sdk::HIDManagerAPI>(sdk::HIDManager::shared()),
            std::make_shared<sdk::VCPAPI>(),
            ChromasetSettings::fromProduct(sdk::productSettings()),
            launchDetached,
            firstDisplayNamed};
}

}  // namespace lumora::calibration
