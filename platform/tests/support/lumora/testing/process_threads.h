#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace lumora::testing {

// The threads of this process that run under `name` now (the system keeps 15 characters of it). Tests
// look for the threads of the queues they made, under names of their own: a count of all the process's
// threads also sees those that other parts of the test (a local server, the resolver of the transfer
// library, an earlier test's queues that are still ending) start and end at any time.
inline std::size_t threadsNamed(std::string_view name) {
    const std::string wanted(name.substr(0, 15));
    std::size_t count = 0;
    std::error_code code;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", code)) {
        std::ifstream comm(task.path() / "comm");  // gone when its thread ended meanwhile
        std::string line;
        if (std::getline(comm, line) && line == wanted) ++count;
    }
    return count;
}

// The threads under `name` once none is left, or after `bound`. A joined thread can still be listed a
// moment: the kernel wakes its joiner before it takes the thread's entry away.
inline std::size_t threadsNamedOnceEnded(std::string_view name,
                                         std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::size_t count = threadsNamed(name);
    while (count != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadsNamed(name);
    }
    return count;
}

}  // namespace lumora::testing
