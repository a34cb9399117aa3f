#include "lumora/uikit/dialog_models.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "lumora/platform/dispatch.h"

namespace lumora::sdk {

DialogTimeout::DialogTimeout(platform::DispatchQueue& queue, std::optional<double> timeoutSeconds,
                             std::function<void()> action)
    : queue_(queue), timeoutSeconds_(timeoutSeconds), action_(std::move(action)) {}

DialogTimeout::~DialogTimeout() { disappear(); }

void DialogTimeout::appear() {
    if (!timeoutSeconds_) {
        return;
    }
    disappear();
    auto pending = std::make_shared<bool>(true);
    pending_ = pending;
    const auto delay = std::chrono::milliseconds(
        static_cast<std::int64_t>(std::llround(std::max(0.0, *timeoutSeconds_) * 1000)));
    // The action is copied into the task so that a timer can never reach a destroyed dialog.
    auto action = action_;
    // Like the dialog's own task, the timer is scheduled from a hop onto the queue.
    queue_.post([&queue = queue_, pending, delay, action] {
        if (!*pending) {
            return;
        }
        queue.postAfter(delay, [pending, action] {
            if (*pending) {
                *pending = false;  // one shot
                if (action) {
                    action();
                }
            }
        });
    });
}

void DialogTimeout::disappear() {
    if (pending_) {
        *pending_ = false;
        pending_.reset();
    }
}

bool DialogTimeout::isScheduled() const { return pending_ && *pending_; }

void DownloadProgressModel::setProgress(double progress) {
    // NaN never equals itself, so it counts as a change each time, as any different value does.
    if (progress == progress_) {
        return;
    }
    progress_ = progress;
    progressLength_ = progress * kProgressFullLength;
}

std::string DownloadProgressModel::percentText() const {
    if (isIndeterminate()) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %%", progress_ * 100);
    return text;
}

}  // namespace lumora::sdk
