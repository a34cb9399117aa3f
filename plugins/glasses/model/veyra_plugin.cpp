#include "model/veyra_plugin.h"

#include <dlfcn.h>

#include <atomic>
#include <iostream>

#include "lumora/contract/display_information.h"
#include "lumora/contract/product_settings.h"
#include "lumora/contract/theme_key.h"
#include "lumora/platform/serial_queue.h"
#include "model/settings_push.h"

namespace lumora::veyra {

// One start of the host application. `exited` is set on the main queue when its end is noticed,
// which may come before the start's own result reaches the main queue; `cancelled` by Extend Mode;
// `listening` by the settings push once the host owns its bus name. The push reads all three from
// the background queue.
struct VeyraUserInterfacePlugin::Launch {
    std::shared_ptr<platform::ChildProcess> process;
    std::atomic<bool> exited{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> listening{false};
};

namespace {

constexpr auto kHostWaitLimit = std::chrono::seconds(10);
// The waits for the host are asked in slices, so that a cancelled start, a host that ended or the
// plug-in's end stops them.
constexpr auto kHostWaitSlice = std::chrono::milliseconds(100);
// How long a start waits for an earlier host to let the host's bus name go.
constexpr auto kHostLeaveLimit = std::chrono::seconds(3);

struct FeatureRow {
    std::int64_t identifier;
    const char* name;
    const char* iconStem;
};

constexpr FeatureRow kFeatures[] = {
    {0, "Virtual Screen Setting", "screen_layout"}, {1, "Distance Settings", "view_distance"},
    {2, "Display Settings", "image_mode"},          {3, "Gesture Tutorial", "gesture"},
    {4, "System Settings", "system_settings"},      {5, "About K7 Device", "about_k7"},
};

std::vector<sdk::ThemedIconSet> sidebarIcons(const char* stem, const sdk::BundlePtr& bundle) {
    struct Look {
        const sdk::ThemeKey& theme;
        const char* folder;
    };
    const Look looks[] = {{sdk::ThemeKey::qorTheme, "qor"},
                          {sdk::ThemeKey::standardTheme, "kavo"},
                          {sdk::ThemeKey::velmorTheme, "velmor"}};
    std::vector<sdk::ThemedIconSet> sets;
    for (const auto& look : looks) {
        const std::string base = std::string(look.folder) + "/kavo_qnc_sidebar_icon_" + stem;
        sets.push_back(
            {look.theme, std::make_shared<sdk::SidebarButtonIconSet>(sdk::ImageRef{base + "_n", bundle},
                                                                     sdk::ImageRef{base + "_s", bundle})});
    }
    return sets;
}

bool isGlasses(const sdk::LumoraDevicePtr& device) {
    return device && device->deviceName() == VeyraUserInterfacePlugin::kGlassesName;
}

void logTo(const sdk::LoggerPtr& logger, sdk::LoggerLevel level, const char* tag,
           const std::string& message) {
    if (logger) {
        logger->log(level, tag, message);
    }
}

}  // namespace

sdk::BundlePtr ownResourceBundle() {
    // The library this code is linked into: the plug-in's .so in its framework folder.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&ownResourceBundle), &info) == 0 || !info.dli_fname) {
        return nullptr;
    }
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    // A plug-in file in the data folder's "Plugins" keeps its resources in "lib<X>.bundle" beside it.
    auto beside = library;
    beside.replace_extension(".bundle");
    if (auto bundle = sdk::Bundle::open(beside)) {
        return bundle;
    }
    return sdk::Bundle::open(library.parent_path() / "Resources");
}

void waitForHostThroughChannel(VeyraServices& services) {
    services.waitForHost = [channel = services.channel](std::int64_t processId,
                                                        std::chrono::milliseconds limit) {
        return channel->waitForHost(processId, limit);
    };
    services.waitForNoHost = [channel = services.channel](std::chrono::milliseconds limit) {
        return channel->waitForNoHost(limit);
    };
}

VeyraServices defaultVeyraServices() {
    // Never destroyed: a push still running on the plug-in's queue reads it.
    static auto* settings = new GlassesSettings(platform::standardUserDefaults(), platform::mainQueuePtr());
    VeyraServices services;
    services.settings = settings;
    services.channel = &VeyraIPC::shared();
    waitForHostThroughChannel(services);
    if (const auto bus = platform::sessionMessageBus()) {
        services.applicationBusName = bus->uniqueName();
    }
    services.spawner = &platform::systemProcessSpawner();
    services.displays = &platform::systemDisplayConfiguration();
    services.systemEvents = &platform::systemEvents();
    services.colorProfiles = &platform::systemColorProfiles();
    services.mainQueue = platform::mainQueuePtr();
    services.backgroundQueue = std::make_shared<platform::SerialQueue>("VeyraUserInterfacePlugin");
    services.colourProfileQueue = std::make_shared<platform::SerialQueue>("VeyraColourProfiles");
    if (const auto main = sdk::mainBundle()) {
        services.hostExecutable = main->root() / "VeyraHost" / "veyra-host";
    }
    services.ownBundle = ownResourceBundle();
    services.supportSite = sdk::productSettings().supportSite;
    return services;
}

std::shared_ptr<VeyraUserInterfacePlugin> VeyraUserInterfacePlugin::create(
    sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
    sdk::BundlePtr bundle, VeyraServices services) {
    auto plugin =
        std::make_shared<VeyraUserInterfacePlugin>(std::move(logger), std::move(eventCollector),
                                                   std::move(host), std::move(bundle), std::move(services));
    // The object built last receives "SetDeviceMonitoring"; held weakly, so the channel does not
    // keep a plug-in alive that the host has let go.
    plugin->services_.channel->setPluginInstance(plugin);
    plugin->startWakeObserver();
    return plugin;
}

VeyraUserInterfacePlugin::VeyraUserInterfacePlugin(sdk::LoggerPtr logger,
                                                   sdk::EventCollectorPtr eventCollector,
                                                   sdk::MainAppServicePtr host, sdk::BundlePtr bundle,
                                                   VeyraServices services)
    : services_(std::move(services)),
      metadata_(kPluginName, "1.0.0", 1, std::chrono::system_clock::now(), 1, ""),
      profiles_(std::make_shared<ColourProfiles>(*services_.colorProfiles, services_.ownBundle, logger,
                                                 services_.colourProfileQueue)) {
    setLogger(std::move(logger));
    setEventCollector(std::move(eventCollector));
    setHost(host);
    setBundle(std::move(bundle));
}

VeyraUserInterfacePlugin::~VeyraUserInterfacePlugin() {
    stopWakeObserver();
    // A start or a push on the way stops at its next slice; the plug-in ends once they have, so no
    // work of it outlives it.
    ending_->store(true);
    if (auto* serial = dynamic_cast<platform::SerialQueue*>(services_.backgroundQueue.get());
        serial && !serial->isCurrent()) {
        serial->drain();
    }
}

void VeyraUserInterfacePlugin::log(sdk::LoggerLevel level, const char* tag,
                                   const std::string& message) const {
    logTo(logger(), level, tag, message);
}

std::vector<sdk::FeatureInfo> VeyraUserInterfacePlugin::getFeatures(const sdk::LumoraDevicePtr& device) {
    if (!isGlasses(device)) {
        return {};
    }
    const sdk::BundlePtr images = bundle() ? bundle() : services_.ownBundle;
    std::vector<sdk::FeatureInfo> features;
    for (const auto& row : kFeatures) {
        const bool link = row.identifier == 5;
        features.emplace_back(
            row.name, kPluginName, link ? sdk::FeatureType::hyperlink : sdk::FeatureType::view,
            link ? std::optional<std::string>(services_.supportSite + "/support/faq/1054069/") : std::nullopt,
            sidebarIcons(row.iconStem, images), row.identifier, nullptr);
    }
    return features;
}

QWidget* VeyraUserInterfacePlugin::getFeatureContent(const sdk::LumoraDevicePtr& device,
                                                     std::int64_t identifier,
                                                     sdk::ThemeEnvironment& themeProvider) {
    if (device) {
        lastDevice_ = device;
    }
    if (!services_.pageFactory) {
        return nullptr;
    }
    PageContext context;
    context.device = device;
    context.identifer = identifier;
    context.bundle = bundle() ? bundle() : services_.ownBundle;
    context.ownBundle = services_.ownBundle;
    context.logger = logger();
    context.settings = services_.settings;
    context.channel = services_.channel;
    context.profiles = profiles_.get();
    context.displays = services_.displays;
    context.mainQueue = services_.mainQueue;
    context.backgroundQueue = services_.backgroundQueue;
    context.themeProvider = &themeProvider;
    if (identifier == 0 || identifier == 1) {
        context.host = host();
    }
    if (identifier == 0) {
        std::weak_ptr<VeyraUserInterfacePlugin> weak = weak_from_this();
        context.invokeVeyra = [weak](const sdk::LumoraDevicePtr& target, bool recoverLastMode) {
            if (auto self = weak.lock()) {
                self->invokeVeyraUnity(target, recoverLastMode);
            }
        };
        context.enterExtendMode = [weak](const sdk::LumoraDevicePtr& target) {
            if (auto self = weak.lock()) {
                self->enterExtendMode(target);
            }
        };
    }
    return services_.pageFactory(context);
}

void VeyraUserInterfacePlugin::notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                                                     const std::vector<sdk::LumoraDevicePtr>& removedDevice) {
    if (!isDeviceMonitoring_) {
        return;
    }
    if (lastDevice_) {
        for (const auto& removed : removedDevice) {
            if (removed && removed->deviceName() == lastDevice_->deviceName()) {
                stopWakeObserver();
                lastDevice_ = nullptr;
                break;
            }
        }
    }
    // Removals before additions: a re-plug in one call quits the old host application, then starts
    // a new one, instead of starting nothing and then quitting the one that ran.
    if (host_) {
        for (const auto& removed : removedDevice) {
            if (isGlasses(removed)) {
                log(sdk::LoggerLevel::Debug, kPluginName,
                    std::to_string(host_->process->pid()) + " is terminated");
                services_.channel->post("Quit", "");
                host_->process->terminate();
                host_ = nullptr;
                break;
            }
        }
    }
    for (const auto& added : addedDevice) {
        if (!isGlasses(added)) {
            continue;
        }
        lastDevice_ = added;
        startWakeObserver();
        if (services_.settings->boolValue(GlassesKey::veyraIsEnable)) {
            invokeVeyraUnity(added, true);
        } else {
            unmirrorDisplays();
        }
        break;
    }
}

void VeyraUserInterfacePlugin::setDeviceMonitoring(bool enabled) {
    isDeviceMonitoring_ = enabled;
    std::cout << "DeviceMonitoring: " << (enabled ? "true" : "false") << std::endl;
}

void unmirrorAllDisplays(platform::DisplayConfiguration& displays) {
    auto change = displays.begin();
    if (!change) {
        return;
    }
    const auto active = displays.activeDisplays(32);
    if (!active) {
        change->cancel();
        return;
    }
    for (const auto display : *active) {
        change->setMirror(display, std::nullopt);
    }
    change->complete(true);
}

void VeyraUserInterfacePlugin::invokeVeyraUnity(const sdk::LumoraDevicePtr& device, bool recoverLastMode) {
    const sdk::LumoraDevicePtr target = device ? device : lastDevice_;
    if (!target) {
        return;
    }
    const auto finder = target->deviceInformation().find("DisplayFinder");
    if (finder == target->deviceInformation().end()) {
        return;
    }
    // One host application at a time: also while a start is still on its way.
    if (host_ || pending_) {
        return;
    }
    unmirrorDisplays();
    std::weak_ptr<VeyraUserInterfacePlugin> weak = weak_from_this();
    auto launch = std::make_shared<Launch>();
    pending_ = launch;
    platform::SpawnRequest request{{services_.hostExecutable.string(), "-monitor", "2"}, {}, {}};
    if (!services_.applicationBusName.empty()) {
        request.environment.emplace_back(kApplicationBusNameVariable, services_.applicationBusName);
    }
    services_.backgroundQueue->post([weak, launch, request, json = finder->second, recoverLastMode, target,
                                     spawner = services_.spawner, mainQueue = services_.mainQueue,
                                     waitForNoHost = services_.waitForNoHost, ending = ending_] {
        std::string error;
        // A host that just quit or died still holds the name for a moment; the new one could not
        // claim it and would never listen.
        for (auto waited = std::chrono::milliseconds(0);
             waitForNoHost && !launch->cancelled && !*ending && waited < kHostLeaveLimit;
             waited += kHostWaitSlice) {
            if (waitForNoHost(kHostWaitSlice)) break;
        }
        if (launch->cancelled || *ending) {
            // Extend Mode or the plug-in's end came first: nothing to start.
        } else if (!sdk::DisplayInformation::fromJson(json)) {
            error = "the device's DisplayFinder text is not a display description";
        } else {
            // The launch holds the child and the child its exit handler: the handler holds the launch weakly.
            launch->process = spawner->spawn(
                request, mainQueue,
                [weak, weakLaunch = std::weak_ptr<Launch>(launch)](const platform::ExitStatus&) {
                    const auto self = weak.lock();
                    if (const auto exited = weakLaunch.lock(); self && exited) {
                        self->hostExited(exited);
                    }
                },
                error);
        }
        mainQueue->post([weak, launch, error, recoverLastMode, target] {
            if (auto self = weak.lock()) {
                self->launchFinished(launch, error, recoverLastMode, target);
            }
        });
    });
}

void VeyraUserInterfacePlugin::launchFinished(const std::shared_ptr<Launch>& launch, const std::string& error,
                                              bool recoverLastMode, const sdk::LumoraDevicePtr& device) {
    if (pending_ == launch) {
        pending_ = nullptr;
    }
    if (!launch->process) {
        if (!launch->cancelled) {
            log(sdk::LoggerLevel::Information, "VeyraPlugin", "Veyra Process launched failed: " + error);
        }
        return;
    }
    log(sdk::LoggerLevel::Information, "VeyraPlugin",
        "Veyra Process launched: " + std::to_string(launch->process->pid()));
    if (launch->cancelled) {
        // Extend Mode came while it started: its "Quit" went out before this host listened.
        launch->process->terminate();
        return;
    }
    if (!launch->exited) {
        host_ = launch;
    }
    // The push waits for this host application to listen: messages posted before then are lost, and
    // another process holding the host's name is not this host. Without a push the wait still tells
    // Extend Mode whether "Quit" can reach the host.
    // The task holds what it uses, not the plug-in, and stops at the plug-in's end.
    services_.backgroundQueue->post([launch, device, recoverLastMode, ending = ending_,
                                     wait = services_.waitForHost, settings = services_.settings,
                                     channel = services_.channel, profiles = profiles_, logger = logger()] {
        const auto stopped = [&] { return *ending || launch->cancelled || launch->exited; };
        if (!wait) {
            launch->listening = true;
        }
        for (auto waited = std::chrono::milliseconds(0);
             !launch->listening && !stopped() && waited < kHostWaitLimit; waited += kHostWaitSlice) {
            launch->listening = wait(launch->process->pid(), kHostWaitSlice);
        }
        if (!recoverLastMode || stopped()) {
            return;  // no push asked for, told to quit, gone, or the plug-in ends
        }
        if (!launch->listening) {
            logTo(logger, sdk::LoggerLevel::Information, "VeyraPlugin",
                  "The host application did not listen within 10 s; the settings go out anyway");
        }
        pushSettings(*settings, *channel, *profiles, device, logger);
    });
}

void VeyraUserInterfacePlugin::hostExited(const std::shared_ptr<Launch>& launch) {
    launch->exited = true;
    if (host_ == launch) {
        host_ = nullptr;  // so that the next attach or wake starts it again
    }
}

void VeyraUserInterfacePlugin::enterExtendMode(const sdk::LumoraDevicePtr&) {
    isDeviceMonitoring_ = false;
    services_.channel->post("Quit", "");
    if (pending_) {
        pending_->cancelled = true;  // its host, if it starts, is terminated when the start reports
        pending_ = nullptr;
    }
    if (host_) {
        host_->cancelled = true;  // no settings push after the "Quit"
        if (!host_->listening) {
            host_->process->terminate();  // not listening yet: the "Quit" did not reach it
        }
        // Released otherwise: the host application quits on its own, and is reaped when it ends.
        host_ = nullptr;
    }
    isDeviceMonitoring_ = true;
}

void VeyraUserInterfacePlugin::initVeyraParameters(const sdk::LumoraDevicePtr& device) {
    pushSettings(*services_.settings, *services_.channel, *profiles_, device ? device : lastDevice_,
                 logger());
}

std::shared_ptr<platform::ChildProcess> VeyraUserInterfacePlugin::hostProcess() const {
    return host_ ? host_->process : nullptr;
}

void VeyraUserInterfacePlugin::startWakeObserver() {
    if (wakeObserver_) {
        return;
    }
    std::weak_ptr<VeyraUserInterfacePlugin> weak = weak_from_this();
    wakeObserver_ = services_.systemEvents->addScreensDidWakeObserver(services_.mainQueue, [weak] {
        auto self = weak.lock();
        if (self && self->lastDevice_ && self->services_.settings->boolValue(GlassesKey::veyraIsEnable)) {
            self->invokeVeyraUnity(self->lastDevice_, true);
        }
    });
}

void VeyraUserInterfacePlugin::stopWakeObserver() {
    if (wakeObserver_) {
        services_.systemEvents->removeObserver(*wakeObserver_);
        wakeObserver_.reset();
    }
}

}  // namespace lumora::veyra
