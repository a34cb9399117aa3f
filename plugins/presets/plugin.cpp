// The Pellora plug-in library: its builder and the one exported entry point.
#include "lumora/contract/plugin_builder.h"
#include "model/pellora.h"

#ifdef PELLORA_WITH_PAGES
#include "model/monitor_work_queue.h"
#include "pages/picture_page_view.h"
#endif

namespace lumora::presets {
namespace {

// The plug-in with its pages where the build has them.
class PelloraPlugin final : public Pellora {
public:
    // pages() runs before the base class is constructed, which is allowed because it is static and
    // uses no member.
    PelloraPlugin(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
                  sdk::BundlePtr bundle)
        : Pellora(std::move(logger), std::move(eventCollector), std::move(host), std::move(bundle), pages()) {
    }

private:
    // Without PELLORA_WITH_PAGES the factory is empty. With it, the lambda captures nothing and
    // takes what the page needs from the plugin passed at each call.
    static PageFactory pages() {
#ifdef PELLORA_WITH_PAGES
        return [](Pellora& plugin, const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                  sdk::ThemeEnvironment& themeProvider) -> QWidget* {
            return new ContentView(themeProvider, plugin.context(), plugin.monitorWork(device), device, identifier,
                                   plugin.resourceBundle(), plugin.logger(), plugin.host());
        };
#else
        return {};
#endif
    }
};

using FuntionPluginBuilder = sdk::FunctionPluginBuilderFor<PelloraPlugin>;

}  // namespace
}  // namespace lumora::presets

// C linkage keeps the name unmangled and default visibility exports it, so a loader can look it up
// by name. The builder is allocated here and released nowhere here, so it passes to the caller.
extern "C" __attribute__((visibility("default"))) lumora::sdk::PluginBuilder* createPlugin() {
    return new lumora::presets::FuntionPluginBuilder();
}
