#pragma once

#include <string>

#include "lumora/corvane/date_context.h"
#include "lumora/corvane/event_vocabulary.h"

namespace lumora::corvane {

// The period text of the current moment: "yyyy", "yyyyMM", "yyyyMMdd" or "<year>W<week>", always in
// Western digits. The week text keeps the year of the day, not of the week it belongs to.
std::string makeDateTime(DateType dateType, const DateContext& context = {});

}  // namespace lumora::corvane
