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
    thread_ = context_->thread();
}

QtMainQueue::~QtMainQueue() { close(); }

void QtMainQueue::post(platform::Task task) {
    {
        std::lock_guard lock(mutex_);
        if (context_) {
            // Queued calls to one receiver are delivered in the order they were posted, from any thread.
            QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
            return;
        }
    }
    // Closed: the task is dropped here, outside the lock, since what it holds may post in turn.
}

void QtMainQueue::postAfter(std::chrono::milliseconds delay, platform::Task task) {
    if (delay.count() <= 0) {
        post(std::move(task));
        return;
    }
    // A timer belongs to the thread that starts it: start it on the GUI thread. It is a child of the
    // receiver, so a close destroys it with its task.
    post([this, delay, task = std::move(task)]() mutable {
        std::lock_guard lock(mutex_);
        if (!context_) return;
        auto* timer = new QTimer(context_.get());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, task = std::move(task)] {
            timer->deleteLater();
            task();
        });
        timer->start(delay);
    });
}

bool QtMainQueue::isCurrent() const { return QThread::currentThread() == thread_; }

void QtMainQueue::close() {
    std::unique_ptr<QObject> context;
    {
        std::lock_guard lock(mutex_);
        context = std::move(context_);
    }
    if (!context) return;
    // The tasks not run yet, and the timers of delayed ones, go with their receiver; Qt destroys them
    // outside its own lock, so one that held the last reference to a queue may join its thread here.
    QCoreApplication::removePostedEvents(context.get());
    context.reset();
}

}  // namespace lumora::app
