#pragma once

// An X server of a test's own: Xvfb on a free display number it picks itself (-displayfd), ended with
// the fixture; and the programs that play the user against it (xdotool).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lumora::testing {

class XTestServer {
public:
    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH.
    explicit XTestServer(const std::string& screen = "1920x1080x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::close(fds[0]);
            ::unsetenv("LD_PRELOAD");  // an emulation of this test's devices is not the server's
            ::setpgid(0, 0);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        // The number arrives once the server accepts clients; the pipe closes without one if it fails.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XTestServer() {
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            int status = 0;
            ::waitpid(xvfb_, &status, 0);
        }
    }
    XTestServer(const XTestServer&) = delete;
    XTestServer& operator=(const XTestServer&) = delete;

    // ":N", empty when the server did not start.
    const std::string& display() const { return display_; }

    // Runs a program against this server and waits for it; its exit status, or -1.
    int run(const std::vector<std::string>& argv) const {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("DISPLAY", display_.c_str(), 1);
            ::unsetenv("LD_PRELOAD");
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // xdotool with these arguments (it plays the user through XTest).
    int xdotool(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "xdotool");
        return run(arguments);
    }

private:
    pid_t xvfb_ = -1;
    std::string display_;
};

}  // namespace lumora::testing
