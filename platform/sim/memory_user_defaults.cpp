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

}  // namespace

std::optional<bool> UserDefaults::boolValue(const std::string& key) const { return typed<bool>(value(key)); }

std::optional<std::int64_t> UserDefaults::intValue(const std::string& key) const {
    return typed<std::int64_t>(value(key));
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    const auto v = value(key);
    if (auto whole = typed<std::int64_t>(v)) {
        return static_cast<double>(*whole);
    }
    return typed<double>(v);
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    return typed<std::string>(value(key));
}

std::optional<UserDefaults::Value> MemoryUserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional<Value>(it->second);
}

void MemoryUserDefaults::setValue(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    ++writes_;
}

void MemoryUserDefaults::removeValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
    ++writes_;
}

std::size_t MemoryUserDefaults::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

}  // namespace lumora::platform
