#pragma once

#include <memory>
#include <type_traits>
#include <utility>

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

// The builder of a plug-in library that offers one function plug-in: `Plugin` is made from the four
// arguments the host passes (through its static `create` where it has one, for objects that must
// know their own shared pointer; else its constructor; else its setters after default construction),
// and the library offers no device finder. A plug-in's builder is then one
// line: `using PelloraBuilder = sdk::FunctionPluginBuilderFor<Pellora>;`.
template <typename Plugin>
class FunctionPluginBuilderFor final : public PluginBuilder {
public:
    FunctionPluginPtr buildFunctionPlugin(LoggerPtr logger, EventCollectorPtr eventCollector, MainAppServicePtr host,
                                          BundlePtr bundle) override {
        if constexpr (requires { Plugin::create(logger, eventCollector, host, bundle); }) {
            return Plugin::create(std::move(logger), std::move(eventCollector), std::move(host), std::move(bundle));
        } else if constexpr (std::is_constructible_v<Plugin, LoggerPtr, EventCollectorPtr, MainAppServicePtr,
                                                     BundlePtr>) {
            return std::make_shared<Plugin>(std::move(logger), std::move(eventCollector), std::move(host),
                                            std::move(bundle));
        } else {
            auto plugin = std::make_shared<Plugin>();
            plugin->setLogger(std::move(logger));
            plugin->setEventCollector(std::move(eventCollector));
            plugin->setHost(host);
            plugin->setBundle(std::move(bundle));
            return plugin;
        }
    }
    DeviceFinderPluginPtr buildDeviceFinderPlugin(LoggerPtr, EventCollectorPtr, MainAppServicePtr) override {
        return nullptr;
    }
};

// The builder of a plug-in library that offers one device finder, made from the host's three arguments.
template <typename Finder>
class DeviceFinderPluginBuilderFor final : public PluginBuilder {
public:
    FunctionPluginPtr buildFunctionPlugin(LoggerPtr, EventCollectorPtr, MainAppServicePtr, BundlePtr) override {
        return nullptr;
    }
    DeviceFinderPluginPtr buildDeviceFinderPlugin(LoggerPtr logger, EventCollectorPtr eventCollector,
                                                  MainAppServicePtr host) override {
        if constexpr (requires { Finder::create(logger, eventCollector, host); }) {
            return Finder::create(std::move(logger), std::move(eventCollector), std::move(host));
        } else {
            return std::make_shared<Finder>(std::move(logger), std::move(eventCollector), std::move(host));
        }
    }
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
