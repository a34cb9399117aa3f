#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lumora/contract/observable.h"
#include "lumora/platform/dispatch.h"
#include "model/glasses_settings.h"
#include "model/range_value.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

// The steps of the IPD adjustment, in order; the first and the last only with the tutorial.
enum class IpdStep { intro, adjustment, finished };

// The adjustment canvas's scale in an area `width` wide: width / 1920, kept within 0.5 and 1.5.
double ipdCanvasScale(double width);

// The IPD adjustment view's controller: the timed introduction, the working value with its arrows
// and slider, and the messages to the host application. The introduction's one-second ticks are
// delayed tasks of the queue given, so tests advance a manual clock. Main queue only.
class IpdAdjustment {
public:
    static constexpr SliderRange kRange{20.0, 100.0, 0.1};
    static constexpr double kStartValue = 63.5;
    static constexpr int kIntroTicks = 20;
    // Below this count the introduction shows its second text.
    static constexpr int kSecondTextBelow = 9;

    // `onClose` ends the adjustment (the window's close, which tells the host application); without
    // one, leaving the view tells the host application itself.
    IpdAdjustment(GlassesSettings& settings, VeyraIPC& channel,
                  std::shared_ptr<platform::DispatchQueue> timerQueue, bool showTutorial,
                  std::function<void()> onClose);
    ~IpdAdjustment();
    IpdAdjustment(const IpdAdjustment&) = delete;
    IpdAdjustment& operator=(const IpdAdjustment&) = delete;

    // Each time the view comes on screen, in an area `width` wide.
    void appeared(double width);
    void disappeared();
    void widthChanged(double width) { scale_ = ipdCanvasScale(width); }

    IpdStep step() const { return step_; }
    int timerCount() const { return timerCount_; }
    bool timerRunning() const { return timerToken_ != nullptr; }
    double scaleFactor() const { return scale_; }
    double value() const { return value_; }
    const std::string& introText() const;
    static const std::string& finishedText();

    // A value the slider chose.
    void setValue(double value);
    void decrease() { setValue(stepFrom(value_, -1, kRange)); }
    void increase() { setValue(stepFrom(value_, +1, kRange)); }
    // "Confirm": on to the closing screen with the tutorial, else the end of the adjustment.
    void confirm();
    // "Go to Tutorial" on the closing screen.
    void goToTutorial() { leave(); }

    // After each change of what the view shows (step, count, value).
    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return changed_.connect(std::move(onChange));
    }

private:
    void startTimer();
    void postTick();
    void tick();
    void stopTimer() { timerToken_.reset(); }
    void leave();

    GlassesSettings& settings_;
    VeyraIPC& channel_;
    std::shared_ptr<platform::DispatchQueue> timerQueue_;
    const bool showTutorial_;
    std::function<void()> onClose_;
    double value_ = kStartValue;
    IpdStep step_ = IpdStep::adjustment;
    int timerCount_ = 0;
    bool enteredAdjustMode_ = false;
    double scale_ = 1.0;
    // The running introduction timer: its ticks run only while this is the token they were given.
    std::shared_ptr<int> timerToken_;
    sdk::Signal<> changed_;
};

}  // namespace lumora::veyra
