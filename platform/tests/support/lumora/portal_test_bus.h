#pragma once

// The desktop's portals on a session bus of a test's own: dbus-daemon on a socket in a fresh folder
// (also the runtime folder), a portal backend of the test's (TestPortalBackend, in this process, on a
// connection of its own, owning a backend's name and found by the frontend through a .portal file in a
// private XDG_DESKTOP_PORTAL_DIR), the real frontend (xdg-desktop-portal) with its permission store
// (xdg-permission-store, which keeps the screen-cast choices in the folder) and, where asked, a
// PipeWire daemon that the frontend opens its remotes on. Nothing is D-Bus activated: every process is
// started here and ended with the fixture, by its process group.
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lumora/pipewire_test_daemon.h"
#include "lumora/testing/private_session.h"

namespace lumora::testing {

using PortalVardict = std::map<std::string, sdbus::Variant>;

// A portal backend as a desktop would offer it, answering ScreenCast and GlobalShortcuts the way the
// test sets it: one monitor stream per entry of `streams`, the chooser accepted or dismissed, a stored
// choice restored or refused, shortcuts granted (with the trigger asked for) or refused.
class TestPortalBackend {
public:
    static constexpr const char* kName = "org.freedesktop.impl.portal.desktop.lumoratest";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kScreenCast = "org.freedesktop.impl.portal.ScreenCast";
    static constexpr const char* kGlobalShortcuts = "org.freedesktop.impl.portal.GlobalShortcuts";

    struct Stream {
        std::uint32_t node;
        std::int32_t x, y, width, height;
    };

    // What the test sets, and what the backend saw; under `mutex`.
    struct State {
        std::vector<Stream> streams{{47, 0, 0, 1920, 1080}};
        bool dismissChooser = false;   // the user closes the chooser
        bool refuseRestore = false;    // a kept choice the desktop no longer restores
        bool refuseShortcuts = false;  // the user (or the desktop) refuses the shortcuts
        std::string grantedTrigger;    // the trigger granted; empty: the one asked for
        int choosersShown = 0;         // Start without a choice to restore
        int restored = 0;              // Start with a kept choice
        std::vector<std::string> preferredTriggers;
        std::string shortcutSession;   // the last GlobalShortcuts session bound
        std::map<std::string, bool> sessionsWithRestoreData;
        std::string screenCastSession;  // the last started
        std::optional<std::uint32_t> cursorMode;  // asked in the last SelectSources
    };

    // The portal's cursor modes (1 hidden, 2 embedded, 4 metadata).
    static constexpr std::uint32_t kHiddenAndEmbeddedCursor = 1 | 2;

    // `cursorModes`: the cursor modes the backend offers, which the frontend reads once, as it starts.
    explicit TestPortalBackend(const std::string& address, bool screenCast = true, bool shortcuts = true,
                               std::uint32_t cursorModes = kHiddenAndEmbeddedCursor)
        : connection_(sdbus::createSessionBusConnectionWithAddress(address)), cursorModes_(cursorModes) {
        object_ = sdbus::createObject(*connection_, kPath);
        if (screenCast) registerScreenCast();
        if (shortcuts) registerShortcuts();
        object_->finishRegistration();
        connection_->requestName(kName);
        connection_->enterEventLoopAsync();
    }
    ~TestPortalBackend() {
        object_->unregister();
        connection_->leaveEventLoop();
    }

    template <typename Change>
    void change(Change&& change) {
        std::lock_guard lock(mutex_);
        change(state_);
    }
    State state() const {
        std::lock_guard lock(mutex_);
        return state_;
    }

    // The desktop ends a screen-cast session (its user stopped the sharing).
    void endScreenCast(const std::string& session) {
        auto object = sdbus::createObject(*connection_, session);
        object->registerSignal("Closed").onInterface("org.freedesktop.impl.portal.Session");
        object->finishRegistration();
        auto signal = object->createSignal("org.freedesktop.impl.portal.Session", "Closed");
        object->emitSignal(signal);
        object->unregister();
    }

    // The desktop reports the shortcut pressed in the last bound session.
    void activate(const std::string& id) {
        const std::string session = state().shortcutSession;
        auto signal = object_->createSignal(kGlobalShortcuts, "Activated");
        signal << sdbus::ObjectPath(session) << id << std::uint64_t{1} << PortalVardict{};
        object_->emitSignal(signal);
    }

private:
    using Reply = std::tuple<std::uint32_t, PortalVardict>;
    using BusStream = sdbus::Struct<std::uint32_t, PortalVardict>;
    using BusShortcut = sdbus::Struct<std::string, PortalVardict>;

    void registerScreenCast() {
        object_->registerMethod("CreateSession")
            .onInterface(kScreenCast)
            .implementedAs([](sdbus::ObjectPath, sdbus::ObjectPath, std::string, PortalVardict) {
                return Reply{0, {}};
            });
        object_->registerMethod("SelectSources")
            .onInterface(kScreenCast)
            .implementedAs([this](sdbus::ObjectPath, sdbus::ObjectPath session, std::string, PortalVardict options) {
                std::lock_guard lock(mutex_);
                const bool restoring = options.count("restore_data") > 0;
                state_.sessionsWithRestoreData[session] = restoring;
                const auto cursor = options.find("cursor_mode");
                state_.cursorMode = cursor == options.end()
                                        ? std::nullopt
                                        : std::optional(cursor->second.get<std::uint32_t>());
                return Reply{restoring && state_.refuseRestore ? 2u : 0u, {}};
            });
        object_->registerMethod("Start")
            .onInterface(kScreenCast)
            .implementedAs([this](sdbus::ObjectPath, sdbus::ObjectPath session, std::string, std::string,
                                  PortalVardict) {
                std::lock_guard lock(mutex_);
                state_.screenCastSession = session;
                if (state_.sessionsWithRestoreData[session]) {
                    ++state_.restored;
                } else {
                    ++state_.choosersShown;
                    if (state_.dismissChooser) return Reply{1, {}};
                }
                std::vector<BusStream> streams;
                for (const auto& stream : state_.streams) {
                    PortalVardict properties;
                    properties["position"] = sdbus::Variant(sdbus::Struct<std::int32_t, std::int32_t>(stream.x, stream.y));
                    properties["size"] =
                        sdbus::Variant(sdbus::Struct<std::int32_t, std::int32_t>(stream.width, stream.height));
                    properties["source_type"] = sdbus::Variant(std::uint32_t{1});
                    streams.emplace_back(stream.node, std::move(properties));
                }
                PortalVardict results;
                results["streams"] = sdbus::Variant(streams);
                results["persist_mode"] = sdbus::Variant(std::uint32_t{2});
                results["restore_data"] = sdbus::Variant(sdbus::Struct<std::string, std::uint32_t, sdbus::Variant>(
                    std::string("lumoratest"), std::uint32_t{1}, sdbus::Variant(std::string("monitors"))));
                return Reply{0, std::move(results)};
            });
        object_->registerProperty("AvailableSourceTypes").onInterface(kScreenCast).withGetter([] {
            return std::uint32_t{1};
        });
        object_->registerProperty("AvailableCursorModes").onInterface(kScreenCast).withGetter([this] {
            return cursorModes_;
        });
        object_->registerProperty("version").onInterface(kScreenCast).withGetter([] { return std::uint32_t{4}; });
    }

    void registerShortcuts() {
        object_->registerMethod("CreateSession")
            .onInterface(kGlobalShortcuts)
            .implementedAs([](sdbus::ObjectPath, sdbus::ObjectPath, std::string, PortalVardict) {
                return Reply{0, {}};
            });
        object_->registerMethod("BindShortcuts")
            .onInterface(kGlobalShortcuts)
            .implementedAs([this](sdbus::ObjectPath, sdbus::ObjectPath session, std::vector<BusShortcut> shortcuts,
                                  std::string, PortalVardict) {
                std::lock_guard lock(mutex_);
                state_.shortcutSession = session;
                if (state_.refuseShortcuts) return Reply{2, {}};
                std::vector<BusShortcut> bound;
                for (const auto& shortcut : shortcuts) {
                    std::string preferred;
                    if (const auto found = shortcut.get<1>().find("preferred_trigger");
                        found != shortcut.get<1>().end()) {
                        preferred = found->second.get<std::string>();
                    }
                    state_.preferredTriggers.push_back(preferred);
                    PortalVardict properties;
                    properties["description"] = shortcut.get<1>().at("description");
                    properties["trigger_description"] =
                        sdbus::Variant(state_.grantedTrigger.empty() ? preferred : state_.grantedTrigger);
                    bound.emplace_back(shortcut.get<0>(), std::move(properties));
                }
                PortalVardict results;
                results["shortcuts"] = sdbus::Variant(bound);
                return Reply{0, std::move(results)};
            });
        object_->registerMethod("ListShortcuts")
            .onInterface(kGlobalShortcuts)
            .implementedAs([](sdbus::ObjectPath, sdbus::ObjectPath) { return Reply{0, {}}; });
        object_->registerSignal("Activated")
            .onInterface(kGlobalShortcuts)
            .withParameters<sdbus::ObjectPath, std::string, std::uint64_t, PortalVardict>();
        object_->registerProperty("version").onInterface(kGlobalShortcuts).withGetter([] {
            return std::uint32_t{1};
        });
    }

    std::unique_ptr<sdbus::IConnection> connection_;
    std::uint32_t cursorModes_;
    std::unique_ptr<sdbus::IObject> object_;
    mutable std::mutex mutex_;
    State state_;
};

class PortalTestBus {
public:
    struct Options {
        bool frontend = true;   // false: a bus on which no portal answers
        bool screenCast = true;
        bool shortcuts = true;
        bool pipewire = false;  // a PipeWire daemon and its session manager for the frontend's remotes
        std::uint32_t cursorModes = TestPortalBackend::kHiddenAndEmbeddedCursor;  // the backend offers
    };

    static bool available() { return ::access("/usr/libexec/xdg-desktop-portal", X_OK) == 0; }

    // A test ended by its time limit takes its bus and portals with it.
    explicit PortalTestBus(Options options) : session_("/tmp/lumora-portal-XXXXXX", SIGTERM) {
        if (!session_.made()) return;
        const auto& folder = session_.folder();
        std::filesystem::create_directories(folder / "portals");
        std::ofstream(folder / "portals" / "lumoratest.portal")
            << "[portal]\nDBusName=" << TestPortalBackend::kName << "\nInterfaces="
            << (options.screenCast ? "org.freedesktop.impl.portal.ScreenCast;" : "")
            << (options.shortcuts ? "org.freedesktop.impl.portal.GlobalShortcuts;" : "") << "\nUseIn=lumoratest\n";
        if (!session_.startBus(environment(), std::chrono::seconds(10))) return;
        if (!session_.connect()) return;
        if (!options.frontend) {
            ready_ = true;
            return;
        }
        if (options.pipewire) {
            // In the bus's runtime folder, where the frontend looks; its session manager on this bus.
            ::setenv("DBUS_SESSION_BUS_ADDRESS", session_.address().c_str(), 1);
            pipewire_.emplace(folder);
            if (!pipewire_->ready()) return;
        }
        backend_ = std::make_unique<TestPortalBackend>(session_.address(), options.screenCast,
                                                       options.shortcuts, options.cursorModes);
        if (!waitFor([this] { return session_.hasOwner(TestPortalBackend::kName); })) return;
        spawn({"/usr/libexec/xdg-permission-store", "--replace"}, "permission-store.log");
        if (!waitFor([this] { return session_.hasOwner("org.freedesktop.impl.portal.PermissionStore"); })) {
            return;
        }
        spawn({"/usr/libexec/xdg-desktop-portal", "--replace"}, "portal.log");
        ready_ = waitFor([this] { return session_.hasOwner("org.freedesktop.portal.Desktop"); });
    }

    ~PortalTestBus() {
        session_.closeConnection();
        backend_.reset();
        pipewire_.reset();
        session_.end();
    }
    PortalTestBus(const PortalTestBus&) = delete;
    PortalTestBus& operator=(const PortalTestBus&) = delete;

    bool ready() const { return ready_; }
    const std::filesystem::path& folder() const { return session_.folder(); }
    const std::string& address() const { return session_.address(); }
    // A connection of the client's: as the program's one session-bus connection is.
    std::shared_ptr<sdbus::IConnection> clientConnection() const {
        std::shared_ptr<sdbus::IConnection> connection =
            sdbus::createSessionBusConnectionWithAddress(address());
        connection->enterEventLoopAsync();
        return connection;
    }
    TestPortalBackend& backend() { return *backend_; }
    std::string log(const std::string& name) const { return session_.readLog(name); }

    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return waitUntil(condition, timeout, std::chrono::milliseconds(5));
    }

private:
    PrivateSession::Environment environment() const {
        const auto& folder = session_.folder();
        return {{"DBUS_SESSION_BUS_ADDRESS", session_.address()},
                {"XDG_RUNTIME_DIR", folder.string()},
                {"XDG_DESKTOP_PORTAL_DIR", (folder / "portals").string()},
                {"XDG_CURRENT_DESKTOP", "lumoratest"},
                {"XDG_CONFIG_HOME", (folder / "config").string()},
                {"XDG_DATA_HOME", (folder / "data").string()},
                {"XDG_CACHE_HOME", (folder / "cache").string()},
                {"GIO_USE_VFS", "local"},
                {"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"LD_PRELOAD", std::nullopt}};
    }
    void spawn(const std::vector<std::string>& argv, const std::string& log) {
        session_.spawn(argv, log, environment());
    }

    PrivateSession session_;
    std::unique_ptr<TestPortalBackend> backend_;
    std::optional<PipeWireTestDaemon> pipewire_;
    bool ready_ = false;
};

}  // namespace lumora::testing
