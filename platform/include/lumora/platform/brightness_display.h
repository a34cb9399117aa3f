#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumora::platform {

// The system's on-screen display of a level (brightness): a row of chiclets on one display that
// fades by itself. Any thread may call it.
class BrightnessDisplay {
public:
    virtual ~BrightnessDisplay() = default;
    virtual void showImage(int image, std::uint32_t displayId, int priority, int msecUntilFade,
                           std::uint32_t filledChiclets, std::uint32_t totalChiclets, bool locked) = 0;
};

// The process's display service; null while there is none (then levels are changed without one).
std::shared_ptr<BrightnessDisplay> sharedBrightnessDisplay();
void setSharedBrightnessDisplay(std::shared_ptr<BrightnessDisplay> display);

// Keeps what it was asked to show: the simulation, and what tests hand in. Thread-safe.
class RecordingBrightnessDisplay final : public BrightnessDisplay {
public:
    struct Shown {
        int image;
        std::uint32_t displayId;
        int priority;
        int msecUntilFade;
        std::uint32_t filled;
        std::uint32_t total;
        bool locked;
    };
    void showImage(int image, std::uint32_t displayId, int priority, int msecUntilFade,
                   std::uint32_t filledChiclets, std::uint32_t totalChiclets, bool locked) override;
    std::vector<Shown> shown() const;

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
};

}  // namespace lumora::platform
