#include "lumora/monitor/monitor_answers.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace lumora::sdk {

namespace {

struct Record {
    std::weak_ptr<platform::I2CChannel> channel;
    const platform::I2CChannel* address = nullptr;
    MonitorAnswers::Known known = MonitorAnswers::Known::unknown;
    std::uint64_t unanswered = 0;
};

// Never destroyed, as the records: a monitor queue's exchange in progress at exit notes its outcome while
// the process's static objects go.
std::mutex& recordsMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<Record>& records() {
    static auto* all = new std::vector<Record>;
    return *all;
}

// The channel's record; a gone channel's record is dropped first, so a new channel at its address
// starts unknown. Called under the mutex.
Record* find(const platform::I2CChannel* channel) {
    auto& all = records();
    std::erase_if(all, [](const Record& record) { return record.channel.expired(); });
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Record& record) { return record.address == channel; });
    return found == all.end() ? nullptr : &*found;
}

Record& recordOf(const std::shared_ptr<platform::I2CChannel>& channel) {
    if (auto* record = find(channel.get())) return *record;
    records().push_back({channel, channel.get()});
    return records().back();
}

}  // namespace

MonitorAnswers::Known MonitorAnswers::known(const platform::I2CChannel* channel) {
    std::lock_guard lock(recordsMutex());
    const auto* record = channel ? find(channel) : nullptr;
    return record ? record->known : Known::unknown;
}

void MonitorAnswers::noteAnswered(const std::shared_ptr<platform::I2CChannel>& channel) {
    if (!channel) return;
    std::lock_guard lock(recordsMutex());
    recordOf(channel).known = Known::answered;
}

void MonitorAnswers::noteSilent(const std::shared_ptr<platform::I2CChannel>& channel) {
    if (!channel) return;
    std::lock_guard lock(recordsMutex());
    recordOf(channel).known = Known::silent;
}

void MonitorAnswers::noteUnanswered(const std::shared_ptr<platform::I2CChannel>& channel) {
    if (!channel) return;
    std::lock_guard lock(recordsMutex());
    ++recordOf(channel).unanswered;
}

std::uint64_t MonitorAnswers::unansweredRequests(const platform::I2CChannel* channel) {
    std::lock_guard lock(recordsMutex());
    const auto* record = channel ? find(channel) : nullptr;
    return record ? record->unanswered : 0;
}

}  // namespace lumora::sdk
