/*
 * Plays pointer motion, the left button and the Meta key into KWin over a Wayland connection of
 * its own. Opening connects, collects the registry's announcements in one round trip, binds the
 * fake-input global, authenticates and makes a second round trip before an object is handed out.
 * Each input call then sends one request and waits for KWin's answer, so calls take effect in the
 * order made.
 */
#include "kwin_fake_input.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstring>

#include "fake-input-client-protocol.h"

namespace lumora::testing {

struct KWinFakeInput::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    org_kde_kwin_fake_input* input = nullptr;
    std::uint32_t version = 0;

    // The proxies go before the connection they belong to; the null checks let a half-finished
    // open clean up too.
    ~State() {
        if (input) org_kde_kwin_fake_input_destroy(input);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }
};

namespace {

void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* state = static_cast<KWinFakeInput::State*>(data);
    // Only the first matching global is bound; a second one would leak the first proxy.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || state->input) return;
    // Absolute motion since version 3, keys since 4.
    if (version < 4) return;
    state->version = version;
    state->input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

// libwayland calls this slot when a global goes, so it must be filled even with nothing to do.
void withdrawn(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistry = {announced, withdrawn};

}  // namespace

std::unique_ptr<KWinFakeInput> KWinFakeInput::open(const std::string& socket, std::string* why) {
    auto state = std::make_unique<State>();
    state->display = wl_display_connect(socket.c_str());
    if (!state->display) {
        if (why) *why = "no compositor answers on " + socket;
        return nullptr;
    }
    state->registry = wl_display_get_registry(state->display);
    // The listener keeps this raw pointer; moving the unique_ptr later leaves the State at the
    // same address.
    wl_registry_add_listener(state->registry, &kRegistry, state.get());
    // The announcements arrive during this round trip, so input is still null here if no usable
    // global was offered.
    if (wl_display_roundtrip(state->display) < 0 || !state->input) {
        if (why) *why = "KWin does not offer org_kde_kwin_fake_input (version 4 or later) to this program";
        return nullptr;
    }
    org_kde_kwin_fake_input_authenticate(state->input, "Lumora Center tests", "plays a user's drags");
    auto input = std::unique_ptr<KWinFakeInput>(new KWinFakeInput(std::move(state)));
    if (!input->roundTrip()) {
        if (why) *why = "KWin ended the connection";
        return nullptr;
    }
    return input;
}

KWinFakeInput::KWinFakeInput(std::unique_ptr<State> state) : state_(std::move(state)) {}

KWinFakeInput::~KWinFakeInput() = default;

bool KWinFakeInput::roundTrip() { return wl_display_roundtrip(state_->display) >= 0; }

bool KWinFakeInput::moveTo(double x, double y) {
    // Wayland's fixed-point numbers count 1/256 steps: 300.5 is sent as 76928.
    org_kde_kwin_fake_input_pointer_motion_absolute(state_->input, wl_fixed_from_double(x), wl_fixed_from_double(y));
    return roundTrip();
}

bool KWinFakeInput::button(bool pressed) {
    org_kde_kwin_fake_input_button(state_->input, BTN_LEFT, pressed ? 1 : 0);
    return roundTrip();
}

}  // namespace lumora::testing

namespace lumora::testing {

bool KWinFakeInput::metaKey(bool pressed) {
    org_kde_kwin_fake_input_keyboard_key(state_->input, KEY_LEFTMETA, pressed ? 1 : 0);
    return roundTrip();
}

}  // namespace lumora::testing
