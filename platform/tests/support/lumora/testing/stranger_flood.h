#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lumora/platform/process_runner.h"

namespace lumora::testing {

// A stranger on the session bus posting `signal` in the given shape through the test peer ("flood"), on
// a thread of its own, while the test asks the process under test for answers.
class StrangerFlood {
public:
    StrangerFlood(const std::string& peer, const std::string& signal, const std::vector<std::string>& shape)
        : thread_([this, peer, signal, shape] {
              platform::ProcessRequest request;
              request.arguments = {peer, "flood", signal};
              request.arguments.insert(request.arguments.end(), shape.begin(), shape.end());
              request.timeout = std::chrono::seconds(600);
              result_ = platform::systemProcessRunner().run(request);
              flooding_ = false;
          }) {}
    ~StrangerFlood() {
        if (thread_.joinable()) thread_.join();
    }
    StrangerFlood(const StrangerFlood&) = delete;
    StrangerFlood& operator=(const StrangerFlood&) = delete;

    bool flooding() const { return flooding_; }
    // Waits for the peer to end; what it printed and how it ended.
    const platform::ProcessResult& finish() {
        if (thread_.joinable()) thread_.join();
        return result_;
    }

private:
    std::atomic<bool> flooding_{true};
    platform::ProcessResult result_;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace lumora::testing
