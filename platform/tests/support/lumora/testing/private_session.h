#pragma once

// A private runtime folder with a session bus of its own (dbus-daemon on the socket "bus" in it) and the
// processes a test session starts there (WatchedChildren); ended, and the folder removed, with it.
#include <sdbus-c++/sdbus-c++.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumora/testing/watched_children.h"

namespace lumora::testing {

// end() (or the destructor) closes the connection, ends every process and removes the folder.
class PrivateSession {
public:
    using Environment = WatchedChildren::Environment;

    explicit PrivateSession(std::string pattern, int deathSignal = 0)
        : folder_(makePrivateFolder(std::move(pattern))), children_(deathSignal) {
        if (!folder_.empty()) address_ = "unix:path=" + (folder_ / "bus").string();
    }
    ~PrivateSession() { end(); }
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    // Whether the folder was made.
    bool made() const { return !folder_.empty(); }
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& address() const { return address_; }
    std::shared_ptr<sdbus::IConnection> connection() const { return connection_; }
    WatchedChildren& children() { return children_; }

    // Starts the bus (its output in bus.log) with `environment`; true once its socket takes connections.
    bool startBus(const Environment& environment, std::chrono::milliseconds timeout) {
        std::ofstream(folder_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>"
            << address_
            << "</listen>\n  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
        busProcess_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf").string()},
                            "bus.log", environment);
        return waitUntil([this] { return acceptsConnections(folder_ / "bus"); }, timeout,
                         std::chrono::milliseconds(20));
    }

    // The session's own connection to its bus, its reader on a thread of its own; false when refused.
    bool connect() {
        try {
            connection_ = sdbus::createSessionBusConnectionWithAddress(address_);
            connection_->enterEventLoopAsync();
            return true;
        } catch (const sdbus::Error&) {
            connection_.reset();
            return false;
        }
    }

    bool hasOwner(const std::string& name) {
        if (!connection_) return false;
        try {
            auto proxy = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            bool has = false;
            proxy->callMethod("NameHasOwner")
                .onInterface("org.freedesktop.DBus")
                .withArguments(name)
                .storeResultsTo(has);
            return has;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    // Starts a watched program with its output in `log` in the folder.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log,
                const Environment& environment) {
        return children_.spawn(argv, folder_ / log, environment);
    }

    std::string readLog(const std::string& log) const {
        std::ifstream file(folder_ / log);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    void closeConnection() { connection_.reset(); }

    // The bus's process, for a test that ends the bus under the programs on it; -1 before startBus().
    pid_t busProcess() const { return busProcess_; }

    // Closes the connection, ends every process and removes the folder.
    void end() {
        connection_.reset();
        children_.endAll();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }

private:
    // The daemon binds its socket (the file appears) a moment before it listens: a client connecting
    // in between is refused, which a loaded machine stretches.
    static bool acceptsConnections(const std::filesystem::path& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socketPath.string();
        if (path.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return accepted;
    }

    std::filesystem::path folder_;
    std::string address_;
    WatchedChildren children_;
    std::shared_ptr<sdbus::IConnection> connection_;
    pid_t busProcess_ = -1;
};

}  // namespace lumora::testing
