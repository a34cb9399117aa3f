#!/usr/bin/env bash
# Shows that a plug-in can be written outside the source tree: installs the SDK from a build folder
# into a scratch prefix, builds a tiny plug-in against the installed headers and library only, drops
# it into a scratch data folder's "Plugins" and checks that the application's loader loads it and
# that its feature appears in the feature table.
#   tools/check_sdk_plugin.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:?usage: check_sdk_plugin.sh BUILD_FOLDER}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-sdk-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --component sdk --prefix "$work/sdk" >/dev/null

mkdir -p "$work/hello"
cat >"$work/hello/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(HelloPlugin LANGUAGES CXX)
find_package(LumoraCenterSDK 1 REQUIRED)
add_library(HelloPlugin SHARED hello_plugin.cpp)
target_link_libraries(HelloPlugin PRIVATE LumoraCenter::SDK LumoraCenter::Corvane)
target_compile_options(HelloPlugin PRIVATE -Wall -Wextra -Werror)
CMAKE
cat >"$work/hello/hello_plugin.cpp" <<'CPP'
#include <lumora/contract/plugin_builder.h>
#include <lumora/corvane/event_vocabulary.h>

#include <string>

namespace {

using namespace lumora::sdk;

class HelloPlugin final : public IFunctionPlugin {
public:
    const PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return 50; }
    std::vector<FeatureInfo> getFeatures(const LumoraDevicePtr&) override {
        // The feature's name comes through the installed usage-event library.
        const std::string name = "Hello " + std::string(lumora::corvane::rawValue(lumora::corvane::allEventTypes()[0]));
        return {FeatureInfo(name, metadata_.pluginName, FeatureType::view, std::nullopt, {}, 1, bundle())};
    }
    QWidget* getFeatureContent(const LumoraDevicePtr&, std::int64_t, ThemeEnvironment&) override { return nullptr; }

private:
    PluginMetadata metadata_{"HelloPlugin", "1.0", 1, {}, 1, ""};
};

class Builder final : public PluginBuilder {
public:
    FunctionPluginPtr buildFunctionPlugin(LoggerPtr logger, EventCollectorPtr events, MainAppServicePtr host,
                                          BundlePtr bundle) override {
        auto plugin = std::make_shared<HelloPlugin>();
        plugin->setLogger(std::move(logger));
        plugin->setEventCollector(std::move(events));
        plugin->setHost(host);
        plugin->setBundle(std::move(bundle));
        return plugin;
    }
    DeviceFinderPluginPtr buildDeviceFinderPlugin(LoggerPtr, EventCollectorPtr, MainAppServicePtr) override {
        return nullptr;
    }
};

}  // namespace

LUMORA_EXPORT_PLUGIN(Builder)
CPP

cmake -S "$work/hello" -B "$work/hello/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/sdk" >/dev/null
cmake --build "$work/hello/build" >/dev/null
# Nothing of the source tree took part: the only include folder is the installed one.
if grep -q -- "$(cd "$(dirname "$0")/.." && pwd)" "$work/hello/build/build.ninja"; then
    echo "the plug-in build used the source tree" >&2
    exit 1
fi

mkdir -p "$work/data/Plugins" "$work/frameworks" "$work/data/Plugins/libHelloPlugin.bundle"
cp "$work/hello/build/libHelloPlugin.so" "$work/data/Plugins/"
listing=$(LUMORA_DATA_DIR="$work/data" "$build/tools/lumora-plugin-list" --frameworks "$work/frameworks")
echo "$listing"
grep -qx "function plug-in HelloPlugin (precedence 50)" <<<"$listing"
grep -qx "feature HelloPlugin: Hello app_installer" <<<"$listing"
echo "out-of-tree plug-in loaded, its feature named through the installed usage-event library"
