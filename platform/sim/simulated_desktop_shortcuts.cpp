/*
 * Stores desktop shortcuts in memory by id and hands out the process-wide shortcut service. Reads
 * and writes both answer through findLocked(), so a write returns what a later find would. While a
 * failure text is set, both return it instead of a shortcut; an empty text ends that state.
 */
#include "lumora/platform/sim/simulated_desktop_shortcuts.h"

#include <utility>

#include "lumora/platform/installed_service.h"

namespace lumora::platform {
namespace {

InstalledService<DesktopShortcuts>& installedShortcuts() {
    static InstalledService<DesktopShortcuts> installed;
    return installed;
}

}  // namespace

DesktopShortcutResult SimulatedDesktopShortcuts::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    return findLocked(id);
}

DesktopShortcutResult SimulatedDesktopShortcuts::write(const std::string& id,
                                                       const DesktopShortcut& shortcut) {
    std::lock_guard lock(mutex_);
    // Checked before anything is stored, so a failed write changes neither the shortcut nor
    // writeCount().
    if (!failure_.empty()) return {std::nullopt, failure_};
    ++writes_;
    shortcuts_[id] = shortcut;
    return findLocked(id);
}

// Expects the caller to hold mutex_.
DesktopShortcutResult SimulatedDesktopShortcuts::findLocked(const std::string& id) const {
    if (!failure_.empty()) return {std::nullopt, failure_};
    const auto it = shortcuts_.find(id);
    // An unknown id is not a failure: the result has no shortcut and no failure text.
    if (it == shortcuts_.end()) return {};
    return {StoredDesktopShortcut{it->second, describeShortcutKeys(it->second.keys),
                                  shellCommandLine(it->second.command)},
            {}};
}

void SimulatedDesktopShortcuts::failWith(std::string failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
}

int SimulatedDesktopShortcuts::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::shared_ptr<DesktopShortcuts> systemDesktopShortcuts() {
    static const std::shared_ptr<DesktopShortcuts> simulated = std::make_shared<SimulatedDesktopShortcuts>();
    // The simulation is passed as the fallback for when nothing is installed.
    return installedShortcuts().get(simulated);
}

void setSystemDesktopShortcuts(std::shared_ptr<DesktopShortcuts> shortcuts) {
    installedShortcuts().set(std::move(shortcuts));
}

}  // namespace lumora::platform
