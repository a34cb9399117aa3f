/*
 * Collects system log entries in memory, under a mutex, so that they can be read back in the order
 * written.
 */
#include <algorithm>

#include "lumora/platform/system_log.h"

namespace lumora::platform {

void MemorySystemLog::write(SystemLogType type, const std::string& category, const std::string& message) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{type, category, message});
}

std::vector<MemorySystemLog::Entry> MemorySystemLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool MemorySystemLog::contains(const std::string& message) const {
    std::lock_guard lock(mutex_);
    // Compares the whole message, so a part of a logged text does not match.
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.message == message; });
}

}  // namespace lumora::platform
