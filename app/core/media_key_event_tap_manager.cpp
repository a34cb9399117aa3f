/*
 * Turns brightness key presses caught by a system event tap into notifications naming the screen
 * under the mouse. The tap callback returns true to let an event through and false to swallow it.
 * isAdjustingBrightness stays set from one accepted press until its request is finished, and
 * presses in between are swallowed. The shared manager starts without a poster, so setPoster()
 * must supply one before requests can reach an observer.
 */
#include "lumora/app/media_key_event_tap_manager.h"

namespace lumora::app {

namespace mk = platform::media_keys;

MediaKeyEventTapManager& MediaKeyEventTapManager::shared() {
    static MediaKeyEventTapManager manager(
        platform::systemMediaKeyTapService(), [] { return platform::displayRegistry()->onlineDisplays(); },
        nullptr);
    return manager;
}

MediaKeyEventTapManager::MediaKeyEventTapManager(std::shared_ptr<platform::MediaKeyTapService> service,
                                                 ScreenList screens, Poster poster)
    : service_(std::move(service)), screens_(std::move(screens)), poster_(std::move(poster)) {}

void MediaKeyEventTapManager::setPoster(Poster poster) { poster_ = std::move(poster); }

void MediaKeyEventTapManager::startEventTap() {
    // While a tap is held, another start does nothing; removeEventTap() has to come first to get a
    // new one.
    if (eventTap_ || !service_) {
        return;
    }
    eventTap_ = service_->createTap(mk::kSystemDefinedMask, [this](const platform::TapEvent& event) {
        return mediaKeyTapCallback(event);
    });
}

bool MediaKeyEventTapManager::mediaKeyTapCallback(const platform::TapEvent& event) {
    if (event.type == mk::kTapDisabledByTimeout) {
        if (eventTap_) {
            eventTap_->setEnabled(isProcessTrusted());
        }
        return true;
    }
    if (event.type != mk::kSystemDefinedEvent || event.subtype != mk::kMediaKeySubtype) {
        return true;
    }
    if ((event.data1 & mk::kKeyReleaseBit) != 0) {
        return true;
    }
    // The key code sits in bits 16 to 31: a data1 of 0x00020A00 gives 2.
    const auto keyCode = static_cast<int>((event.data1 >> 16) & 0xFFFF);
    const char* type = keyCode == mk::kBrightnessUp     ? "up"
                       : keyCode == mk::kBrightnessDown ? "down"
                                                        : nullptr;
    if (!type) {
        return true;
    }
    const auto screen = screenUnderMouse();
    if (!screen) {
        return true;
    }
    const auto number = screenNumber(*screen);
    if (!number || screen->builtIn) {
        return true;  // the system handles its own panel
    }
    // exchange() tests and sets in one step, so two presses arriving together cannot both start a
    // request.
    if (isAdjustingBrightness.exchange(true)) {
        return false;  // a step is pending: this press is dropped
    }
    // Cleared before posting because an observer must claim the request while the poster runs; a
    // claim left from an earlier press would hide that nobody took this one.
    requestClaimed_.store(false);
    if (poster_) {
        poster_(kBrightnessNotification, {{kScreenIdKey, *number}, {kAdjustmentTypeKey, std::string(type)}});
    }
    // Nobody took the request (no observer yet): the mark must not block every later press.
    if (!requestClaimed_.load()) {
        finishBrightnessRequest();
    }
    return false;
}

void MediaKeyEventTapManager::setEventTapEnabled(bool enabled) {
    if (eventTap_) {
        eventTap_->setEnabled(enabled);
    }
}

void MediaKeyEventTapManager::removeEventTap() {
    if (eventTap_ && service_) {
        service_->removeTap(eventTap_);
    }
    eventTap_.reset();
}

bool MediaKeyEventTapManager::isProcessTrusted() const { return service_ && service_->isProcessTrusted(); }

std::optional<platform::OnlineDisplay> MediaKeyEventTapManager::screenUnderMouse() const {
    const auto mouse = service_ ? service_->mouseLocation() : std::nullopt;
    if (!mouse || !screens_) {
        return std::nullopt;
    }
    for (auto& screen : screens_()) {
        const auto& b = screen.bounds;
        // The right and bottom edges are excluded: with screens spanning 0 to 1920 and 1920 to
        // 3840, x = 1920 belongs to the second alone.
        if (mouse->x >= b.x && mouse->x < b.x + b.width && mouse->y >= b.y && mouse->y < b.y + b.height) {
            return std::move(screen);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> MediaKeyEventTapManager::screenNumber(const platform::OnlineDisplay& screen) {
    return screen.displayId;
}

}  // namespace lumora::app
