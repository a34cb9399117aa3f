/*
 * Drives the IPD adjustment: a timed introduction, the adjustment itself and, with the tutorial, a
 * closing step. appeared() switches the host application to adjustment mode, picks the first step
 * and loads the stored value; the timer then counts the introduction down to the adjustment step.
 * Slider and arrows both go through setValue(), which posts and stores a value only on the
 * adjustment step. Timer callbacks and calls from the view share the same unguarded fields, so
 * both belong on one queue. Observers are told through changed_ after the fields have been
 * updated.
 */
#include "model/ipd_adjustment.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model/wire_format.h"

namespace lumora::veyra {
namespace {

constexpr auto kTickInterval = std::chrono::seconds(1);

}  // namespace

// A NaN would pass through std::clamp unchanged, so widths that are not finite give the neutral
// scale 1. A width of 1200 gives 0.625; 3840 gives 2, cut to 1.5.
double ipdCanvasScale(double width) {
    if (!std::isfinite(width)) {
        return 1.0;
    }
    return std::clamp(width / 1920.0, 0.5, 1.5);
}

IpdAdjustment::IpdAdjustment(GlassesSettings& settings, VeyraIPC& channel,
                             std::shared_ptr<platform::DispatchQueue> timerQueue, bool showTutorial,
                             std::function<void()> onClose)
    : settings_(settings),
      channel_(channel),
      timerQueue_(platform::queueOrMain(std::move(timerQueue))),
      showTutorial_(showTutorial),
      onClose_(std::move(onClose)) {}

IpdAdjustment::~IpdAdjustment() = default;

const std::string& IpdAdjustment::introText() const {
    static const std::string first =
        "Before you start adjusting the IPD (Interpupillary Distance), please first:\n"
        "1. Find a comfortable seat and maintain a natural sitting posture.\n"
        "2. Take a deep breath to relax your body.\n"
        "3. Blink your eyes to relieve eye strain.";
    static const std::string second =
        "Next, please focus your vision on the central image. Click the left and right arrows to adjust "
        "the IPD value until the image: \n"
        "\u2022 Has no ghosting or blurring. \n"
        "\u2022 Has sharp and distinct edges. \n"
        "\u2022 Does not cause eye fatigue.";
    // Counting down from 20, the first text stays for the counts 20 to 9, about twelve seconds,
    // and the second for 8 to 1.
    return timerCount_ >= kSecondTextBelow ? first : second;
}

const std::string& IpdAdjustment::finishedText() {
    static const std::string text = "Well Done!\nNow, begin your journey with KAVO Veyra K7";
    return text;
}

void IpdAdjustment::appeared(double width) {
    // The host application takes values only in adjustment mode: the mode goes out first.
    if (!enteredAdjustMode_) {
        std::cout << "IPDAdjustMode = 1" << std::endl;
        channel_.post("IPDAdjustMode", "1");
        enteredAdjustMode_ = true;
    }
    if (showTutorial_) {
        step_ = IpdStep::intro;
        timerCount_ = kIntroTicks;
        startTimer();
    } else {
        step_ = IpdStep::adjustment;
    }
    // Sent only when the view opens on the adjustment step; the introduction shows no value.
    setValue(settings_.doubleWithin(GlassesKey::ipdValue, kRange));
    scale_ = ipdCanvasScale(width);
    changed_.emit();
}

void IpdAdjustment::disappeared() { stopTimer(); }

void IpdAdjustment::startTimer() {
    // A fresh token: the ticks of any earlier timer find theirs gone and do nothing.
    timerToken_ = std::make_shared<int>(0);
    postTick();
}

void IpdAdjustment::postTick() {
    // The callback may outlive this object. It holds the token only weakly, and once the object or
    // its timer is gone lock() gives null, so the test stops before any member is read through
    // `this`. Comparing with timerToken_ also rejects a tick left over from a timer that has since
    // been restarted.
    timerQueue_->postAfter(kTickInterval, [this, token = std::weak_ptr<int>(timerToken_)] {
        const auto held = token.lock();
        if (held && held == timerToken_) {
            tick();
        }
    });
}

void IpdAdjustment::tick() {
    if (timerCount_ >= 1) {
        --timerCount_;
    }
    // Each tick books the next one, so not calling postTick() here is what ends the chain;
    // stopTimer() also makes timerRunning() false before observers are told.
    if (timerCount_ == 0) {
        stopTimer();
        step_ = IpdStep::adjustment;
    } else {
        postTick();
    }
    changed_.emit();
}

void IpdAdjustment::setValue(double value) {
    // An unchanged value sends nothing and wakes no observer, so an observer that writes the same
    // value back cannot start a loop.
    if (value == value_) {
        return;
    }
    value_ = value;
    if (step_ == IpdStep::adjustment) {
        const std::string text = wireDecimal(value_);
        std::cout << "SetIPD to: " << text << std::endl;
        channel_.post("SetIPD", text);
        settings_.setDouble(GlassesKey::ipdValue, value_);
    }
    changed_.emit();
}

void IpdAdjustment::confirm() {
    if (showTutorial_) {
        step_ = IpdStep::finished;
        changed_.emit();
        return;
    }
    leave();
}

// Reached from confirm() without the tutorial and from the closing screen's button with it. Just
// one of the two ways runs, so mode 0 is not posted here when onClose_ exists.
void IpdAdjustment::leave() {
    // The owner of onClose (the window) ends the adjustment mode once, however it closes.
    if (onClose_) {
        onClose_();
    } else {
        channel_.post("IPDAdjustMode", "0");
    }
}

}  // namespace lumora::veyra
