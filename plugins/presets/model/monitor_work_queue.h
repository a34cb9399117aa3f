#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lumora/platform/dispatch.h"

namespace lumora::presets {

// Runs every DDC/CI exchange of the plug-in on one serial queue, in call order, and hands results back
// on the main queue. A continuation carries a weak token of its page: once the page is gone it does
// not run. A read for a page that is gone is not made; a write the user made always is, since the
// user's choice must reach the monitor whether or not the page is still there to show the result.
// Writes of one setting to one monitor that are still waiting collapse into the newest, so a slider
// drag never queues stale values behind the final one, and the final one always lands.
class MonitorWorkQueue {
public:
    MonitorWorkQueue(std::shared_ptr<platform::DispatchQueue> monitorQueue,
                     platform::DispatchQueue& mainQueue);

    // `work` on the monitor queue, then `done` on the main queue while `token` lives. Once `token` is
    // gone, `ifGone` runs on the main queue in their place: what the page started outside itself (the
    // host's busy overlay) still ends.
    void run(std::weak_ptr<const void> token, std::function<void()> work, std::function<void()> done = {},
             std::function<void()> ifGone = {});

    template <typename Result>
    void run(std::weak_ptr<const void> token, std::function<Result()> work, std::function<void(Result)> done,
             std::function<void()> ifGone = {}) {
        auto result = std::make_shared<Result>();
        run(
            std::move(token), [result, work = std::move(work)] { *result = work(); },
            [result, done = std::move(done)] { done(std::move(*result)); }, std::move(ifGone));
    }

    // As run(), for a write the user made: `work` runs even when `token` is gone by then.
    void runWrite(std::weak_ptr<const void> token, std::function<void()> work,
                  std::function<void()> done = {}, std::function<void()> ifGone = {});

    template <typename Result>
    void runWrite(std::weak_ptr<const void> token, std::function<Result()> work,
                  std::function<void(Result)> done, std::function<void()> ifGone = {}) {
        auto result = std::make_shared<Result>();
        runWrite(
            std::move(token), [result, work = std::move(work)] { *result = work(); },
            [result, done = std::move(done)] { done(std::move(*result)); }, std::move(ifGone));
    }

    // A write of the setting named by `key` (for example "brightness@<serial>"); a write of the same key
    // that has not started yet is replaced by this one.
    void write(const std::string& key, std::function<void()> write);

    platform::DispatchQueue& monitorQueue() const { return *monitorQueue_; }
    platform::DispatchQueue& mainQueue() const { return mainQueue_; }

private:
    void post(std::weak_ptr<const void> token, std::function<void()> work, std::function<void()> done,
              std::function<void()> ifGone, bool workOutlivesToken);

    struct Pending {
        std::mutex mutex;
        std::map<std::string, std::function<void()>> writes;
    };

    std::shared_ptr<platform::DispatchQueue> monitorQueue_;
    platform::DispatchQueue& mainQueue_;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace lumora::presets
