#pragma once

// A user played through GNOME's own remote input (org.gnome.Mutter.RemoteDesktop) on a compositor of
// the test's own (MutterTestSession with its PipeWire started): a remote desktop session with a screen
// cast of one monitor, since Mutter places an absolute pointer position in a stream's coordinates
// (the monitor's pixels, its top left corner 0,0). Clicks and keys reach whatever window is there, as a
// real pointer's would. The session ends with the object.
#include <linux/input-event-codes.h>
#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "lumora/mutter_test_session.h"

namespace lumora::testing {

class MutterRemoteInput {
public:
    MutterRemoteInput(std::shared_ptr<sdbus::IConnection> connection, const std::string& connector)
        : connection_(std::move(connection)) {
        try {
            auto desktop = sdbus::createProxy(*connection_, "org.gnome.Mutter.RemoteDesktop",
                                              "/org/gnome/Mutter/RemoteDesktop");
            sdbus::ObjectPath sessionPath;
            desktop->callMethod("CreateSession").onInterface("org.gnome.Mutter.RemoteDesktop").storeResultsTo(sessionPath);
            session_ = sdbus::createProxy(*connection_, "org.gnome.Mutter.RemoteDesktop", sessionPath);
            session_->finishRegistration();
            const std::string sessionId =
                session_->getProperty("SessionId").onInterface(kSession).get<std::string>();

            auto cast = sdbus::createProxy(*connection_, "org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast");
            sdbus::ObjectPath castPath;
            cast->callMethod("CreateSession")
                .onInterface("org.gnome.Mutter.ScreenCast")
                .withArguments(std::map<std::string, sdbus::Variant>{{"remote-desktop-session-id", sessionId}})
                .storeResultsTo(castPath);
            castSession_ = sdbus::createProxy(*connection_, "org.gnome.Mutter.ScreenCast", castPath);
            castSession_->finishRegistration();
            castSession_->callMethod("RecordMonitor")
                .onInterface("org.gnome.Mutter.ScreenCast.Session")
                .withArguments(connector, std::map<std::string, sdbus::Variant>{})
                .storeResultsTo(streamPath_);
            stream_ = sdbus::createProxy(*connection_, "org.gnome.Mutter.ScreenCast", streamPath_);
            stream_->uponSignal("PipeWireStreamAdded")
                .onInterface("org.gnome.Mutter.ScreenCast.Stream")
                .call([this](std::uint32_t node) { node_ = node; });
            stream_->finishRegistration();
            // Starts the screen cast with it.
            session_->callMethod("Start").onInterface(kSession);
            started_ = true;
            ready_ = MutterTestSession::waitFor([this] { return node_.load() != 0; }, std::chrono::seconds(10));
        } catch (const sdbus::Error& error) {
            error_ = error.getName() + ": " + error.getMessage();
        }
    }
    ~MutterRemoteInput() {
        try {
            if (started_) session_->callMethod("Stop").onInterface(kSession);
        } catch (const sdbus::Error&) {
        }
    }
    MutterRemoteInput(const MutterRemoteInput&) = delete;
    MutterRemoteInput& operator=(const MutterRemoteInput&) = delete;

    // Whether the session and its stream run; otherwise error() says Mutter's words.
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    // The screen cast's PipeWire node, for reading its frames.
    std::uint32_t node() const { return node_; }

    void moveTo(double x, double y) {
        session_->callMethod("NotifyPointerMotionAbsolute").onInterface(kSession).withArguments(std::string(streamPath_), x, y);
    }
    void button(bool pressed, std::int32_t code = BTN_LEFT) {
        session_->callMethod("NotifyPointerButton").onInterface(kSession).withArguments(code, pressed);
    }
    // The Shell drops the first press of a remote-desktop session's new pointer before any window sees
    // it (no grab begins, the client hears no button), and takes every later one: one click at x, y of
    // the monitor, where nothing takes a click (the desktop), once the pointer is there, before the
    // presses that count.
    void primeButtons(double x, double y, const std::function<bool(double, double)>& pointerReaches) {
        moveTo(x, y);
        pointerReaches(x, y);
        button(true);
        button(false);
    }
    // A left click at x, y of the monitor.
    void click(double x, double y) {
        moveTo(x, y);
        button(true);
        button(false);
    }
    // A key pressed and let go, by its X keysym (XK_Down is 0xff54, XK_Return 0xff0d).
    void key(std::uint32_t keysym) {
        session_->callMethod("NotifyKeyboardKeysym").onInterface(kSession).withArguments(keysym, true);
        session_->callMethod("NotifyKeyboardKeysym").onInterface(kSession).withArguments(keysym, false);
    }

private:
    static constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
    std::shared_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> session_;
    std::unique_ptr<sdbus::IProxy> castSession_;
    std::unique_ptr<sdbus::IProxy> stream_;
    sdbus::ObjectPath streamPath_;
    std::atomic<std::uint32_t> node_{0};
    bool started_ = false;
    bool ready_ = false;
    std::string error_;
};

}  // namespace lumora::testing
