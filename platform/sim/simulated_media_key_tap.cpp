/*
 * Simulates system event taps: each tap pairs a port, which can be switched on and off, with an
 * event mask and a callback. An injected event visits the taps in order of creation until a
 * callback swallows it. The list and the settings are guarded by mutex_, but callbacks run on a
 * copy of the list with the mutex released.
 */
#include "lumora/platform/sim/simulated_media_key_tap.h"

#include <algorithm>
#include <atomic>

#include "lumora/platform/installed_service.h"

namespace lumora::platform {

// The flag is atomic because inject reads it after releasing the service's mutex, while the holder
// of the port may be switching it. A new tap starts enabled.
class SimulatedMediaKeyTapService::Port final : public EventTapPort {
public:
    void setEnabled(bool enabled) override { enabled_.store(enabled); }
    bool isEnabled() const override { return enabled_.load(); }

private:
    std::atomic<bool> enabled_{true};
};

std::shared_ptr<EventTapPort> SimulatedMediaKeyTapService::createTap(std::uint64_t mask, Callback callback) {
    std::lock_guard lock(mutex_);
    if (refused_ || !callback) {
        return nullptr;
    }
    auto port = std::make_shared<Port>();
    // The callback is shared, so the copies made by inject call the same object and keep it alive
    // if the tap is removed meanwhile.
    taps_.push_back({port, mask, std::make_shared<Callback>(std::move(callback))});
    return port;
}

void SimulatedMediaKeyTapService::removeTap(const std::shared_ptr<EventTapPort>& tap) {
    std::lock_guard lock(mutex_);
    std::erase_if(taps_, [&](const Tap& entry) { return entry.port == tap; });
}

bool SimulatedMediaKeyTapService::isProcessTrusted() const {
    std::lock_guard lock(mutex_);
    return trusted_;
}

std::optional<ScreenPoint> SimulatedMediaKeyTapService::mouseLocation() const {
    std::lock_guard lock(mutex_);
    return mouse_;
}

// Returns false as soon as a callback returns false, and later taps then do not see the event. A
// tap removed during delivery is still in the copied list and may be called once more.
bool SimulatedMediaKeyTapService::inject(const TapEvent& event) {
    std::vector<Tap> taps;
    {
        std::lock_guard lock(mutex_);
        taps = taps_;
    }
    const bool notice =
        event.type == media_keys::kTapDisabledByTimeout || event.type == media_keys::kTapDisabledByUserInput;
    for (const auto& tap : taps) {
        // The range check comes before the shift, which is undefined for negative counts or counts
        // of 64 and more. Type 14, for example, needs bit 14 (0x4000) in the mask.
        const bool wanted = notice || (event.type >= 0 && event.type < 64 &&
                                       (tap.mask & (std::uint64_t{1} << event.type)) != 0);
        // Callbacks run without the lock: they may ask for the pointer or trust.
        if (wanted && (notice || tap.port->isEnabled()) && !(*tap.callback)(event)) {
            return false;
        }
    }
    return true;
}

bool SimulatedMediaKeyTapService::injectMediaKey(int keyCode, bool released) {
    return inject({media_keys::kSystemDefinedEvent, media_keys::kMediaKeySubtype,
                   media_keys::dataWord(keyCode, released)});
}

void SimulatedMediaKeyTapService::setRefused(bool refused) {
    std::lock_guard lock(mutex_);
    refused_ = refused;
}

void SimulatedMediaKeyTapService::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

void SimulatedMediaKeyTapService::setMouseLocation(std::optional<ScreenPoint> location) {
    std::lock_guard lock(mutex_);
    mouse_ = location;
}

std::size_t SimulatedMediaKeyTapService::tapCount() const {
    std::lock_guard lock(mutex_);
    return taps_.size();
}

namespace {

InstalledService<MediaKeyTapService>& installedMediaKeyTapService() {
    static InstalledService<MediaKeyTapService> installed;
    return installed;
}

}  // namespace

std::shared_ptr<MediaKeyTapService> systemMediaKeyTapService() {
    static const std::shared_ptr<MediaKeyTapService> simulated =
        std::make_shared<SimulatedMediaKeyTapService>();
    return installedMediaKeyTapService().get(simulated);
}

void setSystemMediaKeyTapService(std::shared_ptr<MediaKeyTapService> service) {
    installedMediaKeyTapService().set(std::move(service));
}

}  // namespace lumora::platform
