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
    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH; `options` go to Xvfb as well (e.g. "-extension" "MIT-SHM").
    explicit XTestServer(const std::string& screen = "1920x1080x24", std::vector<std::string> options = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        // Built before the fork: the child of a threaded test allocates nothing.
        std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp",        "-noreset"};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::close(fds[0]);
            ::unsetenv("LD_PRELOAD");  // an emulation of this test's devices is not the server's
            ::setpgid(0, 0);
            execvp("Xvfb", args.data());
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

    // Runs a program against this server and waits for it; its exit status, or -1. With `output`, the
    // program's standard output is kept there.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr) const {
        int fds[2] = {-1, -1};
        if (output && ::pipe(fds) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            if (output) {
                ::dup2(fds[1], STDOUT_FILENO);
                ::close(fds[0]);
                ::close(fds[1]);
            }
            ::setenv("DISPLAY", display_.c_str(), 1);
            ::unsetenv("LD_PRELOAD");
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (output) {
            ::close(fds[1]);
            output->clear();
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
                output->append(buffer, std::size_t(got));
            ::close(fds[0]);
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
