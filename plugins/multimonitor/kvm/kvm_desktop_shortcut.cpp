/*
 * Keeps the switch's entry in the desktop's keyboard settings and publishes what is known of it.
 * read() and write() both hand their work to run(), which counts it as pending and publishes a
 * busy phase, does the work on the settings queue and merges the outcome into the state on the
 * main queue. holds() compares that state with what write() would store, so it is false until an
 * answer has brought an entry. The object must be owned by a shared_ptr, or the weak pointer in
 * each task is empty and the answer is dropped.
 */
#include "kvm/kvm_desktop_shortcut.h"

#include <utility>

#include "lumora/platform/key_event_source.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::multimonitor {

platform::ShortcutKeys shortcutKeys(KVMHotkey hotkey) {
    // A nonempty set gains Left here, so option and shift (2 + 4 = 6) act as 14 and give "Left"
    // with those two flags.
    const KVMHotkey acting = actingHotkey(hotkey);
    if (acting.isEmpty()) return {};
    platform::ShortcutKeys keys{0, "Left"};  // the hotkey's one key
    if (acting.contains(KVMHotkey::option)) keys.modifiers |= platform::key_flags::option;
    if (acting.contains(KVMHotkey::command)) keys.modifiers |= platform::key_flags::command;
    if (acting.contains(KVMHotkey::shift)) keys.modifiers |= platform::key_flags::shift;
    return keys;
}

KVMDesktopShortcut::KVMDesktopShortcut(ControllerServices services) : services_(std::move(services)) {}

std::vector<std::string> KVMDesktopShortcut::command() const {
    return {services_.program(), kKVMSwitchArgument};
}

std::string KVMDesktopShortcut::settingsPlace() const {
    return services_.shortcutsOrSession()->settingsPlace();
}

void KVMDesktopShortcut::read() {
    run(KVMShortcutState::Phase::reading, "read",
        [](platform::DesktopShortcuts& shortcuts) { return shortcuts.find(kKVMShortcutId); });
}

void KVMDesktopShortcut::write(KVMHotkey hotkey) {
    platform::DesktopShortcut shortcut{kKVMShortcutName, command(), shortcutKeys(hotkey)};
    run(KVMShortcutState::Phase::writing, "write", [shortcut](platform::DesktopShortcuts& shortcuts) {
        return shortcuts.write(kKVMShortcutId, shortcut);
    });
}

bool KVMDesktopShortcut::holds(KVMHotkey hotkey) const {
    // An entry with the right keys but another program path in its command does not count.
    const auto& stored = state.get().stored;
    return stored && stored->shortcut.command == command() && stored->shortcut.keys == shortcutKeys(hotkey);
}

platform::DispatchQueue& KVMDesktopShortcut::settingsQueue() {
    if (services_.settingsQueue) return *services_.settingsQueue;
    // Made on first use and then kept, so that later tasks line up behind earlier ones.
    if (!ownQueue_) ownQueue_ = std::make_shared<platform::SerialQueue>("Tessaly.settings");
    return *ownQueue_;
}

void KVMDesktopShortcut::run(KVMShortcutState::Phase phase, std::string what, Work work) {
    ++pending_;
    // Only the phase changes: the last known entry and failure stay visible while the task waits.
    KVMShortcutState busy = state.get();
    busy.phase = phase;
    state.set(busy);
    // The task holds neither this object nor its own queue: a page gone meanwhile drops the answer.
    settingsQueue().post([weak = weak_from_this(), shortcuts = services_.shortcutsOrSession(),
                          main = platform::queueOrMain(services_.mainQueue), what = std::move(what),
                          work = std::move(work)] {
        platform::DesktopShortcutResult result = work(*shortcuts);
        main->post([weak, what, result = std::move(result), place = shortcuts->settingsPlace()] {
            auto self = weak.lock();
            if (!self) return;
            const std::string prefix = std::string(kLogPrefix) + "KVM shortcut: ";
            if (!result.ok()) {
                self->services_.logError(prefix + "could not " + what + " " + place + ": " + result.failure);
            } else if (what == "write" && result.stored) {
                self->services_.logInformation(prefix + "\"" + result.stored->binding + "\" runs " +
                                               result.stored->commandLine + " in " + place);
            }
            // Starts from the state as it is now, not as it was when the task was posted, so an
            // answer that arrived in between is kept.
            KVMShortcutState known = self->state.get();
            // With a read and a write under way the count is 2: the first answer leaves 1 and the
            // phase stays busy, the second reaches 0 and makes it known.
            if (--self->pending_ == 0) known.phase = KVMShortcutState::Phase::known;
            // A read that failed leaves what was last known of the entry; a write the desktop did not
            // keep says what it holds instead.
            if (result.ok() || result.stored) known.stored = result.stored;
            known.failure = result.failure;
            self->state.set(std::move(known));
        });
    });
}

}  // namespace lumora::multimonitor
