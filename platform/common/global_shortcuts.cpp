/*
 * Keeps the process's installed global shortcuts service and writes shortcut keys as a trigger
 * string. Getter and setter reach the service through one function-local holder.
 */
#include "lumora/platform/global_shortcuts.h"

#include "lumora/platform/installed_service.h"
#include "lumora/platform/key_event_source.h"

namespace lumora::platform {
namespace {

InstalledService<GlobalShortcuts>& installedGlobalShortcuts() {
    static InstalledService<GlobalShortcuts> installed;
    return installed;
}

}  // namespace

std::shared_ptr<GlobalShortcuts> systemGlobalShortcuts() { return installedGlobalShortcuts().get(nullptr); }

void setSystemGlobalShortcuts(std::shared_ptr<GlobalShortcuts> shortcuts) {
    installedGlobalShortcuts().set(std::move(shortcuts));
}

std::string shortcutTrigger(const ShortcutKeys& keys) {
    if (keys.isEmpty()) return {};
    std::string text;
    // The list fixes the order of the modifiers, whatever the flags' values: control and shift
    // with "k" give "CTRL+SHIFT+k". The key's own case is kept.
    for (const auto& [flag, name] : {std::pair{key_flags::control, "CTRL"}, std::pair{key_flags::option, "ALT"},
                                     std::pair{key_flags::shift, "SHIFT"}, std::pair{key_flags::command, "LOGO"}}) {
        if (keys.modifiers & flag) text += std::string(name) + "+";
    }
    return text + keys.key;
}

}  // namespace lumora::platform
