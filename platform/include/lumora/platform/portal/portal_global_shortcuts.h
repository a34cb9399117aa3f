#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "lumora/platform/global_shortcuts.h"
#include "lumora/platform/portal/portal_request.h"

namespace lumora::platform {

inline constexpr const char* kPortalGlobalShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// The GlobalShortcuts portal: a session of ours (CreateSession), its shortcuts bound with the keys
// asked for as preferred triggers (BindShortcuts), and Activated for them. A new bind closes the
// session before and binds in a new one. The portal knows the program by its app id, which it reads
// from the program's systemd scope; without one, nothing is bound for it.
class PortalGlobalShortcuts final : public GlobalShortcuts,
                                    public std::enable_shared_from_this<PortalGlobalShortcuts> {
public:
    // `bindTimeout` bounds the wait for the desktop's dialog.
    static std::shared_ptr<PortalGlobalShortcuts> open(std::shared_ptr<PortalRequests> requests,
                                                       std::chrono::milliseconds callTimeout,
                                                       std::chrono::milliseconds bindTimeout);
    ~PortalGlobalShortcuts() override;

    std::string binderName() const override;
    GlobalShortcutsAnswer bind(const std::vector<GlobalShortcutRequest>& shortcuts) override;
    void setActivationHandler(std::shared_ptr<DispatchQueue> queue,
                              std::function<void(const std::string& id)> activated) override;

private:
    PortalGlobalShortcuts(std::shared_ptr<PortalRequests> requests, std::chrono::milliseconds callTimeout,
                          std::chrono::milliseconds bindTimeout);
    void closeSession();

    std::shared_ptr<PortalRequests> requests_;
    std::chrono::milliseconds callTimeout_;
    std::chrono::milliseconds bindTimeout_;
    std::mutex bindMutex_;  // one bind at a time
    mutable std::mutex mutex_;
    std::string session_;
    std::shared_ptr<DispatchQueue> queue_;
    std::function<void(const std::string&)> activated_;
    sdbus::Slot activations_;
};

// The app id a desktop's portal gives this process: the one of its systemd unit
// ("app-com.kavo.LumoraCenter-1234.scope", "app-gnome-com.kavo.LumoraCenter-1234.scope",
// "app-com.kavo.LumoraCenter@abc.service"), read from the text of /proc/<pid>/cgroup; empty for none.
std::string appIdOfCgroup(const std::string& cgroup);
// The unit the text names ("session-2.scope"), for saying why there is no app id.
std::string systemdUnitOfCgroup(const std::string& cgroup);

}  // namespace lumora::platform
