#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/function_plugin.h"
#include "lumora/platform/child_process.h"
#include "lumora/platform/display_configuration.h"
#include "lumora/platform/system_events.h"
#include "model/colour_profiles.h"
#include "model/glasses_settings.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

class VeyraUserInterfacePlugin;

// What a page of the plug-in is built from. The closures are empty for the fallback page.
struct PageContext {
    sdk::LumoraDevicePtr device;
    std::int64_t identifer = 0;   // the feature identifier (the pages' own spelling)
    sdk::MainAppServicePtr host;  // only the layout and distance pages get it
    sdk::BundlePtr bundle;
    // The plug-in's packaged resources, for the images the pages take from the plug-in itself
    // whatever bundle the host handed in; empty: found from the library's own path.
    sdk::BundlePtr ownBundle;
    sdk::LoggerPtr logger;
    std::function<void(const sdk::LumoraDevicePtr&, bool recoverLastMode)> invokeVeyra;
    std::function<void(const sdk::LumoraDevicePtr&)> enterExtendMode;
    GlassesSettings* settings = nullptr;
    VeyraIPC* channel = nullptr;
    ColourProfiles* profiles = nullptr;
    platform::DisplayConfiguration* displays = nullptr;  // what Extend Mode un-mirrors
    std::shared_ptr<platform::DispatchQueue> mainQueue;
    // The plug-in's serial queue, for work that blocks (the desktop's opener).
    std::shared_ptr<platform::DispatchQueue> backgroundQueue;
    sdk::ThemeEnvironment* themeProvider = nullptr;
};

// Builds the page of a context; the Qt part of the plug-in provides it (none: no pages).
using PageFactory = std::function<QWidget*(const PageContext&)>;

// Everything the plug-in object reaches outside itself, so that tests hand in simulations.
struct VeyraServices {
    GlassesSettings* settings = nullptr;
    VeyraIPC* channel = nullptr;
    platform::ProcessSpawner* spawner = nullptr;
    platform::DisplayConfiguration* displays = nullptr;
    platform::SystemEvents* systemEvents = nullptr;
    platform::ColorProfileService* colorProfiles = nullptr;
    std::shared_ptr<platform::DispatchQueue> mainQueue;
    // Where the launch and the settings push run (they wait for the host application).
    std::shared_ptr<platform::DispatchQueue> backgroundQueue;
    // Where the colour-profile steps run, in order, off the main thread; none: on the caller's thread.
    std::shared_ptr<platform::DispatchQueue> colourProfileQueue;
    std::filesystem::path hostExecutable;  // the application folder's host stand-in
    sdk::BundlePtr ownBundle;              // the plug-in's packaged resources
    std::string supportSite;               // the maker's web site, for the "About K7 Device" link
    // Waits until the host application with that process id listens on the channel, at most the
    // given time; false when it did not. Empty: messages go out at once.
    std::function<bool(std::int64_t processId, std::chrono::milliseconds)> waitForHost;
    // Waits, at most the given time, until no host application holds the host's bus name (one that
    // quit lets it go a moment after), so that the host started next can claim it. Empty: no wait.
    std::function<bool(std::chrono::milliseconds)> waitForNoHost;
    // This application's unique name on the session bus, handed to the host application so that it
    // ends when the application goes; empty without a session bus.
    std::string applicationBusName;
    PageFactory pageFactory;
};

// The plug-in's packaged resource bundle, found from the library this code is linked into.
sdk::BundlePtr ownResourceBundle();

// The process's services: its user defaults, channel, spawner, display configuration, system events
// and colour profiles, the program's main queue and a serial queue of the plug-in's own.
VeyraServices defaultVeyraServices();

// Sets the services' waits for the host application to those of their channel, over its bus.
void waitForHostThroughChannel(VeyraServices& services);

// Every active display stops mirroring; a begun configuration is always completed or cancelled.
void unmirrorAllDisplays(platform::DisplayConfiguration& displays);

// The glasses' function plug-in: six sidebar features for the "K7" glasses, the start and stop of
// the glasses' host application as the glasses come and go and the screens wake, and the settings
// push after a start. Every member runs on the main queue.
class VeyraUserInterfacePlugin final : public sdk::IFunctionPlugin,
                                       public DeviceMonitoringReceiver,
                                       public std::enable_shared_from_this<VeyraUserInterfacePlugin> {
public:
    static constexpr const char* kPluginName = "VeyraUserInterfacePlugin";
    static constexpr const char* kGlassesName = "K7";

    // Builds the object and makes it the channel's receiver of "SetDeviceMonitoring".
    static std::shared_ptr<VeyraUserInterfacePlugin> create(sdk::LoggerPtr logger,
                                                            sdk::EventCollectorPtr eventCollector,
                                                            sdk::MainAppServicePtr host,
                                                            sdk::BundlePtr bundle,
                                                            VeyraServices services = defaultVeyraServices());
    VeyraUserInterfacePlugin(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                             sdk::MainAppServicePtr host, sdk::BundlePtr bundle, VeyraServices services);
    ~VeyraUserInterfacePlugin() override;

    const sdk::PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return 11; }

    std::vector<sdk::FeatureInfo> getFeatures(const sdk::LumoraDevicePtr& device) override;
    QWidget* getFeatureContent(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                               sdk::ThemeEnvironment& themeProvider) override;
    void notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                               const std::vector<sdk::LumoraDevicePtr>& removedDevice) override;

    void setDeviceMonitoring(bool enabled) override;
    bool isDeviceMonitoring() const { return isDeviceMonitoring_; }

    // Starts the host application for the device (else the last one) unless one runs or starts;
    // with recoverLastMode the settings push follows once the host listens.
    void invokeVeyraUnity(const sdk::LumoraDevicePtr& device, bool recoverLastMode);
    // Tells the host application to quit and forgets it; a start still on its way is cancelled, and
    // a host that does not listen yet is terminated, since it cannot hear "Quit".
    void enterExtendMode(const sdk::LumoraDevicePtr& device);
    // The settings push for the device (else the last one), on the caller's thread.
    void initVeyraParameters(const sdk::LumoraDevicePtr& device);
    void unmirrorDisplays() { unmirrorAllDisplays(*services_.displays); }

    void startWakeObserver();
    void stopWakeObserver();

    const sdk::LumoraDevicePtr& lastDevice() const { return lastDevice_; }
    // The running host application, if one is recorded.
    std::shared_ptr<platform::ChildProcess> hostProcess() const;
    bool isLaunching() const { return pending_ != nullptr; }
    bool isWakeObserverActive() const { return wakeObserver_.has_value(); }
    ColourProfiles& colourProfiles() { return *profiles_; }

private:
    struct Launch;
    void launchFinished(const std::shared_ptr<Launch>& launch, const std::string& error, bool recoverLastMode,
                        const sdk::LumoraDevicePtr& device);
    void hostExited(const std::shared_ptr<Launch>& launch);
    void log(sdk::LoggerLevel level, const char* tag, const std::string& message) const;

    VeyraServices services_;
    sdk::PluginMetadata metadata_;
    std::shared_ptr<ColourProfiles> profiles_;  // shared with a push on the background queue
    sdk::LumoraDevicePtr lastDevice_;
    std::shared_ptr<Launch> host_;     // the recorded host application
    std::shared_ptr<Launch> pending_;  // the start on its way
    bool isDeviceMonitoring_ = true;
    std::optional<platform::SystemEvents::ObserverId> wakeObserver_;
    // Set at the plug-in's end; the tasks on the background queue read it at each slice of a wait.
    std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace lumora::veyra
