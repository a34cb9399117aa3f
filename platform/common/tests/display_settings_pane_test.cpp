/*
 * Checks how the name of a desktop session picks the program that shows the display settings, and
 * how the outcome of starting it becomes the pane's result. A scripted runner stands in for the
 * process launcher, so no settings program is started: it hands back a prepared answer and keeps
 * each request for inspection.
 */
#include "lumora/platform/display_settings_pane.h"

#include <gtest/gtest.h>

#include "lumora/platform/sim/scripted_process_runner.h"

using namespace lumora::platform;

namespace {

using Arguments = std::vector<std::string>;

TEST(DesktopDisplaySettingsPane, TheDesktopListChoosesAFixedArgumentVector) {
    struct Case {
        std::string desktop;
        std::optional<Arguments> command;
    };
    // The value may be a list separated by colons: "ubuntu:GNOME" gives the GNOME command though
    // its first entry is unknown, and ":" holds no name at all. Entries have to match whole, so
    // "GNOMEX" gives nullopt.
    const std::vector<Case> cases{
        {"GNOME", Arguments{"/usr/bin/gnome-control-center", "display"}},
        {"ubuntu:GNOME", Arguments{"/usr/bin/gnome-control-center", "display"}},
        {"KDE", Arguments{"/usr/bin/systemsettings", "kcm_kscreen"}},
        {"XFCE", Arguments{"/usr/bin/xfce4-display-settings"}},
        {"X-Cinnamon", Arguments{"/usr/bin/cinnamon-settings", "display"}},
        {"mate", Arguments{"/usr/bin/mate-display-properties"}},
        {"", std::nullopt},
        {"sway", std::nullopt},
        {":", std::nullopt},
        // A name that merely contains a known one, or carries a command, chooses nothing.
        {"GNOME; rm -rf ~", std::nullopt},
        {"GNOMEX", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopDisplaySettingsPane::commandFor(c.desktop), c.command) << c.desktop;
    }
}

TEST(DesktopDisplaySettingsPane, StartsTheProgramAndLeavesTheWindowRunning) {
    ProcessResult stillRunning;
    stillRunning.started = true;
    stillRunning.timedOut = true;
    struct Case {
        ProcessResult answer;
        DisplaySettingsPane::Result result;
    };
    // A settings window normally outlives the wait, so started plus timedOut counts as opened,
    // just like exit code 0. Exit code 1 and a result left at its defaults are failures.
    for (const auto& c :
         std::vector<Case>{{ScriptedProcessRunner::exited(0), DisplaySettingsPane::Result::opened},
                           {stillRunning, DisplaySettingsPane::Result::opened},
                           {ScriptedProcessRunner::exited(1), DisplaySettingsPane::Result::failed},
                           {ProcessResult{}, DisplaySettingsPane::Result::failed}}) {
        ScriptedProcessRunner runner;
        runner.whenProgram("/usr/bin/systemsettings", c.answer);
        DesktopDisplaySettingsPane pane(runner, "KDE");
        EXPECT_EQ(pane.open(), c.result);
        ASSERT_EQ(runner.requests().size(), 1u);
        EXPECT_EQ(runner.requests()[0].arguments, (Arguments{"/usr/bin/systemsettings", "kcm_kscreen"}));
        // The timeout ends only the wait: with leaveRunning the window stays up for the user.
        EXPECT_EQ(runner.requests()[0].onTimeout, ProcessRequest::OnTimeout::leaveRunning);
        EXPECT_GT(runner.requests()[0].timeout.count(), 0);
    }
}

TEST(DesktopDisplaySettingsPane, AnUnknownDesktopStartsNothing) {
    ScriptedProcessRunner runner;
    DesktopDisplaySettingsPane pane(runner, "sway");
    EXPECT_EQ(pane.open(), DisplaySettingsPane::Result::unknownDesktop);
    EXPECT_TRUE(runner.requests().empty());
}

}  // namespace
