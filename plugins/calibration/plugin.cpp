// The ChromasetPlugin plug-in file: its one exported entry and the builder it hands out.
#include "chromaset_plugin.h"
#include "lumora/contract/bundle.h"
#include "lumora/contract/plugin_builder.h"

#ifdef CHROMASET_WITH_PAGES
#include "chromaset_pages.h"
#endif

namespace lumora::calibration {
namespace {

// The framework's own Resources folder ("ChromasetPlugin_ChromasetPlugin.bundle"), beside this file.
sdk::BundlePtr packagedBundle() {
    static const sdk::BundlePtr bundle = sdk::openFirstBundle(
        {sdk::libraryFolderOf(reinterpret_cast<const void*>(&packagedBundle)) / "Resources"});
    return bundle;
}

}  // namespace

std::shared_ptr<ChromasetPlugin> ChromasetPlugin::create(sdk::LoggerPtr logger,
                                                         sdk::EventCollectorPtr eventCollector,
                                                         sdk::MainAppServicePtr host, sdk::BundlePtr bundle) {
#ifdef CHROMASET_WITH_PAGES
    PageFactory pages = chromasetPages();
#else
    PageFactory pages;
#endif
    return std::make_shared<ChromasetPlugin>(std::move(logger), std::move(eventCollector), std::move(host),
                                             std::move(bundle), programServices, std::move(pages),
                                             packagedBundle());
}

// Builds no device finder, and a new ChromasetPlugin from the host's four values on each call.
using FuntionPluginBuilder = sdk::FunctionPluginBuilderFor<ChromasetPlugin>;

}  // namespace lumora::calibration

LUMORA_EXPORT_PLUGIN(lumora::calibration::FuntionPluginBuilder)
