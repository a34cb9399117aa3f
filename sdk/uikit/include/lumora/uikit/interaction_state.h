#pragma once

#include <optional>

namespace lumora::sdk {

// The one state a control draws in. Which flags win over which differs between controls, so each
// control names its order through one of the functions below.
enum class InteractionState { normal, hovered, pressed, selected, disabled };

struct InteractionFlags {
    bool enabled = true;
    bool pressed = false;
    bool hovered = false;
    bool selected = false;
};

// Disabled, pressed, hovered, normal: buttons without a selection (the selected flag is ignored).
constexpr InteractionState buttonState(const InteractionFlags& f) {
    if (!f.enabled) return InteractionState::disabled;
    if (f.pressed) return InteractionState::pressed;
    if (f.hovered) return InteractionState::hovered;
    return InteractionState::normal;
}

// Disabled, selected, pressed, hovered, normal: a selected control keeps its look under the pointer.
constexpr InteractionState selectedFirstState(const InteractionFlags& f) {
    if (!f.enabled) return InteractionState::disabled;
    if (f.selected) return InteractionState::selected;
    return buttonState(f);
}

// Disabled, pressed, hovered, selected, normal: the selection shows only at rest.
constexpr InteractionState selectedLastState(const InteractionFlags& f) {
    const InteractionState state = buttonState(f);
    return state == InteractionState::normal && f.selected ? InteractionState::selected : state;
}

// One value per state, as the controls' colour tables give them. A control without a selected
// value never asks for it.
template <typename T>
struct StateValues {
    T normal;
    T hovered;
    T pressed;
    T disabled;
    std::optional<T> selected = std::nullopt;

    const T& operator[](InteractionState state) const {
        switch (state) {
            case InteractionState::hovered:
                return hovered;
            case InteractionState::pressed:
                return pressed;
            case InteractionState::disabled:
                return disabled;
            case InteractionState::selected:
                return selected ? *selected : normal;
            case InteractionState::normal:
                break;
        }
        return normal;
    }
};

}  // namespace lumora::sdk
