#include <sdbus-c++/sdbus-c++.h>

#include "lumora/platform/system_events.h"

namespace lumora::platform {
namespace {

// The login manager's "PrepareForSleep" signal with false: the system has resumed, and with it the
// screens. Its reader thread hands each wake to the simulation's delivery, which posts to the queues.
class LoginManagerEvents final : public SystemEvents {
public:
    LoginManagerEvents() {
        try {
            connection_ = sdbus::createSystemBusConnection();
            match_ = connection_->addMatch(
                "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Manager',"
                "member='PrepareForSleep'",
                [this](sdbus::Message& message) {
                    bool sleeping = true;
                    try {
                        message >> sleeping;
                    } catch (const sdbus::Error&) {
                        return;
                    }
                    if (!sleeping) {
                        delivery_.simulateScreensDidWake();
                    }
                });
            connection_->enterEventLoopAsync();
        } catch (const sdbus::Error&) {
            connection_.reset();  // no system bus: the screens' wake goes unseen
        }
    }
    ~LoginManagerEvents() override {
        if (connection_) {
            connection_->leaveEventLoop();
        }
    }

    ObserverId addScreensDidWakeObserver(std::shared_ptr<DispatchQueue> queue,
                                         std::function<void()> onWake) override {
        return delivery_.addScreensDidWakeObserver(std::move(queue), std::move(onWake));
    }
    void removeObserver(ObserverId id) override { delivery_.removeObserver(id); }

private:
    SimulatedSystemEvents delivery_;
    std::unique_ptr<sdbus::IConnection> connection_;
    sdbus::Slot match_;
};

}  // namespace

SystemEvents& systemEvents() {
    static LoginManagerEvents events;
    return events;
}

}  // namespace lumora::platform
