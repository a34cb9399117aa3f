#pragma once

#include <string>
#include <vector>

namespace lumora::platform {

// The work of our queues and threads that is running now, by name: the tasks of the serial queues while
// they run, and the threads of our services for their life. A program whose parts are all gone has none
// left, so its end shows whether work outlives it.
class RunningWork {
public:
    // Counted from here until the object goes.
    explicit RunningWork(std::string name);
    ~RunningWork();
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

private:
    std::string name_;
};

// The names of the work counted now, sorted, a name once for each.
std::vector<std::string> runningWork();

}  // namespace lumora::platform
