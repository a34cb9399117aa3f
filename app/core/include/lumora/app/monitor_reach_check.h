#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "lumora/app/devices_view_model.h"
#include "lumora/contract/observable.h"
#include "lumora/monitor/display_detection.h"

namespace lumora::platform {
class Clock;
class DispatchQueue;
}  // namespace lumora::platform

namespace lumora::app {

// Whether a real monitor of the maker answers over DDC/CI, told from what the device finders report
// once the window shows: each monitor they list with a channel is asked once (one cycle of a
// brightness read), every one on a thread of its own, so a silent monitor costs one cycle and delays
// no other. The first answer decides for the real monitors, and what it read is handed to the page in
// the monitor's cell. When none answers, every display of the registry is told with the reason it
// cannot be driven, without asking a monitor twice. Decides once. Main queue only; the asking never
// runs on it.
class MonitorReachCheck {
public:
    struct Outcome {
        bool answered = false;                       // a monitor of the maker answered
        std::vector<sdk::DetectedDisplay> displays;  // when none did: every external display and why
    };
    using Decided = std::function<void(const Outcome&)>;
    // What tells the displays once none answered; null: sdk::detectDisplays on the process's registry.
    using Detect = std::function<std::vector<sdk::DetectedDisplay>(platform::Clock&, const sdk::KnownAnswer&)>;

    struct Parts {
        std::shared_ptr<DevicesViewModel> devices;
        std::shared_ptr<platform::DispatchQueue> mainQueue;
        platform::Clock* clock = nullptr;  // the protocol's waits; null: the system clock
        Detect detect;
    };

    // `decided` runs on the main queue, once.
    MonitorReachCheck(Parts parts, Decided decided);
    // Cuts the asking short at its next wait and joins it; no decision comes after.
    ~MonitorReachCheck();
    MonitorReachCheck(const MonitorReachCheck&) = delete;
    MonitorReachCheck& operator=(const MonitorReachCheck&) = delete;

    // Follows the finders' reports from now on: the first one starts the asking, and monitors listed
    // later are asked too until it is decided.
    void start();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::vector<sdk::Connection> connections_;
};

}  // namespace lumora::app
