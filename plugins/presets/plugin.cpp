// The Pellora plug-in library: its builder and the one exported entry point.
#include "lumora/contract/plugin_builder.h"
#include "model/pellora.h"

namespace lumora::presets {
using FuntionPluginBuilder = sdk::FunctionPluginBuilderFor<Pellora>;
}  // namespace lumora::presets

extern "C" __attribute__((visibility("default"))) lumora::sdk::PluginBuilder* createPlugin() {
    return new lumora::presets::FuntionPluginBuilder();
}
