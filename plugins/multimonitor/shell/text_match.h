#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace lumora::multimonitor {

// True when `part` occurs anywhere in `text`, ignoring ASCII letter case (model names, screen names).
bool containsIgnoringCase(std::string_view text, std::string_view part);

// "[0, 1, 12]": a set of integers as the log lines write it.
std::string describeSet(const std::set<std::int64_t>& items);

}  // namespace lumora::multimonitor
