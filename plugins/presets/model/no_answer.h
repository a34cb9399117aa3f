#pragma once

#include "lumora/contract/observable.h"

namespace lumora::presets {

// Publishes whether the monitor left the last exchange of a page unanswered. Every outcome is
// published, an unchanged one too: the page shows the outcome of whichever exchange ended last.
inline void publishNoAnswer(sdk::Published<bool>& monitorDidNotAnswer, bool didNotAnswer) {
    if (monitorDidNotAnswer.get() == didNotAnswer) {
        monitorDidNotAnswer.touch();
    } else {
        monitorDidNotAnswer.set(didNotAnswer);
    }
}

}  // namespace lumora::presets
