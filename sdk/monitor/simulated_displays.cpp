#include "simulated_displays.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lumora/contract/bundle.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/platform/sim/simulated_screens.h"

namespace lumora::sdk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Simulated monitors keep their settings between runs, as real ones do: the VCP tables of the screens
// in use are written to the data folder when the process ends, and applied again when the same
// definitions are loaded.
class SimulationState {
public:
    static SimulationState& shared() {
        static SimulationState state;
        return state;
    }

    ~SimulationState() { save(); }

    void use(const std::string& source, std::vector<std::shared_ptr<platform::SimulatedMonitor>> monitors) {
        std::lock_guard lock(mutex_);
        save();
        source_ = source;
        monitors_ = std::move(monitors);
        const json stored = load();
        for (const auto& monitor : monitors_) {
            const auto entry = stored.find(key(*monitor));
            if (entry == stored.end() || !entry->is_object()) {
                continue;
            }
            for (const auto& [code, value] : entry->items()) {
                try {
                    monitor->setVcp(
                        static_cast<std::uint8_t>(std::stoul(code, nullptr, 16)),
                        {value.at("current").get<std::uint16_t>(), value.at("maximum").get<std::uint16_t>()});
                } catch (const std::exception&) {
                    // a damaged entry is skipped; the definition's value stands
                }
            }
        }
    }

private:
    static fs::path file() {
        return platform::Paths::dataFolder() / "Simulation" / "SimulatedMonitorState.json";
    }

    std::string key(const platform::SimulatedMonitor& monitor) const {
        return source_ + "|" + monitor.path();
    }

    static json load() {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = json::parse(text.str(), nullptr, false);
        return parsed.is_object() ? parsed : json::object();
    }

    void save() const {
        if (monitors_.empty()) {
            return;
        }
        json stored = load();
        for (const auto& monitor : monitors_) {
            json table = json::object();
            for (int code = 0; code < 256; ++code) {
                if (const auto value = monitor->vcp(static_cast<std::uint8_t>(code))) {
                    char name[3];
                    std::snprintf(name, sizeof name, "%02X", code);
                    table[name] = {{"current", value->current}, {"maximum", value->maximum}};
                }
            }
            stored[key(*monitor)] = std::move(table);
        }
        std::error_code error;
        fs::create_directories(file().parent_path(), error);
        platform::writeFileAtomically(file(), stored.dump(2) + "\n");
    }

    std::mutex mutex_;
    std::string source_;
    std::vector<std::shared_ptr<platform::SimulatedMonitor>> monitors_;
};

}  // namespace

fs::path shippedSimulatedMonitorsFolder() {
    const BundlePtr bundle = sdkResourceBundle();
    if (!bundle) {
        return {};
    }
    // <Contents>/Frameworks/LumoraCenter-SDK.framework/Resources -> <Contents>/Resources/SimulatedMonitors
    return bundle->root().parent_path().parent_path().parent_path() / "Resources" / "SimulatedMonitors";
}

bool useSimulatedDisplays(const std::string& path) {
    const fs::path source = path.empty() ? shippedSimulatedMonitorsFolder() : fs::path(path);
    std::vector<std::string> errors;
    auto screens = platform::loadSimulatedScreens(source, &errors);
    for (const auto& error : errors) {
        std::fprintf(stderr, "Simulated screens: %s\n", error.c_str());
    }
    if (screens.empty()) {
        return false;
    }
    std::vector<std::shared_ptr<platform::SimulatedMonitor>> monitors;
    for (const auto& screen : screens) {
        if (auto monitor = std::dynamic_pointer_cast<platform::SimulatedMonitor>(screen.channel)) {
            monitors.push_back(std::move(monitor));
        }
    }
    std::error_code error;
    const fs::path absolute = fs::weakly_canonical(source, error);
    SimulationState::shared().use(error ? source.string() : absolute.string(), std::move(monitors));
    platform::setDisplayRegistry(std::make_shared<platform::SimulatedDisplayRegistry>(std::move(screens)));
    return true;
}

}  // namespace lumora::sdk
