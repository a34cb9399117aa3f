/*
 * Counts named pieces of work for as long as their objects live, in one registry shared by the
 * process and guarded by a mutex.
 */
#include "lumora/platform/running_work.h"

#include <map>
#include <mutex>

namespace lumora::platform {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, int> running;
};

// Never destroyed: work left over from a program's end still counts itself out.
Registry& registry() {
    static auto* made = new Registry;
    return *made;
}

}  // namespace

RunningWork::RunningWork(std::string name) : name_(std::move(name)) {
    auto& all = registry();
    std::lock_guard lock(all.mutex);
    ++all.running[name_];
}

RunningWork::~RunningWork() {
    auto& all = registry();
    std::lock_guard lock(all.mutex);
    // Dropping the entry at zero keeps the map from growing with names no longer in use.
    if (--all.running[name_] == 0) all.running.erase(name_);
}

std::vector<std::string> runningWork() {
    auto& all = registry();
    std::lock_guard lock(all.mutex);
    std::vector<std::string> names;
    for (const auto& [name, count] : all.running) {
        // A name with a count of 2 is listed twice.
        for (int i = 0; i < count; ++i) names.push_back(name);
    }
    return names;
}

}  // namespace lumora::platform
