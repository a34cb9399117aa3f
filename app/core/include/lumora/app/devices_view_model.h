#pragma once

#include <vector>

#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"

namespace lumora::app {

// The monitors the main window lists. The host appends and removes records on the main queue; the
// window observes the list. Main queue only.
class DevicesViewModel {
public:
    sdk::Published<std::vector<sdk::LumoraDevicePtr>> deviceList;
    // True once a device finder's first report is in: before it an empty list says that nobody has
    // answered yet, not that no monitor is there.
    sdk::Published<bool> hasFinderReport;
};

}  // namespace lumora::app
