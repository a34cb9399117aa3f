#pragma once

#include <memory>

#include "lumora/platform/dispatch.h"

class QObject;

namespace lumora::app {

// The main queue over the Qt event loop: tasks run on the thread of the QCoreApplication, one per
// event, in post order. Post from any thread; create it on the GUI thread once the application
// object exists, and install it with platform::setMainQueue().
class QtMainQueue final : public platform::DispatchQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(platform::Task task) override;
    void postAfter(std::chrono::milliseconds delay, platform::Task task) override;
    bool isCurrent() const override;

private:
    std::unique_ptr<QObject> context_;  // the receiver of the queued calls, living on the GUI thread
};

}  // namespace lumora::app
