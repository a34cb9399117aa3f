/*
 * Speaks to GNOME's display configuration over D-Bus: turns its nested replies into plain structs,
 * and a planned arrangement back into the call that applies it. The factory at the end hands out
 * the object only after one read has succeeded, so its holder starts with a service that has
 * answered. Bus errors from these calls do not reach the caller as exceptions: reading turns them
 * into an empty result, applying into a text. The service's change signal comes in separately and
 * goes to whatever callback is set at that moment.
 */
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <map>
#include <mutex>

#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "mutter_bus.h"

namespace lumora::platform {
namespace {

constexpr const char* kDisplayConfigProperties = "org.freedesktop.DBus.Properties";

using BusProperties = std::map<std::string, sdbus::Variant>;
using BusMonitorSpec = sdbus::Struct<std::string, std::string, std::string, std::string>;
using BusMode = sdbus::Struct<std::string, std::int32_t, std::int32_t, double, double, std::vector<double>, BusProperties>;
using BusMonitor = sdbus::Struct<BusMonitorSpec, std::vector<BusMode>, BusProperties>;
using BusLogicalMonitor = sdbus::Struct<std::int32_t, std::int32_t, double, std::uint32_t, bool, std::vector<BusMonitorSpec>, BusProperties>;
using BusAssignment = sdbus::Struct<std::string, std::string, BusProperties>;
using BusLogicalConfig = sdbus::Struct<std::int32_t, std::int32_t, double, std::uint32_t, bool, std::vector<BusAssignment>>;

// A key that is missing or holds another type gives the fallback, so an odd property cannot make
// get<T>() throw. T is deduced from the fallback, which must therefore have the exact bus type:
// with std::uint32_t{1}, a signed value under the key is not taken.
template <typename T>
T valueOr(const BusProperties& properties, const std::string& key, T fallback) {
    const auto found = properties.find(key);
    if (found == properties.end() || !found->second.containsValueOfType<T>()) return fallback;
    return found->second.get<T>();
}

MutterMonitorSpec specOf(const BusMonitorSpec& spec) {
    return {spec.get<0>(), spec.get<1>(), spec.get<2>(), spec.get<3>()};
}

class DbusMutterCalls final : public MutterCalls {
public:
    explicit DbusMutterCalls(std::shared_ptr<sdbus::IConnection> connection)
        : connection_(std::move(connection)),
          proxy_(
              sdbus::createProxy(*connection_, mutter::kDisplayConfigService, mutter::kDisplayConfigPath)) {
        // The mutex and the callback member exist before this body runs, so the handler may use
        // them as soon as finishRegistration() lets signals in.
        proxy_->uponSignal("MonitorsChanged").onInterface(mutter::kDisplayConfigInterface).call([this] {
            std::function<void()> changed;
            {
                // Copied under the lock but called without it, so the callback may itself set
                // another one without a deadlock.
                std::lock_guard lock(mutex_);
                changed = changed_;
            }
            if (changed) changed();
        });
        proxy_->finishRegistration();
    }

    // The handler captures this, and mutex_ and changed_ are destroyed before proxy_ because they
    // are declared after it. Unregistering first keeps a late signal from reaching them.
    ~DbusMutterCalls() override { proxy_->unregister(); }

    std::optional<MutterState> read() override {
        try {
            MutterState state;
            // The element types must mirror the reply's signature field by field. A mode, for
            // instance, is (siiddada{sv}), so get<0>() is its id and get<6>() its property map.
            std::vector<BusMonitor> monitors;
            std::vector<BusLogicalMonitor> logical;
            BusProperties properties;
            proxy_->callMethod("GetCurrentState")
                .onInterface(mutter::kDisplayConfigInterface)
                .withTimeout(mutter::kCallTimeout)
                .storeResultsTo(state.serial, monitors, logical, properties);
            for (const auto& monitor : monitors) {
                MutterMonitor entry;
                entry.spec = specOf(monitor.get<0>());
                for (const auto& mode : monitor.get<1>()) {
                    const auto& flags = mode.get<6>();
                    entry.modes.push_back({mode.get<0>(), mode.get<1>(), mode.get<2>(), mode.get<3>(), mode.get<4>(),
                                           valueOr(flags, "is-current", false), valueOr(flags, "is-preferred", false)});
                }
                entry.builtIn = valueOr(monitor.get<2>(), "is-builtin", false);
                entry.displayName = valueOr(monitor.get<2>(), "display-name", std::string{});
                state.monitors.push_back(std::move(entry));
            }
            for (const auto& entry : logical) {
                MutterLogicalMonitor logicalMonitor{entry.get<0>(), entry.get<1>(), entry.get<2>(), entry.get<3>(),
                                                    entry.get<4>(), {}};
                for (const auto& spec : entry.get<5>()) logicalMonitor.monitors.push_back(specOf(spec));
                state.logicalMonitors.push_back(std::move(logicalMonitor));
            }
            // Only 2 gives physical; 1, a missing key or a value of another type all give logical.
            state.layoutMode = valueOr(properties, "layout-mode", std::uint32_t{1}) == 2 ? MutterLayoutMode::physical
                                                                                        : MutterLayoutMode::logical;
            sdbus::Variant allowed;
            proxy_->callMethod("Get")
                .onInterface(kDisplayConfigProperties)
                .withTimeout(mutter::kCallTimeout)
                .withArguments(std::string(mutter::kDisplayConfigInterface),
                               std::string("ApplyMonitorsConfigAllowed"))
                .storeResultsTo(allowed);
            // Only a boolean false forbids applying; a value of another type counts as allowed.
            state.applyAllowed = !allowed.containsValueOfType<bool>() || allowed.get<bool>();
            return state;
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }

    // The serial must come from the read the config was planned on, since GNOME refuses one that
    // is no longer current. An empty string means success, so callers test the text rather than
    // catch an error.
    std::string apply(std::uint32_t serial, MutterMethod method, const MutterMonitorsConfig& config) override {
        std::vector<BusLogicalConfig> logical;
        for (const auto& entry : config) {
            std::vector<BusAssignment> monitors;
            for (const auto& assigned : entry.monitors) monitors.emplace_back(assigned.connector, assigned.modeId, BusProperties{});
            logical.emplace_back(entry.x, entry.y, entry.scale, entry.transform, entry.primary, std::move(monitors));
        }
        try {
            proxy_->callMethod("ApplyMonitorsConfig")
                .onInterface(mutter::kDisplayConfigInterface)
                .withTimeout(mutter::kCallTimeout)
                .withArguments(serial, static_cast<std::uint32_t>(method), logical, BusProperties{});
            return {};
        } catch (const sdbus::Error& error) {
            return mutter::reasonOf(error);
        }
    }

    void setChangeCallback(std::function<void()> changed) override {
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }

private:
    std::shared_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    std::mutex mutex_;
    std::function<void()> changed_;
};

}  // namespace

std::unique_ptr<MutterCalls> makeDbusMutterCalls(std::shared_ptr<sdbus::IConnection> connection) {
    if (!connection) return nullptr;
    try {
        auto calls = std::make_unique<DbusMutterCalls>(std::move(connection));
        if (!calls->read()) return nullptr;  // no DisplayConfig on this bus
        return calls;
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

}  // namespace lumora::platform
