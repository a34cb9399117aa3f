/*
 * Starts helper programs for the tests and collects what they print, and sets up Qt once per
 * process. runUntilPrinted() builds on spawnWithOutput(), which hands over the read end of a pipe
 * and the process id. The caller then owns both: it must close the descriptor and wait for the
 * child.
 */
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>

namespace lumora::app::testing {

void ensureQtApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "app_core_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends, like the program's own
}

pid_t spawnWithOutput(std::vector<std::string> command, const std::map<std::string, std::string>& settings,
                      int& output) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // An inherited entry gives way to a setting of the same name: with HOME in `settings`,
        // "HOME=/root" is dropped, so the child sees one HOME.
        if (!settings.contains(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
    // These pointers reach into the strings of `environment`, which must not grow from here on.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int ends[2];
    // Both ends close on exec; the copies made by dup2 below stay open in the child.
    if (command.empty() || ::pipe2(ends, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The parent's write end must go too, or reading would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return -1;
    }
    output = ends[0];
    return child;
}

ProgramRun runUntilPrinted(std::vector<std::string> command, const std::map<std::string, std::string>& settings,
                           const std::string& awaited) {
    ProgramRun run;
    int output = -1;
    const pid_t child = spawnWithOutput(std::move(command), settings, output);
    if (child < 0) return run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(output, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        run.output.append(buffer, static_cast<std::size_t>(got));
        // Searching everything read so far finds a text split across two reads; `saw` keeps the
        // signal to one.
        if (!run.saw && run.output.find(awaited) != std::string::npos) {
            run.saw = true;
            ::kill(child, SIGTERM);
        }
    }
    ::close(output);
    ::waitpid(child, &run.status, 0);
    return run;
}

}  // namespace lumora::app::testing
