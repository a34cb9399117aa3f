#pragma once

#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace lumora::testing {

// This process's resident memory now, in bytes, from the kernel's own count.
inline std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace lumora::testing
