/*
 * Connects the host application to the plug-in's controllers. Construction settles the bundle, the
 * notification centre and the stop flag, and then creates one MultiScreenController from the
 * completed services; the host's later calls about devices, mouse events and hotkeys are passed on
 * to its frame and KVM controllers. An observer also takes KVM switch requests from application
 * notifications and posts the outcome back. The destructor removes that observer and sets the stop
 * flag shared with the services.
 */
#include "shell/tessaly.h"

#include <array>
#include <chrono>

#include "lumora/contract/theme_key.h"
#include "lumora/platform/application_notifications.h"
#include "shell/packaged_bundle.h"

namespace lumora::multimonitor {

namespace {

// Holds the theme by reference, so the keys named in the table must outlive it.
struct SidebarIcons {
    const sdk::ThemeKey& theme;
    const char* normal;
    const char* selected;
};

// Built on the first call, so the theme keys are not read during static initialisation, whose
// order between source files is not fixed.
const std::array<SidebarIcons, 3>& sidebarIcons() {
    static const std::array<SidebarIcons, 3> icons{{
        {sdk::ThemeKey::velmorTheme, "Velmor_kavo_qnc_sidebar_icon_multi_screen_n",
         "Velmor_kavo_qnc_sidebar_icon_multi_screen_s"},
        {sdk::ThemeKey::qorTheme, "QOR_kavo_qnc_sidebar_icon_multi_screen_n",
         "QOR_kavo_qnc_sidebar_icon_multi_screen_s"},
        {sdk::ThemeKey::standardTheme, "STD_kavo_qnc_sidebar_icon_multi_screen_n",
         "STD_kavo_qnc_sidebar_icon_multi_screen_s"},
    }};
    return icons;
}

}  // namespace

// Gives six names in table order, the normal icon before the selected one for each theme.
std::vector<std::string> sidebarIconNames() {
    std::vector<std::string> names;
    for (const auto& icons : sidebarIcons()) {
        names.insert(names.end(), {icons.normal, icons.selected});
    }
    return names;
}

// A given bundle wins without any lookup. When neither is found the result is empty, and the error
// is logged only if there is a logger.
sdk::BundlePtr chooseResourceBundle(const sdk::BundlePtr& given, const sdk::LoggerPtr& logger) {
    if (given) {
        return given;
    }
    auto packaged = packagedBundle();
    if (!packaged && logger) {
        logger->logError(std::string(kLogPrefix) + "unable to find bundle named Tessaly_Tessaly");
    }
    return packaged;
}

// The logger, host and bundle are passed as copies because the same call also reads them to build
// the services, and the order in which arguments are evaluated is not fixed. Only the event
// collector, used once, is moved.
Tessaly::Tessaly(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
                 sdk::BundlePtr bundle)
    : Tessaly(logger, std::move(eventCollector), host, bundle,
              defaultControllerServices(chooseResourceBundle(bundle, logger), host, logger), {}) {}

Tessaly::Tessaly(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
                 sdk::BundlePtr bundle, ControllerServices services, PageFactory pages)
    : metadata_(kPluginName, "1.1.3", 1, std::chrono::system_clock::now(), 1, ""), pages_(std::move(pages)) {
    setLogger(logger);
    setEventCollector(std::move(eventCollector));
    setHost(host);
    setBundle(bundle);
    // A bundle in the services takes precedence over the `bundle` argument. The choice is written
    // back so that the controllers, icons and pages use the same one.
    resourceBundle_ = services.bundle ? services.bundle : chooseResourceBundle(bundle, logger);
    services.bundle = resourceBundle_;
    applicationNotifications_ = services.applicationNotifications
                                    ? services.applicationNotifications
                                    : &platform::applicationNotificationCenter();
    if (!services.monitorWorkStopped) {
        services.monitorWorkStopped = std::make_shared<std::atomic<bool>>(false);
    }
    // Kept here before the services are moved away below; the destructor needs this same flag to
    // reach work started through the controller.
    monitorWorkStopped_ = services.monitorWorkStopped;
    // Has to follow the defaults filled in above and precede the observer, which takes its KVM
    // controller from here.
    controller_ = MultiScreenController::create(std::move(services));
    // "lumora-center --kvm-switch" does what the switch hotkey does, also where no hotkey can be had,
    // and hears what came of it.
    kvmSwitchObserver_ = applicationNotifications_->addObserver(
        platform::kKVMSwitchRequestNotification,
        [kvm = std::weak_ptr<KVMController>(controller_->kvmController), center = applicationNotifications_](
            const std::string&, const platform::NotificationUserInfo& request) {
            auto controller = kvm.lock();
            if (!controller) return;
            // The requester is sent back with the outcome so that the asker can recognise its
            // answer; a request without one gets an empty string. The callback below holds its own
            // copy and does not depend on this handler's locals.
            const auto asker = request.find(platform::kKVMSwitchRequesterKey);
            const std::string requester = asker == request.end() ? std::string() : asker->second;
            controller->switchSource([center, requester](const KVMSwitchOutcome& outcome) {
                center->post(platform::kKVMSwitchOutcomeNotification,
                             {{platform::kKVMSwitchRequesterKey, requester},
                              {platform::kKVMSwitchOutcomeKey, outcome.text},
                              {platform::kKVMSwitchedKey, outcome.switched ? "1" : "0"}});
            });
        });
}

Tessaly::~Tessaly() {
    // Runs while controller_ still exists, as members are destroyed only after this body.
    applicationNotifications_->removeObserver(kvmSwitchObserver_);
    // A quit waits for the exchange in progress only: what is still queued for the monitors is dropped.
    monitorWorkStopped_->store(true);
}

void Tessaly::notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                                    const std::vector<sdk::LumoraDevicePtr>& removedDevice) {
    auto& connected = controller_->kvmController->connectedDevices;
    const auto drop = [&connected](const sdk::LumoraDevicePtr& device) {
        // Equal devices count as the same only with the same display number, so two identical
        // monitors on displays 1 and 2 keep separate records.
        std::erase_if(connected, [&](const sdk::LumoraDevicePtr& held) {
            return held == device || (held && device && *held == *device &&
                                      kvmMonitorOf(*held).display == kvmMonitorOf(*device).display);
        });
    };
    // Removals go first, so a device named in both lists ends up connected.
    for (const auto& device : removedDevice) drop(device);
    for (const auto& device : addedDevice) {
        if (!device) continue;
        drop(device);  // a monitor listed again replaces its old record
        connected.push_back(device);
    }
}

// Not a pure query: it also makes `device` the controller's current one before building the single
// feature and its icon pair for each theme.
std::vector<sdk::FeatureInfo> Tessaly::getFeatures(const sdk::LumoraDevicePtr& device) {
    controller_->setDevice(device);
    std::vector<sdk::ThemedIconSet> iconSets;
    for (const auto& icons : sidebarIcons()) {
        iconSets.push_back({icons.theme, std::make_shared<sdk::SidebarButtonIconSet>(
                                             sdk::ImageRef{icons.normal, resourceBundle_},
                                             sdk::ImageRef{icons.selected, resourceBundle_})});
    }
    return {sdk::FeatureInfo(kFeatureName, metadata_.pluginName, sdk::FeatureType::view, std::nullopt,
                             std::move(iconSets), 0, nullptr)};
}

QWidget* Tessaly::getFeatureContent(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                                    sdk::ThemeEnvironment& themeProvider) {
    // Without a page factory, as with the shorter constructor, the result is null.
    return pages_ ? pages_(device, identifier, themeProvider, resourceBundle_, controller_) : nullptr;
}

void Tessaly::notifiedMouseEventTriggered(sdk::MouseEventType type, const sdk::MouseEvent& event) {
    auto& frames = *controller_->multiFrameController;
    switch (type) {
        case sdk::MouseEventType::leftMouseDown:
            frames.onLeftMouseDown(event);
            break;
        case sdk::MouseEventType::leftMouseUp:
            frames.onLeftMouseUp(event);
            break;
        case sdk::MouseEventType::leftMouseDragged:
            frames.onLeftMouseDragged(event);
            break;
    }
}

void Tessaly::notifiedHotkeyTriggered(const sdk::Uuid& id) {
    controller_->kvmController->hotkeyTriggered(id);
}

}  // namespace lumora::multimonitor
