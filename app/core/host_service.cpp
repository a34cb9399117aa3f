/*
 * Connects the plug-ins with the application: their requests go out to notifications, display
 * settings and input services, and input events and monitor changes come back to them. Monitor
 * reports are posted to the main queue, merged there into the shared device list, published and
 * then passed on to the function plug-ins. The input callbacks have to be registered after create
 * has returned, because they hold the host weakly. The constructor fills in a console and a device
 * list; the other parts may be left out, and calls that need them then do nothing or fall back to
 * a default.
 */
#include "lumora/app/host_service.h"

#include <algorithm>
#include <optional>

#include "lumora/app/device_selection_mark.h"
#include "lumora/app/main_app_view_notification.h"
#include "lumora/contract/hid_manager.h"
#include "lumora/contract/hotkey_manager.h"
#include "lumora/contract/mouse_event_monitor.h"
#include "lumora/platform/application_notifications.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/display_settings.h"

namespace lumora::app {
namespace {

// Compares serial number and name, not pointers, so a new record for a listed monitor is
// recognised as the same one.
bool sameMonitor(const sdk::LumoraDevice& a, const sdk::LumoraDevice& b) {
    return a.serialNumber() == b.serialNumber() && a.deviceName() == b.deviceName();
}

// The first listed display with that number.
std::optional<platform::PanelDisplay> findDisplay(const platform::DisplaySettings* settings,
                                                  std::uint32_t displayID) {
    if (!settings) {
        return std::nullopt;
    }
    for (const platform::PanelDisplay& display : settings->displays()) {
        if (display.displayID == displayID) {
            // Returned as a copy, so the result doesn't depend on the list that displays() handed
            // out.
            return display;
        }
    }
    return std::nullopt;
}

}  // namespace

// The host must be owned by a shared_ptr: notifyDeviceChanged calls shared_from_this, which throws
// without one, and the input callbacks rely on weak_from_this.
std::shared_ptr<HostService> HostService::create(HostServiceParts parts) {
    return std::shared_ptr<HostService>(new HostService(std::move(parts)));
}

HostService::HostService(HostServiceParts parts) : parts_(std::move(parts)) {
    if (!parts_.console) {
        parts_.console = standardConsole();
    }
    // mergeDeviceChanges uses the list without a null check, so one has to exist from here on.
    if (!parts_.devicesList) {
        parts_.devicesList = std::make_shared<DevicesViewModel>();
    }
    if (parts_.displaySettings) {
        // The pages hear what became of a rotation, the desktop's reason included.
        parts_.displaySettings->setOrientationOutcomes(
            platform::queueOrMain(parts_.mainQueue), [](const platform::OrientationOutcome& outcome) {
                using Kind = platform::OrientationOutcome::Kind;
                // An outcome that is neither applied nor refused is reported as "reverted", so a
                // new Kind would need its own case here.
                const char* kind = outcome.kind == Kind::applied   ? "applied"
                                   : outcome.kind == Kind::refused ? "refused"
                                                                   : "reverted";
                platform::NotificationUserInfo info{
                    {platform::kDisplayIdKey, std::to_string(outcome.displayID)},
                    {platform::kDegreesKey, std::to_string(outcome.degrees)},
                    {platform::kRotationOutcomeKey, kind},
                    {platform::kRotationReasonKey, outcome.reason}};
                // A negative inForce leaves the key out, so observers must cope with its absence;
                // 0 degrees is a real value and is sent.
                if (outcome.inForce >= 0) {
                    info[platform::kRotationInForceKey] = std::to_string(outcome.inForce);
                }
                platform::applicationNotificationCenter().post(platform::kDisplayRotationOutcomeNotification,
                                                               info);
            });
    }
}

LocalNotificationCenter& HostService::notificationCenter() const {
    return parts_.notificationCenter ? *parts_.notificationCenter : LocalNotificationCenter::defaultCenter();
}

void HostService::showBusyView(bool visible) {
    parts_.console(std::string("Send post for busy view, visible: ") + (visible ? "true" : "false"));
    notificationCenter().post(
        kMainAppViewNotification,
        {{kMainAppViewNotificationTypeKey, MainAppViewNotificationType::busyView}, {kVisibleKey, visible}});
}

void HostService::jumpToPage(const std::string& pageName) {
    notificationCenter().post(kMainAppViewNotification,
                              {{kMainAppViewNotificationTypeKey, MainAppViewNotificationType::jumpPageTo},
                               {kPageNameKey, pageName}});
}

void HostService::showDialog(const std::string& title, const std::string& message) {
    parts_.console("ShowDialog: [" + title + "][" + message + "]");
}

// The posted task owns copies of both lists and a strong reference to the host, so the caller may
// drop its own at once and the host lives until the merge has run.
void HostService::notifyDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                                      const std::vector<sdk::LumoraDevicePtr>& removedDevice) {
    // Always a hop, also from the main queue itself: a device finder reports while it is being built,
    // and the merge must not run inside that.
    platform::queueOrMain(parts_.mainQueue)->post([self = shared_from_this(), addedDevice, removedDevice] {
        self->mergeDeviceChanges(addedDevice, removedDevice);
    });
}

// Works on a copy of the list, while the records in it are shared, so changes to their information
// show through the published list even before the set below. Additions come before removals: a
// monitor named in both reports ends up removed.
void HostService::mergeDeviceChanges(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                                     const std::vector<sdk::LumoraDevicePtr>& removedDevice) {
    std::vector<sdk::LumoraDevicePtr> list = parts_.devicesList->deviceList.get();

    for (const auto& added : addedDevice) {
        if (!added) continue;
        // The search covers records pushed earlier in this loop, so a monitor reported twice in
        // addedDevice is listed once.
        const auto existing = std::find_if(list.begin(), list.end(), [&](const sdk::LumoraDevicePtr& e) {
            return e && sameMonitor(*e, *added);
        });
        if (existing == list.end()) {
            list.push_back(added);  // the list shares the finder's record
            continue;
        }
        // The listed record stays; it takes the new values of the keys it has and loses the keys the
        // new report lacks. Keys only the report has are not copied.
        auto& information = (*existing)->deviceInformation();
        const auto& fresh = added->deviceInformation();
        // erase returns the next entry, so the iterator is advanced by hand in the other branch
        // alone. For example, listed {A:1, B:2} and reported {A:3, C:4} leave {A:3}.
        for (auto entry = information.begin(); entry != information.end();) {
            const auto value = fresh.find(entry->first);
            if (value == fresh.end()) {
                entry = information.erase(entry);
            } else {
                entry->second = value->second;
                ++entry;
            }
        }
    }

    for (const auto& removed : removedDevice) {
        if (!removed) continue;
        // Removal goes by serial number and name as well, so the finder may report a different
        // record than the listed one.
        std::erase_if(list, [&](const sdk::LumoraDevicePtr& e) { return e && sameMonitor(*e, *removed); });
    }

    if (!list.empty()) {
        bool selected = false;
        // Stops at the first selected record. With the marks none, "true", none, the first record
        // gets "false" and the third keeps no mark, which deviceIsSelected reads as not selected.
        for (const auto& device : list) {
            markUnmarkedDeviceUnselected(*device);
            if (deviceIsSelected(*device)) {
                selected = true;
                break;  // records after the selected one are left as they are
            }
        }
        // Reached with no selection when the list was empty before or the selected monitor has
        // just been removed; the first record then takes over, so a list that isn't empty is
        // published with a selection.
        if (!selected) {
            if (parts_.logger) {
                parts_.logger->logInformation("nofifyDeviceChanged, select the first device " +
                                              list.front()->displayName());
            }
            setDeviceIsSelected(*list.front(), true);
        }
    }

    // Published once the records carry their selection, so an observer sees the finished list.
    // Before the list: whoever waits for the first answer is done before the list's own observers run.
    parts_.devicesList->hasFinderReport.set(true);
    // list is moved from here and must not be used below.
    parts_.devicesList->deviceList.set(std::move(list));

    // Plug-ins are told last, so the published list is already up to date when they look at it.
    // They get the reports as they came in, including null entries and monitors that were already
    // listed.
    if (parts_.pluginManager) {
        for (const auto& plugin : parts_.pluginManager->functionPlugins()) {
            plugin->notifiedDeviceChanged(addedDevice, removedDevice);
        }
    }
}

void HostService::registerMouseEventClient(const std::string& pluginName) {
    if (parts_.mouseEventMonitor) {
        parts_.mouseEventMonitor->registerClient(pluginName);
    }
}

void HostService::unregisterMouseEventClient(const std::string& pluginName) {
    if (parts_.mouseEventMonitor) {
        parts_.mouseEventMonitor->unregisterClient(pluginName);
    }
}

// The dispatchers hold the host weakly: the services they are installed in belong to the host.
void HostService::registerMouseEventCallback() {
    // Inside the constructor weak_from_this would still be empty and the events would be dropped
    // silently, so this is a separate call for after create. The same holds for the hotkey and HID
    // callbacks.
    if (!parts_.mouseEventMonitor) return;
    parts_.mouseEventMonitor->setOnMouseEventTriggered(
        [weak = weak_from_this()](sdk::MouseEventType type, const sdk::MouseEvent& event) {
            if (auto self = weak.lock()) self->dispatchMouseEvent(type, event);
        });
}

void HostService::registerHotkeyCallback() {
    if (!parts_.hotkeyAPI) return;
    parts_.hotkeyAPI->hotkeyTriggeredCallback(
        [weak = weak_from_this()](const std::string& name, const sdk::Uuid& id) {
            if (auto self = weak.lock()) self->dispatchHotkey(name, id);
        });
}

void HostService::registerHIDDeviceCallbacks() {
    if (!parts_.hidAPI) return;
    parts_.hidAPI->registerHIDDeviceChangedCallback(
        [weak = weak_from_this()](sdk::HIDDeviceEvent type, const std::string& name,
                                  const sdk::LumoraHIDDevicePtr& device) {
            if (auto self = weak.lock()) self->dispatchHIDDeviceChanged(type, name, device);
        });
    parts_.hidAPI->registerHIDDeviceInputReceivedCallback(
        [weak = weak_from_this()](const std::string& name, const sdk::LumoraHIDDevicePtr& device,
                                  const std::vector<std::uint8_t>& data) {
            if (auto self = weak.lock()) self->dispatchHIDDeviceInputReceived(name, device, data);
        });
}

// Runs call before returning, so the lambdas passed in may capture their arguments by reference.
// An unknown name or a missing plug-in manager results in no call.
template <typename Call>
void HostService::forEachFunctionPluginNamed(const std::string& pluginName, Call call) {
    if (!parts_.pluginManager) return;
    for (const auto& plugin : parts_.pluginManager->functionPlugins()) {
        if (plugin->pluginMetadata().pluginName == pluginName) {
            call(*plugin);  // every plug-in of that name, not only the first
        }
    }
}

void HostService::dispatchMouseEvent(sdk::MouseEventType type, const sdk::MouseEvent& event) {
    if (!parts_.pluginManager || !parts_.mouseEventMonitor) return;
    // The clients are asked for at each event, so registering or unregistering takes effect with
    // the next event.
    const std::set<std::string> clients = parts_.mouseEventMonitor->activeClients();
    parts_.pluginManager->notifyMouseEventTriggered(clients, type, event);
}

void HostService::dispatchHotkey(const std::string& pluginName, const sdk::Uuid& id) {
    forEachFunctionPluginNamed(pluginName,
                               [&](sdk::IFunctionPlugin& plugin) { plugin.notifiedHotkeyTriggered(id); });
}

void HostService::dispatchHIDDeviceChanged(sdk::HIDDeviceEvent type, const std::string& pluginName,
                                           const sdk::LumoraHIDDevicePtr& device) {
    forEachFunctionPluginNamed(
        pluginName, [&](sdk::IFunctionPlugin& plugin) { plugin.notifiedHIDDeviceChanged(type, device); });
}

void HostService::dispatchHIDDeviceInputReceived(const std::string& pluginName,
                                                 const sdk::LumoraHIDDevicePtr& device,
                                                 const std::vector<std::uint8_t>& data) {
    forEachFunctionPluginNamed(pluginName, [&](sdk::IFunctionPlugin& plugin) {
        plugin.notifiedHIDDeviceInputReceived(device, data);
    });
}

sdk::HDRStatus HostService::getHDRStatus(std::uint32_t displayID) {
    const auto display = findDisplay(parts_.displaySettings.get(), displayID);
    // A display that isn't listed, or missing display settings, gives a value-initialised status
    // rather than an error.
    return display ? sdk::HDRStatus{display->hasHDRModes, display->preferHDRModes} : sdk::HDRStatus{};
}

void HostService::setHDRMode(std::uint32_t displayID, bool enabled) {
    const auto display = findDisplay(parts_.displaySettings.get(), displayID);
    // A found display implies that displaySettings is set, so it needs no check of its own here or
    // in rotate.
    if (display && display->hasHDRModes) {
        parts_.displaySettings->setPreferHDRModes(display->displayID, enabled);
    }
}

int HostService::getDisplayRotation(std::uint32_t displayID) {
    // 0 also stands for missing display settings, so a caller can't tell that from an unturned
    // display.
    return parts_.displaySettings ? static_cast<int>(parts_.displaySettings->rotation(displayID)) : 0;
}

int HostService::normalizedRotation(int degrees) {
    // The remainder lies in (-360, 360), so adding 360 cannot overflow.
    return (degrees % 360 + 360) % 360;
}

void HostService::setDisplayRotation(std::uint32_t displayID, int degrees) { rotate(displayID, degrees, false); }

void HostService::setChosenDisplayRotation(std::uint32_t displayID, int degrees) {
    rotate(displayID, degrees, true);
}

// Both public setters end here and differ just in the request kind passed on. A display that can't
// be turned leads to a log line, not to an error for the caller.
void HostService::rotate(std::uint32_t displayID, int degrees, bool chosenByUser) {
    const auto display = findDisplay(parts_.displaySettings.get(), displayID);
    if (display && display->canChangeOrientation) {
        parts_.displaySettings->setOrientation(display->displayID, normalizedRotation(degrees),
                                               chosenByUser ? platform::OrientationRequest::chosenByUser
                                                            : platform::OrientationRequest::followingMonitor);
        std::lock_guard lock(rotationLogMutex_);
        // Forgets the last refusal once the display can be turned, so a later refusal is logged
        // again even for the same reason.
        rotationRefusalLogged_.erase(displayID);
        return;
    }
    // Said once per display and reason: following the monitor asks again every few seconds.
    const std::string reason = whyNoDisplayRotation(displayID).value_or("");
    {
        std::lock_guard lock(rotationLogMutex_);
        // A display without an entry gets an empty one here, which differs from the texts
        // whyNoDisplayRotation returns, so the first refusal is logged. The block ends before the
        // logger is called, so the lock isn't held during logging.
        auto& logged = rotationRefusalLogged_[displayID];
        if (logged == reason) return;
        logged = reason;
    }
    if (parts_.logger) {
        parts_.logger->logInformation("[HostService] display " + std::to_string(displayID) + " not turned to " +
                                      std::to_string(normalizedRotation(degrees)) + " degrees: " + reason);
    }
}

// No value means the display can be turned. The text also decides in rotate whether a refusal is
// new, so a text that changed from call to call would be logged each time.
std::optional<std::string> HostService::whyNoDisplayRotation(std::uint32_t displayID) {
    if (!parts_.displaySettings) {
        return "no display configuration is reached";
    }
    const auto display = findDisplay(parts_.displaySettings.get(), displayID);
    if (!display) {
        return "the desktop's display configuration does not list display " + std::to_string(displayID);
    }
    if (display->canChangeOrientation) {
        return std::nullopt;
    }
    // The display's own reason goes first; the general sentence covers a display that gives none.
    return display->whyFixedOrientation.empty() ? "the desktop cannot turn display " + std::to_string(displayID)
                                                : display->whyFixedOrientation;
}

void HostService::refreshFeatures(const std::string& pluginName) {
    if (parts_.pluginManager) {
        parts_.pluginManager->refreshFeatures(pluginName);
    }
}

}  // namespace lumora::app
