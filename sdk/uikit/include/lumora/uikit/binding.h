#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "lumora/contract/observable.h"

namespace lumora::sdk {

// A two-way reference to a value that a view's owner keeps: the view reads it when it draws and writes
// it when the user acts. Made from a published field of the owner (whose observers then see every
// write), from a pair of functions, or from a constant that ignores writes. Copies refer to the same
// value. Main thread only, like the views that use it.
template <typename T>
class Binding {
public:
    // Binds to the owner's field; the field must outlive the binding.
    Binding(Published<T>& field)  // NOLINT(google-explicit-constructor): a field is the usual binding
        : get_([&field] { return field.get(); }),
          set_([&field](T value) { field.set(std::move(value)); }),
          observe_([&field](std::function<void()> onChange) {
              return field.observe([onChange = std::move(onChange)](const T&) { onChange(); });
          }) {}

    Binding(std::function<T()> get, std::function<void(T)> set,
            std::function<Connection(std::function<void()>)> observe = nullptr)
        : get_(std::move(get)), set_(std::move(set)), observe_(std::move(observe)) {}

    // A value that never changes: writes are dropped.
    static Binding constant(T value) {
        auto held = std::make_shared<const T>(std::move(value));
        return Binding([held] { return *held; }, [](T) {});
    }

    T get() const { return get_(); }
    void set(T value) const { set_(std::move(value)); }

    // Calls `onChange` after the owner's value changes; a binding of functions without an observer,
    // or a constant, never calls it.
    [[nodiscard]] Connection observe(std::function<void()> onChange) const {
        return observe_ ? observe_(std::move(onChange)) : Connection();
    }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
    std::function<Connection(std::function<void()>)> observe_;
};

}  // namespace lumora::sdk
