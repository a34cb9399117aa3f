#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lumora/contract/observable.h"
#include "lumora/platform/dispatch.h"
#include "model/glasses_settings.h"
#include "model/range_value.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

// The viewing distance the glasses' host application answers to "GetDistance": taken only when the
// whole text is a finite number in the C locale (no spaces, no other characters) that the step grid
// can hold, then kept in the range and snapped to its step. Nothing for any other text.
std::optional<double> parseDistanceReply(const std::string& reply);

// The "Viewing Distance" card's controller: the stored distance, its arrows and slider, and the
// exchange with the host application while the card is shown. Main queue only.
class ViewingDistanceController {
public:
    static constexpr SliderRange kRange{1.5, 10.0, 0.1};

    ViewingDistanceController(GlassesSettings& settings, VeyraIPC& channel,
                              std::shared_ptr<platform::DispatchQueue> mainQueue);
    ViewingDistanceController(const ViewingDistanceController&) = delete;
    ViewingDistanceController& operator=(const ViewingDistanceController&) = delete;

    double distance() const { return shown_; }

    // A value the slider chose; already on the grid.
    void setDistance(double value);
    void decrease() { setDistance(stepFrom(shown_, -1, kRange)); }
    void increase() { setDistance(stepFrom(shown_, +1, kRange)); }

    // Each time the card comes on screen: asks the host application for its distance.
    void cardAppeared();

    // After each change of the distance shown.
    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return changed_.connect(std::move(onChange));
    }

private:
    // A change of the stored distance from any writer: shown, and sent to the host application.
    void storedDistanceChanged();

    GlassesSettings& settings_;
    VeyraIPC& channel_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    double shown_;
    sdk::Connection storeConnection_;
    sdk::Signal<> changed_;
    // Replies may come after the card is gone; they are still stored, never sent.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace lumora::veyra
