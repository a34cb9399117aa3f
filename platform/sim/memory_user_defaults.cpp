/*
 * Reads typed settings and stores them in memory. Each typed getter asks value() first and falls
 * back to the registered default, while the memory store below supplies value() and reports every
 * write through didChange(). One mutex guards the values and the write count.
 */
#include "lumora/platform/user_defaults.h"

namespace lumora::platform {

namespace {

template <typename T>
std::optional<T> typed(const std::optional<UserDefaults::Value>& value) {
    if (value && std::holds_alternative<T>(*value)) {
        return std::get<T>(*value);
    }
    return std::nullopt;
}

std::optional<double> typedDouble(const std::optional<UserDefaults::Value>& value) {
    // Whole numbers widen, so a stored integer 3 reads as 3.0. The other getters convert nothing.
    if (auto whole = typed<std::int64_t>(value)) {
        return static_cast<double>(*whole);
    }
    return typed<double>(value);
}

}  // namespace

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    // A stored value of another type is treated as absent: a string under this key leads to the
    // registered default, not to an error.
    if (auto stored = typed<bool>(value(key))) {
        return stored;
    }
    return typed<bool>(registeredDefault(key));
}

std::optional<std::int64_t> UserDefaults::intValue(const std::string& key) const {
    if (auto stored = typed<std::int64_t>(value(key))) {
        return stored;
    }
    return typed<std::int64_t>(registeredDefault(key));
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    if (auto stored = typedDouble(value(key))) {
        return stored;
    }
    return typedDouble(registeredDefault(key));
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    if (auto stored = typed<std::string>(value(key))) {
        return stored;
    }
    return typed<std::string>(registeredDefault(key));
}

std::optional<UserDefaults::Value> MemoryUserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional<Value>(it->second);
}

void MemoryUserDefaults::setValue(const std::string& key, Value value) {
    {
        std::lock_guard lock(mutex_);
        values_[key] = std::move(value);
        ++writes_;
    }
    // Called after the lock is released, so code reached from here can read the value back.
    // Writing an equal value still counts and notifies.
    didChange(key);
}

void MemoryUserDefaults::removeValue(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        // Removing a missing key is harmless but still counts as a write and notifies.
        values_.erase(key);
        ++writes_;
    }
    didChange(key);
}

std::size_t MemoryUserDefaults::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

}  // namespace lumora::platform
