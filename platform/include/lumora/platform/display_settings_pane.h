#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::platform {

class ProcessRunner;

// Opens the desktop's own settings of the screen arrangement. Blocks while the settings program
// starts: call it off the GUI thread. Thread-safe.
class DisplaySettingsPane {
public:
    enum class Result { opened, unknownDesktop, failed };

    virtual ~DisplaySettingsPane() = default;
    virtual Result open() = 0;
};

// The display settings program of the desktop named by XDG_CURRENT_DESKTOP (a colon-separated list,
// the first name with a known program wins), started with a fixed argument vector: the variable only
// chooses a row of the table, it never becomes part of a command. A program still running after a few
// seconds is the settings window itself, which counts as opened; it is left running.
class DesktopDisplaySettingsPane final : public DisplaySettingsPane {
public:
    DesktopDisplaySettingsPane(ProcessRunner& runner, std::string currentDesktop);

    // The argument vector for a desktop list; none when it names no desktop with a known program.
    static std::optional<std::vector<std::string>> commandFor(std::string_view currentDesktop);

    Result open() override;

private:
    ProcessRunner& runner_;
    std::string currentDesktop_;
};

// A pane for tests: counts the requests and answers with a fixed result.
class RecordingDisplaySettingsPane final : public DisplaySettingsPane {
public:
    explicit RecordingDisplaySettingsPane(Result result = Result::opened) : result_(result) {}

    Result open() override;
    int openCount() const;

private:
    Result result_;
    mutable std::mutex mutex_;
    int openCount_ = 0;
};

// The pane of this session's desktop over the system process runner.
DisplaySettingsPane& systemDisplaySettingsPane();

}  // namespace lumora::platform
