#pragma once

#include <cstdint>
#include <memory>

namespace lumora::platform {
class I2CChannel;
}

namespace lumora::sdk {

// What this process has learned of whether the monitor on a channel answers over DDC/CI. The transport
// retries every request of a monitor that answered; one not known to answer is asked once first (one
// write and its read, 100 ms of waits at most), so a silent monitor is told at once instead of after the
// retries' 5.5 s. Kept per channel object for the process's life (a channel that is gone is
// forgotten); thread-safe.
class MonitorAnswers {
public:
    enum class Known {
        unknown,   // never asked, or asked only by requests that are retried anyway
        answered,  // answered a request of this process
        silent,    // left the start's check unanswered: asked once until it answers
    };

    static Known known(const platform::I2CChannel* channel);
    static void noteAnswered(const std::shared_ptr<platform::I2CChannel>& channel);
    static void noteSilent(const std::shared_ptr<platform::I2CChannel>& channel);

    // Requests that went unanswered after the transport's own retries (or after the one request of a
    // monitor asked once). A retry helper that sees it grow leaves the monitor alone: asking again
    // would only repeat the retries already made.
    static void noteUnanswered(const std::shared_ptr<platform::I2CChannel>& channel);
    static std::uint64_t unansweredRequests(const platform::I2CChannel* channel);
};

}  // namespace lumora::sdk
