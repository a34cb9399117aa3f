#pragma once

#include <mutex>
#include <vector>

#include "lumora/platform/media_key_tap.h"

namespace lumora::platform {

// Key events injected by a test or a simulated mode, handed to the taps like the system would.
// Trusted by default, with the pointer at (0, 0). Main queue only, like the system's taps.
class SimulatedMediaKeyTapService final : public MediaKeyTapService {
public:
    std::shared_ptr<EventTapPort> createTap(std::uint64_t mask, Callback callback) override;
    void removeTap(const std::shared_ptr<EventTapPort>& tap) override;
    bool isProcessTrusted() const override;
    std::optional<ScreenPoint> mouseLocation() const override;

    // Hands the event to every enabled tap whose mask holds its type (the tap notices always reach
    // them), in creation order, until one swallows it. True when the event reached the system.
    bool inject(const TapEvent& event);
    // A key press or release of a media key, as the system sends it.
    bool injectMediaKey(int keyCode, bool released);

    void setRefused(bool refused);  // while set, createTap() fails
    void setTrusted(bool trusted);
    void setMouseLocation(std::optional<ScreenPoint> location);
    std::size_t tapCount() const;

private:
    class Port;
    struct Tap {
        std::shared_ptr<Port> port;
        std::uint64_t mask;
        std::shared_ptr<Callback> callback;
    };
    mutable std::mutex mutex_;
    std::vector<Tap> taps_;
    bool refused_ = false;
    bool trusted_ = true;
    std::optional<ScreenPoint> mouse_ = ScreenPoint{};
};

}  // namespace lumora::platform
