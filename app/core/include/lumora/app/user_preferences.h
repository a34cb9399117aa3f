#pragma once

#include <functional>

#include "lumora/contract/observable.h"
#include "lumora/platform/user_defaults.h"

namespace lumora::app {

// The brightness-keys preference, kept in the user defaults so that it survives a restart. Every
// write notifies the observers, so all views bound to it redraw. Main thread only.
class UserPreferences {
public:
    static constexpr const char* kMediaKeyBrightnessControlKey = "isMediaKeyBrightnessControlEnabled";

    explicit UserPreferences(platform::UserDefaults& defaults) : defaults_(defaults) {}

    // True when the key is absent.
    bool isMediaKeyBrightnessControlEnabled() const {
        return defaults_.boolValue(kMediaKeyBrightnessControlKey).value_or(true);
    }
    void setIsMediaKeyBrightnessControlEnabled(bool enabled) {
        defaults_.setBool(kMediaKeyBrightnessControlKey, enabled);
        changed_.emit();
    }

    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return changed_.connect(std::move(onChange));
    }

private:
    platform::UserDefaults& defaults_;
    sdk::Signal<> changed_;
};

}  // namespace lumora::app
