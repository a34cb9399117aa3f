#pragma once

#include <memory>
#include <mutex>

#include "lumora/platform/dispatch.h"

class QObject;
class QThread;

namespace lumora::app {

// The main queue over the Qt event loop: tasks run on the thread of the QCoreApplication, one per
// event, in post order. Post from any thread; create it on the GUI thread once the application
// object exists, and install it with platform::setMainQueue(). Close it before the application object
// goes: the tasks still queued are destroyed then, on the GUI thread, and later posts are dropped.
class QtMainQueue final : public platform::DispatchQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(platform::Task task) override;
    void postAfter(std::chrono::milliseconds delay, platform::Task task) override;
    bool isCurrent() const override;

    // Destroys the tasks not run yet; from then on a post drops its task. GUI thread only; also done by
    // the destructor.
    void close();

private:
    std::mutex mutex_;                  // keeps posts and the close apart
    std::unique_ptr<QObject> context_;  // the receiver of the queued calls, living on the GUI thread
    QThread* thread_ = nullptr;         // the GUI thread
};

}  // namespace lumora::app
