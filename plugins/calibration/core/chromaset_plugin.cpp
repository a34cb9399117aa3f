/*
 * Connects the host's plug-in calls to one controller that is made late, on the first feature
 * request that finds both a host and a logger. Each feature request hands the selected monitor to
 * that controller and then offers features only while the dial is connected; the controller in
 * turn asks the host to refresh the features when that state changes. Dial notifications go
 * straight to the controller and are dropped while there is none. Pages come from the factory
 * given at construction, which receives the feature's identifier to tell the two apart.
 */
#include "chromaset_plugin.h"

#include <algorithm>
#include <cctype>

#include "log_text.h"
#include "lumora/contract/theme_key.h"

namespace lumora::calibration {
namespace {

constexpr std::int64_t kCalibrationIdentifier = 0;
constexpr std::int64_t kControlIdentifier = 1;

bool containsKR(const std::string& name) {
    // Comparing i + 1 with the size keeps an empty name out of the loop, where size() - 1 would
    // wrap around. The casts matter because tolower is undefined for negative char values, which
    // bytes outside ASCII can be.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) == 'k' &&
            std::tolower(static_cast<unsigned char>(name[i + 1])) == 'r') {
            return true;
        }
    }
    return false;
}

std::vector<sdk::ThemedIconSet> iconSets(std::string_view feature, const sdk::BundlePtr& bundle) {
    const std::pair<const sdk::ThemeKey*, std::string_view> looks[] = {
        {&sdk::ThemeKey::velmorTheme, "Velmor_"},
        {&sdk::ThemeKey::qorTheme, "QOR_"},
        {&sdk::ThemeKey::standardTheme, "STD_"}};
    std::vector<sdk::ThemedIconSet> sets;
    for (const auto& [theme, prefix] : looks) {
        sets.push_back({*theme, std::make_shared<sdk::SidebarButtonIconSet>(
                                    sdk::ImageRef{sidebarIconName(prefix, feature, false), bundle},
                                    sdk::ImageRef{sidebarIconName(prefix, feature, true), bundle})});
    }
    return sets;
}

}  // namespace

// The parts are joined as they are, so the prefix brings its own underscore: "STD_", "osd_control"
// and selected give "STD_kavo_qnc_sidebar_icon_osd_control_s".
std::string sidebarIconName(std::string_view prefix, std::string_view feature, bool selected) {
    return std::string(prefix) + "kavo_qnc_sidebar_icon_" + std::string(feature) + (selected ? "_s" : "_n");
}

ChromasetPlugin::ChromasetPlugin(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                                 sdk::MainAppServicePtr host, sdk::BundlePtr bundle,
                                 std::function<ChromasetServices()> services, PageFactory pages,
                                 sdk::BundlePtr packagedBundle)
    : metadata_(std::string(kPluginName), "1.0.1", 1, std::chrono::system_clock::now(), 1, ""),
      services_(std::move(services)),
      pages_(std::move(pages)),
      packagedBundle_(std::move(packagedBundle)) {
    setLogger(std::move(logger));
    setEventCollector(std::move(eventCollector));
    setHost(host);
    setBundle(std::move(bundle));
}

std::vector<sdk::FeatureInfo> ChromasetPlugin::getFeatures(const sdk::LumoraDevicePtr& device) {
    const sdk::BundlePtr resolved = resolvedBundle();
    const auto host = this->host();
    const auto logger = this->logger();
    // Without a host or a logger nothing is made and the next request tries again. Once made, the
    // controller stays, so its dial state and timers outlast the single request.
    if (!controller_ && host && logger) {
        ChromasetServices services = services_();
        // Copied out first, because the services are moved into the controller on the next line.
        const std::uint16_t vendor = services.settings.usbVendorId;
        controller_ = ChromasetController::create(resolved, host, logger, std::move(services));
        controller_->hidManager()->hidAPI()->registerDevice(metadata_.pluginName, vendor, kDialProductId,
                                                            true);
    }
    sdk::FeatureInfo calibration("Color Calibration", metadata_.pluginName, sdk::FeatureType::view,
                                 std::nullopt, iconSets("color_calibration", resolved),
                                 kCalibrationIdentifier, nullptr);
    sdk::FeatureInfo control("Chromaset Control", metadata_.pluginName, sdk::FeatureType::view, std::nullopt,
                             iconSets("osd_control", resolved), kControlIdentifier, nullptr);
    if (!controller_) {
        return {};
    }
    // Runs before the connection check on purpose: with the dial absent, this call is what lets
    // the controller take over a listed monitor, although no feature is returned.
    controller_->setDevice(device);
    if (!controller_->isDeviceConnected.get()) {
        return {};
    }
    if (device && containsKR(device->deviceName())) {
        return {std::move(calibration), std::move(control)};
    }
    return {std::move(control)};
}

QWidget* ChromasetPlugin::getFeatureContent(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                                            sdk::ThemeEnvironment& themeProvider) {
    if (!pages_) {
        return nullptr;
    }
    // The controller goes in as a plain pointer that the plug-in keeps owning, and it is null if
    // no feature request has made one yet.
    return pages_(
        {controller_.get(), device, identifier, themeProvider, bundle(), resolvedBundle(), logger()});
}

void ChromasetPlugin::notifiedHIDDeviceChanged(sdk::HIDDeviceEvent type,
                                               const sdk::LumoraHIDDevicePtr& device) {
    if (const auto logger = this->logger()) {
        logger->logInformation(metadata_.pluginName +
                               " receive type: " + (type == sdk::HIDDeviceEvent::add ? "add" : "remove") +
                               ", device: " + (device ? device->description() : std::string()) + " ");
    }
    if (!controller_) {
        return;
    }
    // Everything other than an add is handled as a removal.
    if (type == sdk::HIDDeviceEvent::add) {
        controller_->handleHIDDeviceAdded(device);
    } else {
        controller_->handleHIDDeviceRemoved(device);
    }
}

void ChromasetPlugin::notifiedHIDDeviceInputReceived(const sdk::LumoraHIDDevicePtr& device,
                                                     const std::vector<std::uint8_t>& data) {
    if (const auto logger = this->logger()) {
        logger->logDebug(metadata_.pluginName +
                         " device: " + (device ? device->description() : std::string()) +
                         ", data: " + byteList(data) + " ");
    }
    if (controller_) {
        controller_->handleHIDInputReport(data);
    }
}

}  // namespace lumora::calibration
