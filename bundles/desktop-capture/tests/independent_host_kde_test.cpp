// A host of the three bundles that is not ours (plain C, their public headers and dlopen only) under
// KDE Plasma: kwin_wayland --virtual with two 1280x800 outputs side by side, a bus and runtime folder
// of the test's own, our KWin helper named in a desktop entry of the session as the package installs
// it. The bundles open the session's services themselves: the display list is KWin's outputs, a
// placement is KWin's, the pointer is KWin's; all of it read back from KWin.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "independent_host_test.h"
#include "lumora/kwin_test_session.h"
#include "lumora/platform/kde/kde_output_devices.h"
#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/paths.h"

namespace lumora::capture {
namespace {

using namespace lumora::capture::testing;
using lumora::testing::KWinTestSession;
using Frame = KWinTestSession::Frame;

constexpr double kWidth = KWinTestSession::kOutputWidth;
constexpr double kHeight = KWinTestSession::kOutputHeight;

class IndependentHostKdeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KWinTestSession::available())
            GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup --kde)";
        ASSERT_NE(std::getenv("INDEPENDENT_HOST"), nullptr);
        ASSERT_NE(std::getenv("LUMORA_KWIN_HELPER"), nullptr);
        session = std::make_unique<KWinTestSession>(std::chrono::seconds(100));
        ASSERT_TRUE(session->ready()) << "KWin did not start; see " << session->kwinLog();
        ASSERT_TRUE(session->allowInterfaces(std::getenv("LUMORA_KWIN_HELPER"),
                                             "org_kde_kwin_fake_input,zkde_screencast_unstable_v1"));
    }
    void TearDown() override { session.reset(); }

    std::string log(const std::string& name) { return fileText(session->runtimeFolder() / name); }
    // Runs the host with these steps to its end; its exit status.
    int run(const std::vector<std::string>& steps) {
        std::vector<std::string> argv{std::getenv("INDEPENDENT_HOST"), std::getenv("VEYRA_PLUGINS")};
        argv.insert(argv.end(), steps.begin(), steps.end());
        const auto data = folder_.path() / "data";
        std::vector<std::string> withEnvironment{"/usr/bin/env",
                                                 "LUMORA_SIM_SCREENS=", "LUMORA_DATA_DIR=" + data.string()};
        withEnvironment.insert(withEnvironment.end(), argv.begin(), argv.end());
        const pid_t pid = session->start(withEnvironment, "host.log");
        int status = -1;
        if (!KWinTestSession::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                      std::chrono::seconds(60))) {
            session->end(pid);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::unique_ptr<KWinTestSession> session;
    platform::TemporaryFolder folder_;
};

TEST_F(IndependentHostKdeTest, ListsPlacesAndPointsOnKWinsOutputs) {
    const std::uint32_t first = platform::DrmDisplayRegistry::derivedDisplayNumber("Virtual-0");
    const std::uint32_t second = platform::DrmDisplayRegistry::derivedDisplayNumber("Virtual-1");
    const std::string placement =
        "\"id:" + std::to_string(second) + " origin:(0," + std::to_string(int(kHeight)) + ")\"";
    // A host installs its message callback first, as hosts do.
    ASSERT_EQ(run({"relay", "main", "list", "mouse", "300", "200", "mouse", "2000", "500", "place", placement,
                   "list"}),
              0)
        << log("host.log");
    const std::string output = log("host.log");
    EXPECT_EQ(firstAnswer(output, "main"), "1280.0,800.0") << output;

    // Both outputs as KWin has them, then the second below the first, as KWin's scripting reads it.
    const auto lists = answers(output, "list");
    ASSERT_EQ(lists.size(), 2u) << output;
    EXPECT_EQ(listedIds(lists[0]), (std::vector<std::uint32_t>{first, second})) << output;
    EXPECT_NE(lists[0].find("\"originX\":1280,\"originY\":0"), std::string::npos) << lists[0];
    EXPECT_NE(lists[1].find("\"originX\":0,\"originY\":800"), std::string::npos) << lists[1];
    const auto screens = session->screenFrames();
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->size(), 2u);
    EXPECT_EQ((*screens)[1], (Frame{0, kHeight, kWidth, kHeight}));

    // KWin's pointer moved there, on each output, numbered as the list numbers them.
    const auto moves = answers(output, "mouse");
    ASSERT_EQ(moves.size(), 2u) << output;
    EXPECT_EQ(moves[0], "300.0,200.0 display " + std::to_string(first)) << output;
    EXPECT_EQ(moves[1], "2000.0,500.0 display " + std::to_string(second)) << output;
    std::printf("host on KWin:\n%s", output.c_str());
}

// KWin's first output, its primary, right of the second: KWin's corner (0,0) is on the second, while
// the host's main display is the primary, at the host's (0,0). The host reads first without the relay.
TEST_F(IndependentHostKdeTest, TheMainOutputIsAtTheHostsOriginWhereverKWinPlacesIt) {
    const std::uint32_t first = platform::DrmDisplayRegistry::derivedDisplayNumber("Virtual-0");
    const std::uint32_t second = platform::DrmDisplayRegistry::derivedDisplayNumber("Virtual-1");
    {
        std::string why;
        auto outputs = platform::KdeOutputDevices::connect(
            (session->runtimeFolder() / KWinTestSession::kWaylandSocket).string(), &why);
        ASSERT_TRUE(outputs) << why;
        ASSERT_EQ(outputs->place({{"Virtual-0", {int(kWidth), 0}}, {"Virtual-1", {0, 0}}}), "");
    }
    ASSERT_TRUE(KWinTestSession::waitFor([&] {
        const auto now = session->screenFrames();
        return now && now->size() == 2 && (*now)[0] == Frame{kWidth, 0, kWidth, kHeight};
    }));
    const auto kwinCursor = [&] { return session->cursor().value_or(std::pair<double, double>{-1e9, -1e9}); };
    const auto before = kwinCursor();

    ASSERT_EQ(run({"main", "pointer", "list"}), 0) << log("host.log");
    std::string output = log("host.log");
    std::string all = output;
    EXPECT_EQ(firstAnswer(output, "main"), "1280.0,800.0") << output;
    char read[96];
    std::snprintf(read, sizeof read, "%.1f,%.1f display %u", before.first - kWidth, before.second,
                  before.first >= kWidth ? first : second);
    EXPECT_EQ(firstAnswer(output, "pointer"), read) << output;
    const std::string list = firstAnswer(output, "list");
    EXPECT_EQ(listedIds(list), (std::vector<std::uint32_t>{first, second})) << list;
    EXPECT_NE(list.find("\"originX\":0,\"originY\":0"), std::string::npos) << list;
    EXPECT_NE(list.find("\"originX\":-1280,\"originY\":0"), std::string::npos) << list;

    // Host points and display ids, and where KWin's pointer ends.
    struct Move {
        std::vector<std::string> steps;
        std::string answer;
        std::pair<double, double> kwin;
    };
    const std::vector<Move> moves = {
        {{"relay", "mouse", "300", "200"},
         "mouse: 300.0,200.0 display " + std::to_string(first),
         {1580, 200}},
        {{"mouse", "-1000", "500"}, "mouse: -1000.0,500.0 display " + std::to_string(second), {280, 500}},
        {{"to", std::to_string(second)}, "to: -640.0,400.0 display " + std::to_string(second), {640, 400}},
        {{"to", std::to_string(first)}, "to: 640.0,400.0 display " + std::to_string(first), {1920, 400}},
    };
    for (const auto& move : moves) {
        ASSERT_EQ(run(move.steps), 0) << log("host.log");
        output = log("host.log");
        EXPECT_NE(output.find(move.answer), std::string::npos) << output;
        const auto kwin = kwinCursor();
        EXPECT_EQ(kwin, move.kwin) << output;
        all += output + "  KWin's pointer: " + std::to_string(int(kwin.first)) + "," +
               std::to_string(int(kwin.second)) + "\n";
    }

    // The second output below the main one, by the host's coordinates: KWin has it below the primary.
    const std::string placement =
        "\"id:" + std::to_string(second) + " origin:(0," + std::to_string(int(kHeight)) + ")\"";
    ASSERT_EQ(run({"place", placement, "list"}), 0) << log("host.log");
    output = log("host.log");
    EXPECT_NE(firstAnswer(output, "list").find("\"originX\":0,\"originY\":800"), std::string::npos) << output;
    const auto screens = session->screenFrames();
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->size(), 2u);
    EXPECT_EQ((*screens)[0], (Frame{kWidth, 0, kWidth, kHeight}));
    EXPECT_EQ((*screens)[1], (Frame{kWidth, kHeight, kWidth, kHeight}));
    std::printf("host on KWin, its primary output right of the other:\n%s%s", all.c_str(), output.c_str());
}

TEST_F(IndependentHostKdeTest, AVirtualDisplayIsKWinsOutputOrRefusedWithoutOne) {
    ASSERT_EQ(run({"relay", "virtual", "1", "1280", "720", "virtuals", "update", "remove", "1", "virtuals"}),
              0)
        << log("host.log");
    const std::string output = log("host.log");
    const std::int64_t made = std::atoll(firstAnswer(output, "virtual").c_str());
    const auto screens = session->screenFrames();
    ASSERT_TRUE(screens);
    if (made == -1) {
        // KWin's virtual backend makes no virtual output for a cast (its screen cast answers "Could not
        // find output"): refused, and nothing stands in for it.
        EXPECT_EQ(screens->size(), 2u);
        EXPECT_EQ(firstAnswer(output, "virtuals"), "{\"count\":0,\"virtualDisplays\":[]}") << output;
        GTEST_SKIP() << "KWin's virtual backend makes no virtual output here; the host was refused:\n"
                     << output;
    }
    EXPECT_GT(made, 0) << output;
    EXPECT_NE(answers(output, "displays").front().find(std::to_string(made)), std::string::npos) << output;
    EXPECT_TRUE(KWinTestSession::waitFor([&] {
        const auto now = session->screenFrames();
        return now && now->size() == 2;
    }));
}

}  // namespace
}  // namespace lumora::capture
