// Mirroring through RandR on a real X server with two outputs: Xorg with its dummy video driver
// (DUMMY0 1920x1080 at 0,0, DUMMY1 1280x1024 right of it, each offering the other's mode too), read
// back with xrandr. Xvfb has one
// output only.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/x11/x11_randr_configuration.h"
#include "lumora/x_test_server.h"

using namespace lumora::platform;
using ::testing::HasSubstr;

namespace {

constexpr const char* kDummyConfiguration = R"(Section "Device"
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

// Xorg on a free display number (-displayfd) with the dummy driver, ended with the fixture.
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
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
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

// The glasses' un-mirroring step: every active display shows its own picture again, for good.
bool unmirrorAll(DisplayConfiguration& displays) {
    auto change = displays.begin();
    const auto active = displays.activeDisplays(32);
    if (!change || !active) return false;
    for (const auto display : *active) change->setMirror(display, std::nullopt);
    return change->complete(true);
}

TEST(RandrMirroringOnXorg, UnmirroringPutsTheMirrorBackAtItsOwnPlaceAndMode) {
    TemporaryFolder folder("xorg-dummy");
    DummyXorg server(folder.path());
    if (server.display().empty()) {
        GTEST_SKIP() << "Xorg with the dummy video driver did not start (it needs root and "
                        "xserver-xorg-video-dummy); see "
                     << (folder.path() / "xorg.log");
    }
    ASSERT_TRUE(server.reachable()) << "Xorg named " << server.display() << " but took no client";
    ASSERT_THAT(server.xrandr(), HasSubstr("DUMMY1 connected 1280x1024+1920+0"));
    ASSERT_EQ(server.xrandr("--output DUMMY1 --same-as DUMMY0"), "");
    ASSERT_THAT(server.xrandr(), HasSubstr("DUMMY1 connected 1280x1024+0+0"));

    auto connection = X11Connection::open(server.display());
    ASSERT_TRUE(connection);
    auto calls = makeXcbRandrCalls(connection);
    ASSERT_TRUE(calls);
    std::vector<std::string> log;
    X11DisplayConfiguration displays(std::move(calls), {},
                                     [&log](const std::string& line) { log.push_back(line); });
    ASSERT_EQ(displays.activeDisplays(32).value_or(std::vector<std::uint32_t>{}).size(), 2u);

    EXPECT_TRUE(unmirrorAll(displays));
    const std::string after = server.xrandr();
    EXPECT_THAT(after, HasSubstr("DUMMY0 connected primary 1920x1080+0+0"));
    EXPECT_THAT(after, HasSubstr("DUMMY1 connected 1280x1024+1920+0"));
    EXPECT_THAT(after, HasSubstr("current 3200 x 1080"));

    // Mirrored through the same interface: DUMMY1 takes DUMMY0's place and mode.
    const auto active = displays.activeDisplays(32).value();
    auto change = displays.begin();
    change->setMirror(active[1], active[0]);
    EXPECT_TRUE(change->complete(true));
    EXPECT_THAT(server.xrandr(), HasSubstr("DUMMY1 connected 1920x1080+0+0"));

    // The dummy driver offers no rotation: the display says so, and a rotation asked all the same is
    // refused with the reason in the log and told to the page.
    EXPECT_FALSE(displays.displays().at(0).canChangeOrientation);
    EXPECT_THAT(displays.displays().at(0).whyFixedOrientation,
                HasSubstr("driver offers no rotation of DUMMY0"));
    auto queue = std::make_shared<ManualQueue>();
    std::vector<OrientationOutcome> outcomes;
    displays.setOrientationOutcomes(queue,
                                    [&outcomes](const OrientationOutcome& o) { outcomes.push_back(o); });
    displays.setOrientation(active[0], 90, OrientationRequest::chosenByUser);
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log.back(), HasSubstr("offers no rotation of 90 degrees"));
    queue->runUntilIdle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OrientationOutcome::Kind::refused);
    EXPECT_THAT(outcomes[0].reason, HasSubstr("offers no rotation of 90 degrees"));
    EXPECT_EQ(outcomes[0].inForce, 0) << "what the display still shows";
    EXPECT_THAT(server.xrandr(), HasSubstr("DUMMY0 connected primary 1920x1080+0+0"));
    connection->close();
}

}  // namespace
