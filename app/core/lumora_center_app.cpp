/*
 * Reads the command line into options, chooses simulated displays where wanted, and builds the
 * application's objects around one plug-in host. The constructor makes the shared services, hands
 * them to the host and loads the plug-ins, unless the environment defers that; then
 * loadDeviceFinders() may run first and loadPlugins() completes the work.
 * chooseSimulatedDisplays() has to run before the constructor, which takes the shared HID manager
 * and so leaves no room for a simulated dial. Brightness requests reach the adjuster only after
 * registerHostCallbacks().
 */
#include "lumora/app/lumora_center_app.h"

#include <charconv>
#include <utility>

#include "lumora/app/console_event_collector.h"
#include "lumora/app/file_logger.h"
#include "lumora/app/simulated_dial.h"
#include "lumora/contract/hid_manager.h"
#include "lumora/contract/hotkey_manager.h"
#include "lumora/contract/mouse_event_monitor.h"
#include "lumora/monitor/monitor_c_api.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/display_settings.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/update/software_update_information.h"

namespace lumora::app {

// The text is a string literal, so the pointer stays valid for the whole run and must not be
// freed. An option added to parse() has to be added here by hand.
const char* StartupOptions::usage() {
    return "usage: lumora-center [--simulate [FILE]] [--exit-after-ms N] [--screenshot FILE] [--feature "
           "NAME]\n"
           "                    [--walk FOLDER] [--look NAME] [--kvm-switch]\n"
           "  --simulate [FILE]   simulated monitors even where real ones answer; FILE: other definitions\n"
           "  --exit-after-ms N   quit N milliseconds after start\n"
           "  --screenshot FILE   write the window as a PNG once its page is ready (at most 10 s), then "
           "quit;\n"
           "                      runs offscreen when QT_QPA_PLATFORM is not set\n"
           "  --feature NAME      select that sidebar feature at start (e.g. for --screenshot)\n"
           "  --walk FOLDER       take every monitor, page, tab, dropdown and dialog in turn, check each\n"
           "                      step's picture and write it under FOLDER, then quit (offscreen as above)\n"
           "  --look NAME         velmor, qor or standard: the look to start in (and to keep)\n"
           "  --kvm-switch        ask the running application to switch the monitor's KVM source, as its\n"
           "                      hotkey does (bind it to a shortcut in the desktop's keyboard settings)\n"
           "  --help              this text\n"
           "  --version           the version\n";
}

// Reads from left to right and stops at the first error, returning the options set so far together
// with the error text, so check the error before using the rest. The list must not include the
// program name: the loop starts at index 0 and would report it as unknown. A flag with a required
// value that is given twice keeps the later value.
StartupOptions StartupOptions::parse(const std::vector<std::string>& arguments) {
    StartupOptions options;
    // The value of a flag that needs one; sets the error naming the flag when it is missing.
    const auto valueOf = [&](std::size_t& i, const char* needs) -> const std::string* {
        // A next argument that starts with two dashes counts as a missing value, so "--walk
        // --help" is an error. A single dash passes: "--exit-after-ms -5" gets as far as the
        // number check and is refused there.
        if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) {
            options.error = arguments[i] + " needs " + needs;
            return nullptr;
        }
        // The index is the caller's loop variable, taken by reference; moving it on keeps the
        // value from being parsed again as an argument.
        return &arguments[++i];
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--simulate") {
            options.simulate = true;
            // An optional file: the next argument unless it is another option.
            if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
                options.simulationFile = arguments[++i];
            }
        } else if (argument.rfind("--simulate=", 0) == 0) {
            options.simulate = true;
            // "--simulate=" is 11 characters long, so "--simulate=a.json" leaves "a.json". With
            // nothing after the sign the file stays empty, which selects the shipped definitions.
            options.simulationFile = argument.substr(11);
        } else if (argument == "--exit-after-ms") {
            const std::string* text = valueOf(i, "a number of milliseconds");
            if (!text) return options;
            int value = -1;
            const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
            // from_chars stops at the first character that does not fit, so the end pointer is
            // checked too: "250ms" yields 250 but leaves "ms" and is refused. Empty text and
            // numbers too large for an int set the error code.
            if (result.ec != std::errc() || result.ptr != text->data() + text->size() || value < 0) {
                options.error = "--exit-after-ms needs a number of milliseconds, not \"" + *text + "\"";
                return options;
            }
            options.exitAfterMs = value;
        } else if (argument == "--screenshot") {
            const std::string* file = valueOf(i, "the file to write the PNG to");
            if (!file) return options;
            options.screenshotFile = *file;
        } else if (argument == "--feature") {
            const std::string* name = valueOf(i, "the name of a sidebar feature");
            if (!name) return options;
            options.featureName = *name;
        } else if (argument == "--walk") {
            const std::string* folder = valueOf(i, "the folder to write the pictures to");
            if (!folder) return options;
            options.walkFolder = *folder;
        } else if (argument == "--look") {
            const std::string* name = valueOf(i, "velmor, qor or standard");
            if (!name) return options;
            // The comparison is case-sensitive, so "Qor" is refused.
            if (*name != "velmor" && *name != "qor" && *name != "standard") {
                options.error = "--look needs velmor, qor or standard, not \"" + *name + "\"";
                return options;
            }
            options.lookName = *name;
        } else if (argument == "--kvm-switch") {
            options.kvmSwitch = true;
        } else if (argument == "--help" || argument == "-h") {
            // Parsing goes on after this flag, so an unknown argument later in the line still sets
            // the error beside it.
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else {
            options.error = "unknown argument \"" + argument + "\"";
            return options;
        }
    }
    return options;
}

// False has two meanings: simulation was not asked for, which leaves the reason untouched, or the
// definitions could not be loaded, which fills it. The reason may be null.
bool chooseSimulatedDisplays(const StartupOptions& options, std::string* reason) {
    if (!options.simulate) {
        return false;
    }
    const char* file = options.simulationFile.empty() ? nullptr : options.simulationFile.c_str();
    if (!UseSimulatedDisplays(file)) {
        if (reason) {
            *reason = "no simulated screens could be loaded from " +
                      (file ? options.simulationFile : std::string("the shipped definitions"));
        }
        return false;
    }
    // Asked for, the maker's dial is simulated too, before the HID manager is first used, so its
    // features show on these screens.
    useSimulatedDial();
    if (reason) {
        *reason = "asked for";
    }
    return true;
}

// The reason is filled on success as well as on failure, so only the return value tells them
// apart.
bool fallBackToSimulatedDisplays(std::string* reason) {
    // A real dial may be plugged in: the real HID service stays.
    if (!UseSimulatedDisplays(nullptr)) {
        if (reason) *reason = "no simulated screens could be loaded from the shipped definitions";
        return false;
    }
    if (reason) *reason = "no DDC/CI monitor reachable";
    return true;
}

std::vector<std::string> simulatedMonitorNotice(const std::vector<sdk::DetectedDisplay>& detected) {
    std::vector<std::string> lines{
        "The monitors shown are simulated: no monitor of the maker answers over DDC/CI."};
    if (detected.empty()) {
        lines.emplace_back("No external display was found.");
    }
    for (const auto& display : detected) {
        // A display named "A" with id 3 on "HDMI-1" starts its line with "A (display 3) on
        // HDMI-1"; without a name it is "Display 3 on HDMI-1", and an empty connection drops the
        // last part.
        std::string what = display.name.empty()
                               ? "Display " + std::to_string(display.displayId)
                               : display.name + " (display " + std::to_string(display.displayId) + ")";
        if (!display.connection.empty()) what += " on " + display.connection;
        lines.push_back(what + ": " + sdk::reachReason(display) + ".");
    }
    return lines;
}

LumoraCenterApp::LumoraCenterApp() : LumoraCenterApp(Environment{}) {}

LumoraCenterApp::LumoraCenterApp(Environment environment) : environment_(std::move(environment)) {
    platform::Clock& clock = environment_.clock ? *environment_.clock : platform::systemClock();
    // The order matters: each object exists before the ones that are handed it.
    devicesList_ = std::make_shared<DevicesViewModel>();
    brightnessAdjustmentQueue_ = environment_.brightnessQueue
                                     ? environment_.brightnessQueue
                                     : std::make_shared<platform::SerialQueue>(kBrightnessQueueLabel);
    brightness_ = std::make_shared<BrightnessAdjuster>(BrightnessAdjuster::Parts{
        devicesList_, nullptr, brightnessAdjustmentQueue_, environment_.tapManager, &clock, {}});
    mouseEventMonitor_ = std::make_shared<sdk::MouseEventMonitor>();
    hidAPI_ = std::make_shared<sdk::HIDManagerAPI>(sdk::HIDManager::shared());
    hotkeyAPI_ = std::make_shared<sdk::HotkeyAPI>(sdk::HotkeyManager::shared());
    logger_ = environment_.logger ? environment_.logger : std::make_shared<FileLogger>();
    appDataManager_ =
        environment_.appDataManager ? environment_.appDataManager : std::make_shared<AppDataManager>(logger_);
    appDataManager_->createFolders();  // a failure is logged by the manager; start-up goes on
    eventCollector_ = std::make_shared<ConsoleEventCollector>();
    dataFolder_ = appDataManager_->appBaseUrl().string();
    // Trailing slashes go, so that the folder is spelled one way: "/data/lumora//" becomes
    // "/data/lumora". The size check keeps the root "/" from becoming empty.
    while (dataFolder_.size() > 1 && dataFolder_.back() == '/') {
        dataFolder_.pop_back();
    }
    brightness_->setLogger(logger_);
    pluginManager_ =
        std::make_shared<PluginManager>(logger_, eventCollector_, appDataManager_, environment_.plugins);

    HostServiceParts parts;
    parts.dataFolder = dataFolder_;
    parts.logger = logger_;
    parts.pluginManager = pluginManager_;
    parts.devicesList = devicesList_;
    parts.mouseEventMonitor = mouseEventMonitor_;
    parts.hotkeyAPI = hotkeyAPI_;
    parts.hidAPI = hidAPI_;
    parts.displaySettings = environment_.displaySettings
                                ? environment_.displaySettings
                                : std::make_shared<platform::SimulatedDisplaySettings>();
    // Passed on as given: a null center is not replaced by the default one here, as
    // notificationCenter() does for this class's own use.
    parts.notificationCenter = environment_.notificationCenter;
    parts.mainQueue = environment_.mainQueue;
    host_ = HostService::create(std::move(parts));

    // What the finders report shows in the service log.
    deviceLog_ = devicesList_->deviceList.observe([this](const auto& devices) { logDeviceList(devices); });
    // The log observer is connected before this point, so device lists published while the
    // plug-ins load are logged too. When loading is deferred, the owner has to call loadPlugins()
    // itself.
    if (!environment_.pluginsAfterWindow) {
        loadPlugins();
    }
}

// Works once: exchange() sets the flag and returns its old value, so later calls return at once.
// The flag is set before the loading starts, so a call made from within a loading plug-in does
// nothing either.
void LumoraCenterApp::loadPlugins() {
    if (std::exchange(pluginsLoaded_, true)) {
        return;
    }
    // If the finders went first, the remaining plug-ins are given the device list as it stands at
    // this moment; otherwise a single call loads everything.
    if (findersLoaded_) {
        pluginManager_->loadOtherPlugins(host_, devicesList_->deviceList.get());
    } else {
        pluginManager_->loadPlugins(host_);
    }
}

// The optional first stage, which does nothing on a second call or once loadPlugins() has run. In
// that last case the short-circuit leaves findersLoaded_ as it was.
void LumoraCenterApp::loadDeviceFinders() {
    if (pluginsLoaded_ || std::exchange(findersLoaded_, true)) {
        return;
    }
    pluginManager_->loadDeviceFinders(host_);
}

LumoraCenterApp::~LumoraCenterApp() {
    // Before main returns: no update channel's thread may run on into the static destructors, the
    // plug-ins' channels (the calibrator's, checked when its page shows) as little as the application's.
    if (softwareUpdateInformation_) {
        // The member is tested directly because the accessor would create the object merely to
        // shut it down.
        softwareUpdateInformation_->shutdown();
    }
    sdk::SoftwareUpdateInformation::shutdownAll();
}

LocalNotificationCenter& LumoraCenterApp::notificationCenter() const {
    return environment_.notificationCenter ? *environment_.notificationCenter
                                           : LocalNotificationCenter::defaultCenter();
}

// Two monitors, the second without a "DisplayId" entry, give "Monitors: 2; A (display 1); B
// (display ?)"; an empty list gives "Monitors: 0".
void LumoraCenterApp::logDeviceList(const std::vector<sdk::LumoraDevicePtr>& devices) const {
    std::string text = "Monitors: " + std::to_string(devices.size());
    for (const auto& device : devices) {
        const auto id = device->deviceInformation().find("DisplayId");
        text += "; " + device->deviceName() + " (display " +
                (id == device->deviceInformation().end() ? std::string("?") : id->second) + ")";
    }
    logger_->log(sdk::LoggerLevel::Information, "MainApp", text);
}

// Call this once: each call adds another brightness observer, and a second one would make every
// notification adjust twice.
void LumoraCenterApp::registerHostCallbacks() {
    observeBrightnessNotification();
    host_->registerMouseEventCallback();
    host_->registerHotkeyCallback();
    host_->registerHIDDeviceCallbacks();
}

void LumoraCenterApp::observeBrightnessNotification() {
    // The default notification center is a static that outlives this object, so the handler holds
    // a weak pointer: it does not keep the adjuster alive, and a notification arriving after its
    // end is ignored.
    std::weak_ptr<BrightnessAdjuster> weak = brightness_;
    observers_.push_back(
        notificationCenter().observe(kBrightnessNotification, [weak](const Notification& notification) {
            if (const auto adjuster = weak.lock()) {
                adjuster->handleBrightnessNotification(notification.userInfo);
            }
        }));
}

// Made on first use and kept as long as this object lives. Nothing guards the creation, so first
// calls must not come from two threads at once.
ApplicationSetting& LumoraCenterApp::applicationSetting() {
    if (!applicationSetting_) {
        applicationSetting_ = std::make_unique<ApplicationSetting>();
    }
    return *applicationSetting_;
}

UserPreferences& LumoraCenterApp::userPreferences() {
    if (!userPreferences_) {
        // UserPreferences keeps a reference to the defaults, so an object supplied through the
        // environment must outlive it.
        userPreferences_ = std::make_unique<UserPreferences>(
            environment_.userDefaults ? *environment_.userDefaults : platform::standardUserDefaults());
    }
    return *userPreferences_;
}

// The reference is to the member itself; a caller that needs the object for longer must copy the
// shared pointer, and even then the destructor here shuts it down.
const std::shared_ptr<sdk::SoftwareUpdateInformation>& LumoraCenterApp::softwareUpdateInformation() {
    if (!softwareUpdateInformation_) {
        softwareUpdateInformation_ =
            sdk::SoftwareUpdateInformation::create("UpdateInformation.txt", true, true);
    }
    return softwareUpdateInformation_;
}

}  // namespace lumora::app
