#pragma once

#include <map>
#include <mutex>
#include <string>

#include "lumora/platform/desktop_shortcuts.h"

namespace lumora::platform {

// The desktop's keyboard settings in memory: what is written is read back, the keys' text as a person
// reads them. A test may make every read and write fail. Thread-safe.
class SimulatedDesktopShortcuts final : public DesktopShortcuts {
public:
    std::string settingsPlace() const override { return "the desktop's keyboard settings"; }
    DesktopShortcutResult find(const std::string& id) override;
    DesktopShortcutResult write(const std::string& id, const DesktopShortcut& shortcut) override;

    // From now on every read and write fails with `failure`; empty: they work again.
    void failWith(std::string failure);
    int writeCount() const;

private:
    DesktopShortcutResult findLocked(const std::string& id) const;

    mutable std::mutex mutex_;
    std::map<std::string, DesktopShortcut> shortcuts_;
    std::string failure_;
    int writes_ = 0;
};

}  // namespace lumora::platform
