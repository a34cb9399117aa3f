#include "lumora/app/qt_main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace lumora::app {

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        context_->moveToThread(application->thread());
    }
}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(platform::Task task) {
    // Queued calls to one receiver are delivered in the order they were posted, from any thread.
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(std::chrono::milliseconds delay, platform::Task task) {
    if (delay.count() <= 0) {
        post(std::move(task));
        return;
    }
    // A timer belongs to the thread that starts it: start it on the GUI thread.
    QObject* context = context_.get();
    post([context, delay, task = std::move(task)]() mutable {
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(task));
    });
}

bool QtMainQueue::isCurrent() const { return QThread::currentThread() == context_->thread(); }

}  // namespace lumora::app
