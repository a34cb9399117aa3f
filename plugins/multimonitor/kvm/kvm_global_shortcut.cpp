/*
 * Asks the desktop to bind the switch's hotkey and turns its activations into calls of the handler
 * given at construction. bind() remembers the wanted keys, posts the request to the settings queue
 * and publishes the answer on the main queue. A change of the desktop's capabilities runs bind()
 * again with the wanted keys, so a hotkey asked for too early is bound later. asked_ holds the
 * keys last requested, and an answer for other keys is dropped.
 */
#include "kvm/kvm_global_shortcut.h"

#include <utility>

#include "kvm/kvm_desktop_shortcut.h"
#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::multimonitor {

KVMGlobalShortcut::KVMGlobalShortcut(ControllerServices services, std::function<void()> activated)
    : services_(std::move(services)), activated_(std::move(activated)) {}

std::shared_ptr<platform::GlobalShortcuts> KVMGlobalShortcut::shortcuts() const {
    return services_.globalShortcuts ? services_.globalShortcuts : platform::systemGlobalShortcuts();
}

// bind() makes the same two checks before it asks for anything.
bool KVMGlobalShortcut::available() const { return services_.capabilities().bindsGlobalShortcuts && shortcuts(); }

platform::DispatchQueue& KVMGlobalShortcut::settingsQueue() {
    if (services_.settingsQueue) return *services_.settingsQueue;
    if (!ownQueue_) ownQueue_ = std::make_shared<platform::SerialQueue>("Tessaly.shortcuts");
    return *ownQueue_;
}

void KVMGlobalShortcut::bind(KVMHotkey hotkey, bool again) {
    // Stored ahead of the early returns, so that a hotkey asked for while nothing can bind it is
    // not lost.
    wanted_ = hotkey;
    if (!capabilitiesChanged_) {
        capabilitiesChanged_ = platform::whenDesktopCapabilitiesChange(
            [weak = weak_from_this(), main = platform::queueOrMain(services_.mainQueue)] {
                // bind() uses the members without a lock, so the notification only posts to the
                // main queue.
                main->post([weak] {
                    // The same keys bound already are not asked again.
                    if (auto self = weak.lock(); self && self->wanted_) self->bind(*self->wanted_);
                });
            });
    }
    const auto binder = shortcuts();
    if (!binder || !services_.capabilities().bindsGlobalShortcuts) return;
    hotkey = actingHotkey(hotkey);
    // Compared after actingHotkey(): option alone (2) followed by option with Left (10) is the
    // same request and is not sent twice.
    if (asked_ == hotkey && !again) return;
    // Must be read before asked_ is overwritten; it tells an unbind that has work to do from an
    // empty hotkey with nothing before it.
    const bool nothingBound = !asked_ || asked_->isEmpty();
    asked_ = hotkey;
    if (hotkey.isEmpty() && nothingBound) return;  // nothing to take back
    // Installed once, and before the first request is posted, so that an activation right after
    // the grant finds its handler.
    if (!listening_) {
        listening_ = true;
        std::weak_ptr<KVMGlobalShortcut> weak = weak_from_this();
        binder->setActivationHandler(platform::queueOrMain(services_.mainQueue), [weak](const std::string& id) {
            auto self = weak.lock();
            if (self && id == kKVMGlobalShortcutId && self->activated_) self->activated_();
        });
    }
    state.set({hotkey.isEmpty() ? KVMGlobalShortcutState::Phase::unbound : KVMGlobalShortcutState::Phase::binding,
               {}, {}});
    // Unbinding is the same call with an empty list.
    std::vector<platform::GlobalShortcutRequest> requests;
    if (!hotkey.isEmpty()) {
        requests.push_back({kKVMGlobalShortcutId, kKVMGlobalShortcutDescription, shortcutKeys(hotkey)});
    }
    // The task holds neither this object nor its queue: a controller gone meanwhile drops the answer.
    settingsQueue().post([weak = weak_from_this(), binder, requests, hotkey,
                          main = platform::queueOrMain(services_.mainQueue)] {
        const platform::GlobalShortcutsAnswer answer = binder->bind(requests);
        main->post([weak, answer, hotkey, binder] {
            auto self = weak.lock();
            if (!self || self->asked_ != hotkey) return;  // a later bind answers for itself
            const std::string prefix = std::string(kLogPrefix) + "KVM hotkey through " + binder->binderName() + ": ";
            if (hotkey.isEmpty()) {
                self->state.set({KVMGlobalShortcutState::Phase::unbound, {}, {}});
            } else if (!answer.ok()) {
                self->services_.logWarning(prefix + answer.failure);
                self->state.set({KVMGlobalShortcutState::Phase::refused, {}, answer.failure});
            } else {
                const std::string trigger = answer.bound.front().trigger;
                self->services_.logInformation(prefix + "bound to " + (trigger.empty() ? "no keys yet" : trigger));
                self->state.set({KVMGlobalShortcutState::Phase::bound, trigger, {}});
            }
        });
    });
}

}  // namespace lumora::multimonitor
