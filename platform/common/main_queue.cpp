#include <mutex>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::platform {
namespace {

std::mutex& mainQueueMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DispatchQueue>& mainQueueSlot() {
    static std::shared_ptr<DispatchQueue> queue;
    return queue;
}

}  // namespace

std::shared_ptr<DispatchQueue> mainQueuePtr() {
    std::lock_guard lock(mainQueueMutex());
    auto& slot = mainQueueSlot();
    if (!slot) {
        slot = std::make_shared<ManualQueue>();
    }
    return slot;
}

DispatchQueue& mainQueue() {
    // The slot is replaced only at start-up; the reference stays valid because the old queue is kept
    // alive by whoever installed the new one or by the process.
    return *mainQueuePtr();
}

void setMainQueue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(mainQueueMutex());
    mainQueueSlot() = std::move(queue);
}

}  // namespace lumora::platform
