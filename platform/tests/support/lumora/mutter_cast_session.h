#pragma once

// A GNOME compositor of a test's own (MutterTestSession) with the PipeWire daemon and session manager
// its screen casts need, on the compositor's runtime folder and bus, and GNOME's display configuration
// and screen casts opened on the test's own connection to that bus. The test process's
// PIPEWIRE_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS point into the session while it lives.
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "lumora/mutter_test_session.h"
#include "lumora/pipewire_test_daemon.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/gnome/mutter_screen_cast.h"

namespace lumora::testing {

class MutterCastSession {
public:
    static bool available() { return MutterTestSession::available() && PipeWireTestDaemon::available(); }

    // `limit` bounds the whole test, as MutterTestSession's does.
    explicit MutterCastSession(std::chrono::seconds limit = std::chrono::seconds(40)) {
        ::unsetenv("PIPEWIRE_RUNTIME_DIR");  // the compositor finds the daemon in its own runtime folder
        session_ = std::make_unique<MutterTestSession>(limit);
        if (!session_->ready()) {
            why_ = "mutter did not offer its display configuration; see " + session_->mutterLog().string();
            return;
        }
        // wireplumber finds its bus here; the daemon sets PIPEWIRE_RUNTIME_DIR itself.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", session_->busAddress().c_str(), 1);
        pipewire_ = std::make_unique<PipeWireTestDaemon>(session_->runtimeFolder());
        if (!pipewire_->ready()) {
            why_ = "pipewire did not start; see " + session_->runtimeFolder().string();
            return;
        }
        displays_ = platform::MutterDisplays::open(platform::makeDbusMutterCalls(session_->connection()), {},
                                                   [](const std::string&) {});
        if (!displays_) {
            why_ = "GNOME's display configuration gave no monitors";
            return;
        }
        casts_ = platform::MutterScreenCast::open(session_->connection(), displays_, &why_);
    }
    ~MutterCastSession() {
        casts_.reset();
        if (displays_) displays_->shutDown();
        displays_.reset();
        pipewire_.reset();
        session_.reset();
    }
    MutterCastSession(const MutterCastSession&) = delete;
    MutterCastSession& operator=(const MutterCastSession&) = delete;

    bool ready() const { return casts_ != nullptr; }
    const std::string& why() const { return why_; }
    MutterTestSession& session() { return *session_; }
    const std::shared_ptr<platform::MutterDisplays>& displays() const { return displays_; }
    const std::shared_ptr<platform::MutterScreenCast>& casts() const { return casts_; }

    // GNOME's state as it answers now.
    platform::MutterState state() {
        auto calls = platform::makeDbusMutterCalls(session_->connection());
        return calls ? readMutterState(*calls) : platform::MutterState{};
    }

private:
    std::unique_ptr<MutterTestSession> session_;
    std::unique_ptr<PipeWireTestDaemon> pipewire_;
    std::shared_ptr<platform::MutterDisplays> displays_;
    std::shared_ptr<platform::MutterScreenCast> casts_;
    std::string why_;
};

}  // namespace lumora::testing
