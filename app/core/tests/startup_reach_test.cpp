// The program's start on emulated machines whose monitors answer or not
// (platform/tests/emulated/machines): the window comes before any protocol wait, the finder lists an
// answering monitor within one EDID read of it, and where no monitor of the maker answers the window
// switches to simulated monitors and says why. Each run is on the counting clock, which counts the
// program's waits without sleeping through them, and is read from what the program prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "lumora/platform/paths.h"
#include "test_support.h"

namespace lumora::app {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The count a "Counted waits before MOMENT: N" line gives; nothing when the program did not print it.
std::optional<long long> countedBefore(const std::string& output, const std::string& moment) {
    const std::regex line("Counted waits before " + moment + ": ([0-9]+)");
    std::smatch match;
    if (!std::regex_search(output, match, line)) return std::nullopt;
    return std::stoll(match[1]);
}

struct Machine {
    const char* file;
    bool answers;                      // a monitor of the maker answers over DDC/CI
    std::vector<std::string> reasons;  // the window's lines when none does
};

// One cycle of a get to a monitor that never answers: ten writes and the read, 50 ms after each.
constexpr long long kWaitsOfOneCycle = 11;
// A successful EDID read: the read and its 50 ms.
constexpr long long kWaitsOfOneEdidRead = 1;

TEST(ProgramStart, TheWindowComesFirstAndRealOrSimulatedIsToldFromTheFindersReport) {
    const std::string denied = "/dev/i2c-5 cannot be opened: permission denied";
    const std::vector<Machine> machines{
        {"desk.json", true, {}},
        {"silent-neighbour.json", true, {}},
        {"all-silent.json",
         false,
         {"KR32U (display 71) on card0-DP-1: no answer over DDC/CI on /dev/i2c-5",
          "NK27QG (display 72) on card0-DP-2: no answer over DDC/CI on /dev/i2c-6"}},
        {"unreachable.json",
         false,
         {"KR32U (display 71) on card0-DP-1: " + denied,
          "NK27QG (display 72) on card0-DP-2: no answer over DDC/CI on /dev/i2c-6"}},
    };
    for (const auto& machine : machines) {
        SCOPED_TRACE(machine.file);
        platform::TemporaryFolder data;
        const std::string decided =
            machine.answers ? "Counted waits before the first answer" : "Counted waits before the switch";
        const auto run = testing::runUntilPrinted(
            {LUMORA_EMULATED_MACHINE, "run", (data.path() / "machine").string(),
             std::string(LUMORA_MACHINES_DIR) + "/" + machine.file, LUMORA_CENTER_PROGRAM, "--exit-after-ms",
             "60000"},
            {{"QT_QPA_PLATFORM", "offscreen"},
             {"LUMORA_DATA_DIR", (data.path() / "home").string()},
             {"XDG_CONFIG_HOME", (data.path() / "config").string()},
             {"LUMORA_COUNTING_CLOCK", "1"}},
            decided);
        const std::string& output = run.output;
        ASSERT_TRUE(run.saw) << output;

        EXPECT_EQ(countedBefore(output, "the window"), 0) << "a monitor was asked before the window:\n"
                                                          << output;
        EXPECT_THAT(output, HasSubstr("Listed: 2 monitors"));
        const auto window = countedBefore(output, "the window");
        const auto listing = countedBefore(output, "the listing");
        ASSERT_TRUE(window && listing) << output;
        EXPECT_LE(*listing - *window, kWaitsOfOneEdidRead) << output;
        if (machine.answers) {
            EXPECT_THAT(output, Not(HasSubstr("simulated"))) << "a monitor answers";
            continue;
        }
        EXPECT_THAT(output, HasSubstr("simulated screens (no DDC/CI monitor reachable)"));
        EXPECT_THAT(output, HasSubstr("The monitors shown are simulated"));
        for (const auto& reason : machine.reasons) EXPECT_THAT(output, HasSubstr(reason));
        // Each silent monitor is asked once, for one cycle, and never again for the reasons.
        const auto switched = countedBefore(output, "the switch to simulated monitors");
        ASSERT_TRUE(switched) << output;
        EXPECT_LE(*switched, static_cast<long long>(machine.reasons.size()) * kWaitsOfOneCycle) << output;
    }
}

}  // namespace
}  // namespace lumora::app
