#pragma once

// Xorg with its dummy video driver: a real X server with two outputs, DUMMY0 1920x1080 at 0,0 and DUMMY1
// 1280x1024 right of it, each offering the other's mode too, on a free display number (-displayfd)
// with the tests' cookie, ended with the fixture. Xvfb has one output only and keeps its one mode.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumora/x_test_server.h"

namespace lumora::testing {

inline constexpr const char* kDummyConfiguration = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
  Option "Monitor-DUMMY0" "left"
  Option "Monitor-DUMMY1" "right"
EndSection
Section "Monitor"
  Identifier "left"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Option "PreferredMode" "1920x1080"
EndSection
Section "Monitor"
  Identifier "right"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Option "Enable" "true"
  Option "PreferredMode" "1280x1024"
  Option "RightOf" "left"
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "left"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
)";

class DummyXorg {
public:
    explicit DummyXorg(const std::filesystem::path& folder) {
        const auto config = folder / "xorg.conf";
        std::ofstream(config) << kDummyConfiguration;
        const auto log = folder / "xorg.log";
        // The cookie of the tests' Xvfb servers, so that no program elsewhere gets in either.
        const std::string& cookies = lumora::testing::XTestServer::authority();
        int fds[2];
        if (cookies.empty() || ::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        server_ = ::fork();
        if (server_ == 0) {
            ::close(fds[0]);
            ::setpgid(0, 0);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            execlp("Xorg", "Xorg", "-displayfd", fd.c_str(), "-config", config.c_str(), "-logfile",
                   log.c_str(), "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts", "-auth",
                   cookies.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        const std::string number = lumora::testing::XTestServer::displayNumberFrom(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        // As with Xvfb, a named display is not yet reachable for every client on a loaded machine: up
        // once a connection to it succeeds.
        using lumora::testing::XTestServer;
        reachable_ = XTestServer::waitFor([this] { return XTestServer::acceptsClients(display_); },
                                          std::chrono::seconds(30));
    }
    ~DummyXorg() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            int status = 0;
            ::waitpid(server_, &status, 0);
        }
    }
    DummyXorg(const DummyXorg&) = delete;
    DummyXorg& operator=(const DummyXorg&) = delete;

    // ":N" once the server named its display, empty when it did not start.
    const std::string& display() const { return display_; }
    // Whether a client got through to the display it named.
    bool reachable() const { return reachable_; }

    // Runs a program against this server, as XTestServer::run does.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr) const {
        return XTestServer::runOn(display_, argv, output);
    }

    // What xrandr prints with these arguments.
    std::string xrandr(const std::string& arguments = {}) const {
        std::string text;
        if (FILE* pipe = ::popen(("DISPLAY=" + display_ + " xrandr " + arguments + " 2>&1").c_str(), "r")) {
            char buffer[4096];
            std::size_t read = 0;
            while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, read);
            ::pclose(pipe);
        }
        return text;
    }

private:
    pid_t server_ = -1;
    std::string display_;
    bool reachable_ = false;
};

}  // namespace lumora::testing
