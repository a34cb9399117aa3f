/*
 * Opens the display settings program that belongs to the running desktop. The desktop's name is
 * looked up in a fixed table, and the command found there goes to a process runner, whose result
 * decides between opened and failed. A second pane starts nothing and counts how often it was
 * asked, under a mutex. The shared system pane is built once from the environment.
 */
#include "lumora/platform/display_settings_pane.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "lumora/platform/process_runner.h"

namespace lumora::platform {

namespace {

struct DesktopProgram {
    std::string_view desktop;  // as XDG_CURRENT_DESKTOP names it, compared without case
    std::vector<std::string> arguments;
};

const std::vector<DesktopProgram>& desktopPrograms() {
    // Two names may lead to the same program. The names here are matched whole, so a variant
    // spelling such as "x-cinnamon" needs a row of its own.
    static const std::vector<DesktopProgram> programs{
        {"gnome", {"/usr/bin/gnome-control-center", "display"}},
        {"unity", {"/usr/bin/gnome-control-center", "display"}},
        {"budgie", {"/usr/bin/budgie-control-center", "display"}},
        {"kde", {"/usr/bin/systemsettings", "kcm_kscreen"}},
        {"xfce", {"/usr/bin/xfce4-display-settings"}},
        {"x-cinnamon", {"/usr/bin/cinnamon-settings", "display"}},
        {"cinnamon", {"/usr/bin/cinnamon-settings", "display"}},
        {"mate", {"/usr/bin/mate-display-properties"}},
        {"lxqt", {"/usr/bin/lxqt-config-monitor"}},
    };
    return programs;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

DesktopDisplaySettingsPane::DesktopDisplaySettingsPane(ProcessRunner& runner, std::string currentDesktop)
    : runner_(runner), currentDesktop_(std::move(currentDesktop)) {}

std::optional<std::vector<std::string>> DesktopDisplaySettingsPane::commandFor(
    std::string_view currentDesktop) {
    // The value may hold several names split by colons, tried from left to right. With
    // "ubuntu:GNOME", "ubuntu" matches no row, the prefix of seven characters is dropped, and
    // "GNOME" then matches "gnome".
    while (!currentDesktop.empty()) {
        const auto colon = currentDesktop.find(':');
        // Without a colon the count is npos, and substr then takes all that is left.
        const std::string_view name = currentDesktop.substr(0, colon);
        for (const auto& program : desktopPrograms()) {
            if (sameName(name, program.desktop)) {
                return program.arguments;
            }
        }
        if (colon == std::string_view::npos) {
            break;
        }
        currentDesktop.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

DisplaySettingsPane::Result DesktopDisplaySettingsPane::open() {
    auto command = commandFor(currentDesktop_);
    if (!command) {
        return Result::unknownDesktop;
    }
    ProcessRequest request;
    request.arguments = std::move(*command);
    request.timeout = std::chrono::seconds(5);
    // The settings window is meant to outlive this call, so the time limit ends the wait and not
    // the program.
    request.onTimeout = ProcessRequest::OnTimeout::leaveRunning;
    const ProcessResult result = runner_.run(request);
    // A program still running after five seconds counts as opened; one that ended sooner must have
    // exited with 0.
    return result.started && (result.timedOut || result.exitCode == 0) ? Result::opened : Result::failed;
}

DisplaySettingsPane::Result RecordingDisplaySettingsPane::open() {
    std::lock_guard lock(mutex_);
    ++openCount_;
    return result_;
}

int RecordingDisplaySettingsPane::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

DisplaySettingsPane& systemDisplaySettingsPane() {
    // The variable is read on the first call only, so later changes to it aren't seen. The null
    // check is needed because std::string can't be built from a null pointer.
    static DesktopDisplaySettingsPane pane(systemProcessRunner(), [] {
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        return std::string(desktop ? desktop : "");
    }());
    return pane;
}

}  // namespace lumora::platform
