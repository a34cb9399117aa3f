#pragma once

// A system bus of a test's own (DBUS_SYSTEM_BUS_ADDRESS points this process at it), on which the bus
// starts colord when it is first called, with colord's state folder in a mount namespace of its own
// where the test may make one; or the same bus without colord. Ended with the fixture.
#include <poll.h>
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lumora::testing {

class ColordTestBus {
public:
    // The daemon as Debian installs it.
    static std::filesystem::path colordDaemon() {
        for (const char* path : {"/usr/libexec/colord", "/usr/lib/colord/colord"}) {
            if (::access(path, X_OK) == 0) return path;
        }
        return {};
    }

    explicit ColordTestBus(bool withColord = true) {
        char pattern[] = "/tmp/lumora-colord-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "services");
        std::filesystem::create_directories(folder_ / "state");
        address_ = "unix:path=" + (folder_ / "bus").string();
        std::ofstream(folder_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <listen>"
            << address_ << "</listen>\n  <auth>EXTERNAL</auth>\n  <servicedir>"
            << (folder_ / "services").string()
            << "</servicedir>\n"
               "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
               "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n  </policy>\n"
               "</busconfig>\n";
        if (withColord) {
            const auto start = folder_ / "colord.sh";
            // colord keeps its databases in /var/lib/colord: a private mount puts a fresh folder there.
            std::ofstream(start) << "#!/bin/sh\n"
                                    "if unshare -m --propagation private true 2>/dev/null; then\n"
                                    "  exec unshare -m --propagation private sh -c "
                                    "'mount --bind \"$0\" /var/lib/colord 2>/dev/null; exec \"$1\"' "
                                 << (folder_ / "state").string() << ' ' << colordDaemon().string()
                                 << "\nfi\nexec " << colordDaemon().string() << '\n';
            std::filesystem::permissions(start, std::filesystem::perms::owner_all);
            std::ofstream(folder_ / "services" / "org.freedesktop.ColorManager.service")
                << "[D-BUS Service]\nName=org.freedesktop.ColorManager\nExec=" << start.string() << '\n';
        }
        // The bus hands its own environment to the colord it starts, which looks for this variable.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string config = "--config-file=" + (folder_ / "bus.conf").string();
        const std::string print = "--print-address=" + std::to_string(fds[1]);
        daemon_ = ::fork();
        if (daemon_ == 0) {
            ::close(fds[0]);
            ::unsetenv("LD_PRELOAD");
            ::setpgid(0, 0);
            // colord asks the bus who called it within a short time of its own and answers the call
            // with an internal error when that runs out, which a loaded machine reached: the bus, and
            // the colord it starts, run ahead of the machine's other work (where the user may raise it).
            ::setpriority(PRIO_PROCESS, 0, -10);
            execlp("dbus-daemon", "dbus-daemon", "--nofork", config.c_str(), print.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (daemon_ > 0) ::setpgid(daemon_, daemon_);  // as the child does: the group exists whichever runs first
        ::close(fds[1]);
        // The address arrives once the bus listens; the pipe closes without one if it fails.
        std::string line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(fds[0]);
        ready_ = !line.empty();
    }

    ~ColordTestBus() {
        stopColord();
        if (daemon_ > 0) {
            // The bus leads a process group that holds all it started: colord, and the helper colord starts
            // (colord-sane), which outlives colord and, holding the test's output, kept CTest waiting.
            ::kill(-daemon_, SIGTERM);
            int status = 0;
            ::waitpid(daemon_, &status, 0);
        }
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }
    ColordTestBus(const ColordTestBus&) = delete;
    ColordTestBus& operator=(const ColordTestBus&) = delete;

    bool ready() const { return ready_; }
    const std::filesystem::path& folder() const { return folder_; }

    // A program with this bus as the system bus; its standard output, and its exit status in `status`.
    static std::string run(const std::vector<std::string>& argv, int* status = nullptr) {
        int fds[2];
        if (::pipe(fds) != 0) return {};
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::unsetenv("LD_PRELOAD");
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        ::close(fds[1]);
        std::string output;
        std::array<char, 4096> buffer{};
        ssize_t got;
        while ((got = ::read(fds[0], buffer.data(), buffer.size())) > 0) output.append(buffer.data(), got);
        ::close(fds[0]);
        int wait = 0;
        ::waitpid(child, &wait, 0);
        if (status) *status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        return output;
    }

private:
    // The bus started colord, so it is not our child: its end is awaited through a process descriptor.
    void stopColord() {
        if (!ready_) return;
        try {
            auto connection = sdbus::createSystemBusConnection();
            auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            std::uint32_t pid = 0;
            bus->callMethod("GetConnectionUnixProcessID")
                .onInterface("org.freedesktop.DBus")
                .withArguments(std::string("org.freedesktop.ColorManager"))
                .storeResultsTo(pid);
            const int handle = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            if (handle >= 0) {
                pollfd ended{handle, POLLIN, 0};
                ::poll(&ended, 1, 10000);
                ::close(handle);
            }
        } catch (const sdbus::Error&) {
            // colord was never started, or has gone
        }
    }

    std::filesystem::path folder_;
    std::string address_;
    pid_t daemon_ = -1;
    bool ready_ = false;
};

}  // namespace lumora::testing
