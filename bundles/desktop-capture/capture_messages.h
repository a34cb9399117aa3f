#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kavoDesktopCapture.h"

namespace lumora::capture {

// Messages gathered under a lock and handed to their callbacks once the lock is released, so that a
// host callback that calls back into the bundle never deadlocks.
class Outbox {
public:
    void add(DebugLogCallback callback, std::string text) {
        if (callback != nullptr) {
            messages_.emplace_back(callback, std::move(text));
        }
    }
    void append(Outbox other) {
        for (auto& message : other.messages_) {
            messages_.push_back(std::move(message));
        }
    }
    void deliver() {
        for (const auto& [callback, text] : std::exchange(messages_, {})) {
            callback(text.c_str());
        }
    }

private:
    std::vector<std::pair<DebugLogCallback, std::string>> messages_;
};

}  // namespace lumora::capture
