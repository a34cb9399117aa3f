#pragma once

#include "lumora/contract/observable.h"

namespace lumora::app {

// Whether the main window's busy overlay shows. Written by the main window only. Main thread only.
class ApplicationSetting {
public:
    sdk::Published<bool> isShowingBusyView{false};

    // Announces the value also when it does not change, so a repeated request is still seen.
    void setShowingBusyView(bool visible) {
        if (isShowingBusyView.get() == visible) {
            isShowingBusyView.touch();
        } else {
            isShowingBusyView.set(visible);
        }
    }
};

}  // namespace lumora::app
