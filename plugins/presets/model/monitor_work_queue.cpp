/*
 * Puts monitor work on a queue and hands its continuations to the main queue. Both run() and
 * runWrite() end in post(), which differs between them in one flag: whether the work still happens
 * once the page's token has expired. write() takes another path without token or continuation,
 * keeping the newest closure per key in a mutex-guarded map that its posted tasks share.
 */
#include "model/monitor_work_queue.h"

namespace lumora::presets {

MonitorWorkQueue::MonitorWorkQueue(std::shared_ptr<platform::DispatchQueue> monitorQueue,
                                   platform::DispatchQueue& mainQueue)
    : monitorQueue_(std::move(monitorQueue)), mainQueue_(mainQueue) {}

void MonitorWorkQueue::run(std::weak_ptr<const void> token, std::function<void()> work,
                           std::function<void()> done, std::function<void()> ifGone) {
    post(std::move(token), std::move(work), std::move(done), std::move(ifGone), false);
}

void MonitorWorkQueue::runWrite(std::weak_ptr<const void> token, std::function<void()> work,
                                std::function<void()> done, std::function<void()> ifGone) {
    post(std::move(token), std::move(work), std::move(done), std::move(ifGone), true);
}

void MonitorWorkQueue::post(std::weak_ptr<const void> token, std::function<void()> work,
                            std::function<void()> done, std::function<void()> ifGone,
                            bool workOutlivesToken) {
    // The task holds the main queue by plain address, so that queue must outlive the posted work.
    platform::DispatchQueue* main = &mainQueue_;
    monitorQueue_->post([token = std::move(token), work = std::move(work), done = std::move(done),
                         ifGone = std::move(ifGone), main, workOutlivesToken] {
        if (!workOutlivesToken && token.expired()) {
            if (ifGone) {
                main->post(ifGone);
            }
            return;
        }
        work();
        // The token is tested again on the main queue, because the page can go while the work
        // runs; at most one of the two continuations runs.
        if (done || ifGone) {
            main->post([token, done, ifGone] {
                if (!token.expired()) {
                    if (done) {
                        done();
                    }
                } else if (ifGone) {
                    ifGone();
                }
            });
        }
    });
}

void MonitorWorkQueue::write(const std::string& key, std::function<void()> write) {
    {
        std::lock_guard lock(pending_->mutex);
        // With 40, 50 and 60 written under one key before the task starts, the first call posts
        // it, the next two only replace the closure, and 60 alone is sent.
        auto [entry, inserted] = pending_->writes.insert_or_assign(key, std::move(write));
        if (!inserted) {
            return;  // the task already posted for this key runs the newest write
        }
    }
    // Capturing the shared map, not `this`, lets the task run after this object is gone.
    monitorQueue_->post([pending = pending_, key] {
        std::function<void()> newest;
        {
            std::lock_guard lock(pending->mutex);
            const auto found = pending->writes.find(key);
            if (found == pending->writes.end()) {
                return;
            }
            newest = std::move(found->second);
            // The entry goes before the write runs, so a write arriving meanwhile inserts afresh
            // and posts its own task; running outside the lock keeps callers of write() from
            // waiting on the monitor.
            pending->writes.erase(found);
        }
        newest();
    });
}

}  // namespace lumora::presets
