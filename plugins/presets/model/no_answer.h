#pragma once

#include "lumora/contract/observable.h"
#include "model/picture_settings.h"

namespace lumora::presets {

// Publishes the notice of an exchange of the page. Every outcome is published, an unchanged one too:
// the page shows the outcome of whichever exchange ended last.
inline void publishNotice(sdk::Published<MonitorNotice>& notice, MonitorNotice value) {
    if (notice.get() == value) {
        notice.touch();
    } else {
        notice.set(value);
    }
}

// The notice of a reading: whether it stopped at a code the monitor left unanswered, and whether the
// monitor had answered anything before that in the same exchange (`answeredBefore`: the write ahead of
// the reading, or the support check ahead of a load), which rules out a DDC/CI switched off.
inline MonitorNotice noticeOf(const vcpParameterValue& reading, bool answeredBefore) {
    if (!reading.unansweredCode) {
        return MonitorNotice::none;
    }
    return answeredBefore || reading.answeredAny ? MonitorNotice::stoppedAnswering
                                                 : MonitorNotice::didNotAnswer;
}

}  // namespace lumora::presets
