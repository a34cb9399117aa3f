#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>

namespace lumora::testing {

// The threads this process runs now, the test's own among them.
inline std::size_t threadsOfThisProcess() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

}  // namespace lumora::testing
