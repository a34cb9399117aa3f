// The plug-in's entry: createPlugin and its builder.
#include "lumora/contract/plugin_builder.h"
#include "model/veyra_plugin.h"
#if LUMORA_VEYRA_PAGES
#include "layout/page_factory.h"
#endif

namespace lumora::veyra {
namespace {

// What the builder makes: the plug-in object over the process's services and, with Qt, its pages.
struct VeyraPluginEntry {
    static sdk::FunctionPluginPtr create(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                                         sdk::MainAppServicePtr host, sdk::BundlePtr bundle) {
        VeyraServices services = defaultVeyraServices();
#if LUMORA_VEYRA_PAGES
        services.pageFactory = makeVeyraPage;
#endif
        return VeyraUserInterfacePlugin::create(std::move(logger), std::move(eventCollector), std::move(host),
                                                std::move(bundle), std::move(services));
    }
};

}  // namespace

using FuntionPluginBuilder = sdk::FunctionPluginBuilderFor<VeyraPluginEntry>;

}  // namespace lumora::veyra

LUMORA_EXPORT_PLUGIN(lumora::veyra::FuntionPluginBuilder)
