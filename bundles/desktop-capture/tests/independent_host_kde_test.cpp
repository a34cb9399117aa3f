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
    // A host installs its message callback first: the relay then holds the name our KWin script calls.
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
