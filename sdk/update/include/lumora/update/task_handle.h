#pragma once

#include <atomic>

namespace lumora::sdk {

// The handle of a running update task (an installation, its download, the periodic check). The task
// looks at it between its steps and during transfers; cancelling an ended task does nothing.
// Thread-safe.
class TaskHandle {
public:
    void cancel() noexcept { cancelled_.store(true); }
    bool isCancelled() const noexcept { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace lumora::sdk
