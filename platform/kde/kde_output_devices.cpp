/*
 * Reads KWin's outputs over a Wayland connection, moves them on request and gives each a display
 * number. connect() binds the compositor's globals and takes in the outputs' first state. After
 * that the listeners change State only while a call dispatches events, so screens(), primary() and
 * place() each begin with a round trip under State's mutex and answer from what it brought. The
 * numbering functions turn those screens into display numbers, from a matching DRM connector or
 * else from the output's name. Without LUMORA_KDE_OUTPUT_PROTOCOLS connect() only fails with a
 * reason.
 */
#include "lumora/platform/kde/kde_output_devices.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "lumora/platform/crypto.h"
#include "lumora/platform/linux/drm_display_registry.h"

#if LUMORA_KDE_OUTPUT_PROTOCOLS
#include <wayland-client.h>

#include <cstring>
#include <list>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "kde-output-order-v1-client-protocol.h"
#include "kde-primary-output-v1-client-protocol.h"
#endif

namespace lumora::platform {

// Works in two passes: every screen first gets a number derived from its name, then a matched
// connector's number replaces it. The result therefore has an entry for each screen name even when
// `connectors` is empty, and callers rely on that when they look names up with at().
std::map<std::string, std::uint32_t> kdeOutputNumbers(
    const std::vector<ArrangedScreen>& screens,
    const std::vector<std::pair<ConnectorIdentity, std::uint32_t>>& connectors) {
    std::map<std::string, std::uint32_t> numbers;
    for (const auto& screen : screens)
        numbers[screen.name] = DrmDisplayRegistry::derivedDisplayNumber(screen.name);
    // Built in the order of `connectors`, so that an index into `match` below is also an index
    // into `connectors`.
    std::vector<ConnectorIdentity> identities;
    for (const auto& [identity, number] : connectors) identities.push_back(identity);
    const auto match = matchConnectorsToScreens(identities, screens);
    // match[i] holds the index of the screen that connector i drives, or nothing. If connector 1
    // carries number 7 and match[1] is 0, the name of screens[0] is renumbered to 7; a screen no
    // connector matches keeps its derived number.
    for (std::size_t i = 0; i < match.size(); ++i) {
        if (match[i]) numbers[screens[*match[i]].name] = connectors[i].second;
    }
    return numbers;
}

HostLayout kdeHostLayout(const std::vector<ArrangedScreen>& screens,
                         const std::optional<std::string>& primary) {
    const auto numbers = kdeOutputNumbers(screens);
    std::vector<DesktopDisplay> displays;
    for (const auto& screen : screens) {
        // With no `primary` the comparison is false for each screen, so none is marked as the
        // primary one.
        displays.push_back({numbers.at(screen.name), screen.bounds, screen.name, primary == screen.name});
    }
    return hostLayoutOf(std::move(displays));
}

// Takes the connectors from the process's display registry when that is the DRM one. With another
// registry, or none, the cast gives null, the connector list is empty and each number is derived
// from the screen's name.
std::map<std::string, std::uint32_t> kdeOutputNumbers(const std::vector<ArrangedScreen>& screens) {
    const auto drm = std::dynamic_pointer_cast<DrmDisplayRegistry>(displayRegistry());
    return kdeOutputNumbers(screens, drm ? drm->connectedConnectors()
                                         : std::vector<std::pair<ConnectorIdentity, std::uint32_t>>{});
}

// A change that supports no mirroring: it sends nothing to KWin and only remembers whether
// setMirror() was called, even with no second display, in which case complete() reports failure. A
// change without such a call completes successfully.
class KdeDisplayConfiguration::KdeChange final : public DisplayConfiguration::Change {
public:
    void setMirror(std::uint32_t, std::optional<std::uint32_t>) override { mirrors_ = true; }
    bool complete(bool) override { return !mirrors_; }
    void cancel() override {}

private:
    bool mirrors_ = false;
};

KdeDisplayConfiguration::KdeDisplayConfiguration(std::unique_ptr<KdeOutputDevices> outputs)
    : outputs_(std::move(outputs)) {}

KdeDisplayConfiguration::~KdeDisplayConfiguration() = default;

std::unique_ptr<DisplayConfiguration::Change> KdeDisplayConfiguration::begin() {
    return std::make_unique<KdeChange>();
}

// Numbers the enabled outputs in the order screens() lists them and stops at `maxCount`, so a
// limit of 0 gives an empty list. Nothing is returned only when the connection failed, which keeps
// that apart from having no active output.
std::optional<std::vector<std::uint32_t>> KdeDisplayConfiguration::activeDisplays(
    std::size_t maxCount) const {
    const auto screens = outputs_->screens();
    if (!screens) return std::nullopt;
    const auto numbers = kdeOutputNumbers(*screens);
    std::vector<std::uint32_t> displays;
    for (const auto& screen : *screens) {
        if (displays.size() == maxCount) break;
        displays.push_back(numbers.at(screen.name));
    }
    return displays;
}

#if LUMORA_KDE_OUTPUT_PROTOCOLS

namespace {

// A mode's size is in pixels before rotation and scale; screens() applies both.
struct Mode {
    kde_output_device_mode_v2* proxy = nullptr;
    int width = 0;
    int height = 0;
};

// One output as its events told it; what a "done" closes is the output's state until the next one.
struct Device {
    kde_output_device_v2* proxy = nullptr;
    std::uint32_t global = 0;
    std::string name;
    int x = 0, y = 0;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    double scale = 1;
    bool enabled = true;
    std::vector<std::uint8_t> edid;
    // A list, because newMode() hands each element's address to its listener and `current` points
    // into it; a vector would move the elements as it grew.
    std::list<Mode> modes;
    // Null until a current mode is named that newMode() has already recorded; screens() leaves the
    // output out until then.
    Mode* current = nullptr;
    // Set by the first "done" and not cleared afterwards, so it tells only that the output has
    // described itself in full at least once.
    bool done = false;
};

}  // namespace

// Everything the listeners write to. They hold the address of this object and of its devices, so
// it lives behind a unique_ptr and the devices in a list: neither moves when ownership passes from
// connect() to KdeOutputDevices.
struct KdeOutputDevices::State {
    // Held by screens(), primary() and place() for their whole length, since dispatching events
    // rewrites the fields they read. connect() needs no lock, as nobody else has the object yet.
    std::mutex mutex;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    kde_output_management_v2* management = nullptr;
    std::list<Device> devices;
    // KWin's first output in its order is its primary; an older KWin names only the primary.
    kde_output_order_v1* order = nullptr;
    // Names gathered since the last "done" of the order; orderDone() moves them to orderNames, so
    // that primary() does not read a half-sent order.
    std::vector<std::string> orderComing;
    std::vector<std::string> orderNames;
    kde_primary_output_v1* primaryOutput = nullptr;
    std::string primaryName;

    // The proxies belong to the connection, so they are destroyed before the display is
    // disconnected. A connect() that gives up halfway ends here too, hence the null checks.
    ~State() {
        for (auto& device : devices) release(device);
        if (order) kde_output_order_v1_destroy(order);
        if (primaryOutput) kde_primary_output_v1_destroy(primaryOutput);
        if (management) kde_output_management_v2_destroy(management);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }
    // Destroys the modes' proxies, then the output's own, after which no event can reach the
    // Device through its listener address. It must run before the Device is erased.
    static void release(Device& device) {
        for (auto& mode : device.modes) kde_output_device_mode_v2_destroy(mode.proxy);
        device.modes.clear();
        if (device.proxy) kde_output_device_v2_destroy(device.proxy);
        device.proxy = nullptr;
    }
    // Sends what is queued, waits until the server has handled it and runs the listeners for the
    // events that arrive, on the calling thread. False means the connection is lost.
    bool roundTrip() { return wl_display_roundtrip(display) >= 0; }
};

namespace {

using State = KdeOutputDevices::State;

Device& deviceOf(void* data) { return *static_cast<Device*>(data); }

void modeSize(void* data, kde_output_device_mode_v2*, int width, int height) {
    auto& mode = *static_cast<Mode*>(data);
    mode.width = width;
    mode.height = height;
}
void modeRefresh(void*, kde_output_device_mode_v2*, int) {}
void modePreferred(void*, kde_output_device_mode_v2*) {}
void modeRemoved(void*, kde_output_device_mode_v2*) {}
// The entries stand in the order of the protocol's events. Unused events still need a function,
// since libwayland aborts when an event meets a null entry.
const kde_output_device_mode_v2_listener kModeListener = {modeSize, modeRefresh, modePreferred, modeRemoved};

void geometry(void* data, kde_output_device_v2*, int x, int y, int, int, int, const char*, const char*,
              int transform) {
    auto& device = deviceOf(data);
    device.x = x;
    device.y = y;
    device.transform = transform;
}
// KWin names the mode by its proxy, which is looked up among those newMode() recorded; an unknown
// one leaves `current` as it was.
void currentMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* mode) {
    auto& device = deviceOf(data);
    for (auto& known : device.modes) {
        if (known.proxy == mode) device.current = &known;
    }
}
// The listener is attached within the handler that receives the new proxy, before the mode's own
// events are dispatched, so its size is not missed.
void newMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy) {
    auto& device = deviceOf(data);
    auto& mode = device.modes.emplace_back();
    mode.proxy = proxy;
    kde_output_device_mode_v2_add_listener(proxy, &kModeListener, &mode);
}
void done(void* data, kde_output_device_v2*) { deviceOf(data).done = true; }
// The factor is 24.8 fixed point: a raw 384 is 384 / 256 = 1.5. Zero or a negative value becomes
// 1, because screens() divides by the scale.
void scale(void* data, kde_output_device_v2*, wl_fixed_t factor) {
    const double value = wl_fixed_to_double(factor);
    deviceOf(data).scale = value > 0 ? value : 1;
}
// The EDID arrives as base64 text; text that does not decode leaves the output with an empty EDID
// rather than the previous one.
void edid(void* data, kde_output_device_v2*, const char* raw) {
    const auto bytes = base64Decode(raw ? raw : "");
    deviceOf(data).edid =
        bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}
void enabled(void* data, kde_output_device_v2*, int on) { deviceOf(data).enabled = on != 0; }
void uuid(void*, kde_output_device_v2*, const char*) {}
void serialNumber(void*, kde_output_device_v2*, const char*) {}
void eisaId(void*, kde_output_device_v2*, const char*) {}
void capabilities(void*, kde_output_device_v2*, std::uint32_t) {}
void overscan(void*, kde_output_device_v2*, std::uint32_t) {}
void vrrPolicy(void*, kde_output_device_v2*, std::uint32_t) {}
void rgbRange(void*, kde_output_device_v2*, std::uint32_t) {}
void name(void* data, kde_output_device_v2*, const char* text) { deviceOf(data).name = text ? text : ""; }
const kde_output_device_v2_listener kDeviceListener = {
    geometry,     currentMode, newMode,      done,     scale,     edid,     enabled, uuid,
    serialNumber, eisaId,      capabilities, overscan, vrrPolicy, rgbRange, name};

void orderOutput(void* data, kde_output_order_v1*, const char* name) {
    static_cast<State*>(data)->orderComing.push_back(name ? name : "");
}
// Publishes the gathered names in one step and leaves orderComing empty, so the next order starts
// afresh instead of being appended to this one.
void orderDone(void* data, kde_output_order_v1*) {
    auto& state = *static_cast<State*>(data);
    state.orderNames = std::exchange(state.orderComing, {});
}
const kde_output_order_v1_listener kOrderListener = {orderOutput, orderDone};
void primaryOutputNamed(void* data, kde_primary_output_v1*, const char* name) {
    static_cast<State*>(data)->primaryName = name ? name : "";
}
const kde_primary_output_v1_listener kPrimaryListener = {primaryOutputNamed};

// Runs during a round trip, for each global the compositor has and for those added later, such as
// a newly connected output. Binding only queues requests; a new output's description arrives with
// later events, which is why connect() makes a second round trip.
void announced(void* data, wl_registry* registry, std::uint32_t global, const char* interface,
               std::uint32_t version) {
    auto& state = *static_cast<State*>(data);
    if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 && version >= 2) {
        // Version 2 names the output; an older KWin's outputs would have only their make and model.
        auto& device = state.devices.emplace_back();
        // Kept because a withdrawal names only this number; withdrawn() finds the device by it.
        device.global = global;
        device.proxy = static_cast<kde_output_device_v2*>(
            wl_registry_bind(registry, global, &kde_output_device_v2_interface, 2));
        // Bound at version 2, the output sends no event newer than that, so kDeviceListener needs
        // entries only up to `name`.
        kde_output_device_v2_add_listener(device.proxy, &kDeviceListener, &device);
    } else if (std::strcmp(interface, kde_output_order_v1_interface.name) == 0 && !state.order) {
        state.order = static_cast<kde_output_order_v1*>(
            wl_registry_bind(registry, global, &kde_output_order_v1_interface, 1));
        kde_output_order_v1_add_listener(state.order, &kOrderListener, &state);
    } else if (std::strcmp(interface, kde_primary_output_v1_interface.name) == 0 && !state.primaryOutput) {
        state.primaryOutput = static_cast<kde_primary_output_v1*>(
            wl_registry_bind(registry, global, &kde_primary_output_v1_interface, 1));
        kde_primary_output_v1_add_listener(state.primaryOutput, &kPrimaryListener, &state);
    } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0 && !state.management) {
        state.management = static_cast<kde_output_management_v2*>(
            wl_registry_bind(registry, global, &kde_output_management_v2_interface, 1));
    }
}
// Only outputs are looked up; the withdrawal of another global matches no device and changes
// nothing.
void withdrawn(void* data, wl_registry*, std::uint32_t global) {
    auto& state = *static_cast<State*>(data);
    for (auto it = state.devices.begin(); it != state.devices.end(); ++it) {
        if (it->global != global) continue;
        State::release(*it);
        state.devices.erase(it);
        return;
    }
}
const wl_registry_listener kRegistryListener = {announced, withdrawn};

// The compositor's answer to one configuration; place() waits until either flag is set.
struct Outcome {
    bool applied = false;
    bool failed = false;
};
void configurationApplied(void* data, kde_output_configuration_v2*) {
    static_cast<Outcome*>(data)->applied = true;
}
void configurationFailed(void* data, kde_output_configuration_v2*) {
    static_cast<Outcome*>(data)->failed = true;
}
const kde_output_configuration_v2_listener kConfigurationListener = {configurationApplied,
                                                                     configurationFailed};

// Degrees of a Wayland transform. A flipped transform gives the same angle as its unflipped one,
// so the mirroring is dropped; normal, plain flipped and unknown values give 0.
int rotationOf(int transform) {
    switch (transform) {
        case WL_OUTPUT_TRANSFORM_90:
        case WL_OUTPUT_TRANSFORM_FLIPPED_90:
            return 90;
        case WL_OUTPUT_TRANSFORM_180:
        case WL_OUTPUT_TRANSFORM_FLIPPED_180:
            return 180;
        case WL_OUTPUT_TRANSFORM_270:
        case WL_OUTPUT_TRANSFORM_FLIPPED_270:
            return 270;
        default:
            return 0;
    }
}

}  // namespace

std::unique_ptr<KdeOutputDevices> KdeOutputDevices::connect(const std::string& socket, std::string* why) {
    auto state = std::make_unique<State>();
    state->display = wl_display_connect(socket.empty() ? nullptr : socket.c_str());
    if (!state->display) {
        if (why) *why = "no Wayland compositor answers" + (socket.empty() ? std::string() : " on " + socket);
        return nullptr;
    }
    state->registry = wl_display_get_registry(state->display);
    wl_registry_add_listener(state->registry, &kRegistryListener, state.get());
    // The globals, then each output's first state.
    if (!state->roundTrip() || !state->roundTrip()) {
        if (why) *why = "the Wayland compositor ended the connection";
        return nullptr;
    }
    // Both are required: outputs to list and the management object to move them. The order and
    // primary globals are optional, and without them primary() has nothing to name.
    if (state->devices.empty() || !state->management) {
        if (why) *why = "the compositor offers no KDE output devices and output management (it is not KWin)";
        return nullptr;
    }
    return std::unique_ptr<KdeOutputDevices>(new KdeOutputDevices(std::move(state)));
}

KdeOutputDevices::KdeOutputDevices(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete, as unique_ptr needs the full type to delete it.
KdeOutputDevices::~KdeOutputDevices() = default;

// Lists the outputs that are enabled, have a known current mode and have finished their first
// description; the others are skipped. Nothing is returned only when the connection is lost.
std::optional<std::vector<ArrangedScreen>> KdeOutputDevices::screens() {
    std::lock_guard lock(state_->mutex);
    if (!state_->roundTrip()) return std::nullopt;
    std::vector<ArrangedScreen> screens;
    for (const auto& device : state_->devices) {
        if (!device.enabled || !device.current || !device.done) continue;
        const int degrees = rotationOf(device.transform);
        double width = device.current->width, height = device.current->height;
        // A quarter turn swaps the sides before scaling. A 3840 x 2160 mode turned by 90 degrees
        // at scale 1.5 becomes 2160 x 3840, then 1440 x 2560 in the bounds.
        if (degrees == 90 || degrees == 270) std::swap(width, height);
        ArrangedScreen screen;
        screen.name = device.name;
        screen.outputNames = {device.name};
        screen.edid = device.edid;
        // The position is used as KWin sent it and only the size is divided by the scale. Rounding
        // keeps the size whole: 1366 at scale 1.25 is 1092.8 and becomes 1093.
        screen.bounds = {double(device.x), double(device.y), std::round(width / device.scale),
                         std::round(height / device.scale)};
        screen.rotationDegrees = degrees;
        screens.push_back(std::move(screen));
    }
    return screens;
}

// The first name of the output order wins over the name from the older primary protocol; with
// neither there is no answer, the same as for a lost connection.
std::optional<std::string> KdeOutputDevices::primary() {
    std::lock_guard lock(state_->mutex);
    if (!state_->roundTrip()) return std::nullopt;
    if (!state_->orderNames.empty()) return state_->orderNames.front();
    if (!state_->primaryName.empty()) return state_->primaryName;
    return std::nullopt;
}

// Moves the named outputs in a single configuration, so KWin accepts or refuses the positions
// together. Returns an empty string on success and the reason otherwise. It blocks, with the mutex
// held, until KWin answers.
std::string KdeOutputDevices::place(const std::map<std::string, std::pair<int, int>>& origins) {
    std::lock_guard lock(state_->mutex);
    if (!state_->roundTrip()) return "KWin ended the connection";
    auto* configuration = kde_output_management_v2_create_configuration(state_->management);
    Outcome outcome;
    kde_output_configuration_v2_add_listener(configuration, &kConfigurationListener, &outcome);
    for (const auto& [name, origin] : origins) {
        Device* found = nullptr;
        for (auto& device : state_->devices) {
            if (device.name == name) found = &device;
        }
        // Nothing has been applied at this point, so dropping the configuration leaves the outputs
        // where they were, including those already given a position in this loop.
        if (!found) {
            kde_output_configuration_v2_destroy(configuration);
            return "KWin has no output " + name;
        }
        kde_output_configuration_v2_position(configuration, found->proxy, origin.first, origin.second);
    }
    kde_output_configuration_v2_apply(configuration);
    // The answer comes as an event, so events are dispatched until one of the two listeners sets
    // its flag; events for outputs that arrive meanwhile are handled as well.
    while (!outcome.applied && !outcome.failed) {
        if (wl_display_dispatch(state_->display) < 0) return "KWin ended the connection";
    }
    // The listener holds the address of the local `outcome`, so the proxy goes before the next
    // round trip and before this function returns.
    kde_output_configuration_v2_destroy(configuration);
    // The outputs' new places follow the answer; a round trip takes them in.
    if (!state_->roundTrip()) return "KWin ended the connection";
    return outcome.applied ? std::string() : "KWin refused the configuration";
}

#else

// Empty, but still needed as a complete type for the unique_ptr<State> member.
struct KdeOutputDevices::State {};

// Fails in each case, so a caller takes the same path as when no KWin answers and can show the
// reason. The remaining definitions keep the class linking and report nothing or an error.
std::unique_ptr<KdeOutputDevices> KdeOutputDevices::connect(const std::string&, std::string* why) {
    if (why)
        *why = "this build has no client of KDE's output protocols (plasma-wayland-protocols was missing)";
    return nullptr;
}
KdeOutputDevices::KdeOutputDevices(std::unique_ptr<State> state) : state_(std::move(state)) {}
KdeOutputDevices::~KdeOutputDevices() = default;
std::optional<std::vector<ArrangedScreen>> KdeOutputDevices::screens() { return std::nullopt; }
std::optional<std::string> KdeOutputDevices::primary() { return std::nullopt; }
std::string KdeOutputDevices::place(const std::map<std::string, std::pair<int, int>>&) {
    return "this build has no client of KDE's output protocols";
}

#endif

}  // namespace lumora::platform
