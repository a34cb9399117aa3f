#pragma once

#include <memory>

#include "lumora/contract/device_finder_plugin.h"
#include "lumora/contract/function_plugin.h"

namespace lumora::sdk {

// What createPlugin returns: a builder that makes at most one function plug-in and at most one
// device finder. Both operations are required; a plug-in without an object of a kind returns null.
class PluginBuilder {
public:
    PluginBuilder() = default;
    virtual ~PluginBuilder() = default;

    virtual FunctionPluginPtr buildFunctionPlugin(LoggerPtr logger, EventCollectorPtr eventCollector,
                                                  MainAppServicePtr host, BundlePtr bundle) = 0;
    virtual DeviceFinderPluginPtr buildDeviceFinderPlugin(LoggerPtr logger, EventCollectorPtr eventCollector,
                                                          MainAppServicePtr host) = 0;
};

// The entry point every plug-in library exports. The caller owns the returned builder.
extern "C" {
using CreatePluginFunction = PluginBuilder* (*)();
}
inline constexpr const char* kCreatePluginSymbol = "createPlugin";

}  // namespace lumora::sdk

// Exports createPlugin for a builder class with a default constructor:
//   LUMORA_EXPORT_PLUGIN(PelloraBuilder)
#define LUMORA_EXPORT_PLUGIN(BuilderClass)                                                    \
    extern "C" __attribute__((visibility("default"))) ::lumora::sdk::PluginBuilder* createPlugin() { \
        return new BuilderClass();                                                            \
    }
