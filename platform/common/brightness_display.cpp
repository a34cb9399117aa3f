/*
 * Keeps one brightness display for the whole process behind a mutex, and implements a display that
 * records each showImage call instead of drawing it. Readers get their own shared_ptr, so a
 * display they hold outlives its replacement in the slot.
 */
#include "lumora/platform/brightness_display.h"

namespace lumora::platform {

namespace {

std::mutex& slotMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<BrightnessDisplay>& slot() {
    static std::shared_ptr<BrightnessDisplay> display;
    return display;
}

}  // namespace

// Null until a display has been set, and again after null is set.
std::shared_ptr<BrightnessDisplay> sharedBrightnessDisplay() {
    std::lock_guard lock(slotMutex());
    return slot();
}

void setSharedBrightnessDisplay(std::shared_ptr<BrightnessDisplay> display) {
    std::lock_guard lock(slotMutex());
    slot() = std::move(display);
}

void RecordingBrightnessDisplay::showImage(int image, std::uint32_t displayId, int priority,
                                           int msecUntilFade, std::uint32_t filledChiclets,
                                           std::uint32_t totalChiclets, bool locked) {
    std::lock_guard lock(mutex_);
    shown_.push_back({image, displayId, priority, msecUntilFade, filledChiclets, totalChiclets, locked});
}

// Returns a copy taken under the lock, so later showImage calls do not change what the caller
// iterates.
std::vector<RecordingBrightnessDisplay::Shown> RecordingBrightnessDisplay::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace lumora::platform
