#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumora/platform/desktop_shortcuts.h"
#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// A shortcut the desktop is asked to bind for this program, by an id of ours.
struct GlobalShortcutRequest {
    std::string id;           // [a-z0-9-], e.g. "kvm-switch"
    std::string description;  // what the desktop shows beside it
    ShortcutKeys preferred;   // the keys asked for; the desktop (or its user) may grant others
    friend bool operator==(const GlobalShortcutRequest&, const GlobalShortcutRequest&) = default;
};

// What the desktop granted for one shortcut: its own words for the keys ("Alt+Super+Left"); empty when
// it bound the shortcut without keys yet.
struct GlobalShortcutBinding {
    std::string id;
    std::string trigger;
    friend bool operator==(const GlobalShortcutBinding&, const GlobalShortcutBinding&) = default;
};

// The desktop's answer to a bind.
struct GlobalShortcutsAnswer {
    std::vector<GlobalShortcutBinding> bound;
    std::string failure;  // why nothing was bound (refused, dismissed, no answer); empty when bound
    bool ok() const { return failure.empty(); }
    friend bool operator==(const GlobalShortcutsAnswer&, const GlobalShortcutsAnswer&) = default;
};

// Shortcuts that the desktop grabs for a program and reports pressed, where no program may watch the
// keys itself (a Wayland session's GlobalShortcuts portal). bind() blocks while the desktop answers (it
// may ask its user): call it on a worker queue, never the GUI thread. Thread-safe.
class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;

    // Who binds them, as the page says it: "the desktop's GlobalShortcuts portal".
    virtual std::string binderName() const = 0;
    // Binds `shortcuts`, in place of what this program bound before.
    virtual GlobalShortcutsAnswer bind(const std::vector<GlobalShortcutRequest>& shortcuts) = 0;
    // `activated` runs on `queue` with a shortcut's id each time the desktop reports it pressed; a later
    // call replaces it, null stops.
    virtual void setActivationHandler(std::shared_ptr<DispatchQueue> queue,
                                      std::function<void(const std::string& id)> activated) = 0;
};

// The binder the program installed for its session; null where the session has none.
std::shared_ptr<GlobalShortcuts> systemGlobalShortcuts();
void setSystemGlobalShortcuts(std::shared_ptr<GlobalShortcuts> shortcuts);

// The keys as the portal takes a preferred trigger, in the desktops' shared shortcut notation:
// "CTRL+ALT+SHIFT+LOGO+Left" (option is Alt, command the logo key); empty for no key.
std::string shortcutTrigger(const ShortcutKeys& keys);

}  // namespace lumora::platform
