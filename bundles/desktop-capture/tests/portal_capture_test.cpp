// The host stand-in's capture in a Wayland session whose desktop shares its monitors through the
// screen-cast portal (the real frontend, a backend of the test's): what it says when the user dismisses
// the desktop's chooser, and when no portal answers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/portal/portal_screen_cast.h"
#include "lumora/portal_test_bus.h"

namespace lumora::capture {
namespace {

using testing::PortalTestBus;

// `veyra-host capture` as a Wayland session on `bus` starts it: its output and exit status.
std::pair<std::string, int> hostCapture(const PortalTestBus& bus) {
    platform::TemporaryFolder data;
    const std::string command = std::string("env -u DISPLAY -u LUMORA_SIM_SCREENS XDG_SESSION_TYPE=wayland ") +
                                "XDG_CURRENT_DESKTOP=lumoratest DBUS_SESSION_BUS_ADDRESS=" + bus.address() +
                                " LUMORA_DATA_DIR=" + data.path().string() + " " + std::getenv("VEYRA_HOST") +
                                " capture --frames 1 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    const int status = pipe ? ::pclose(pipe) : -1;
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(VeyraHostPortalCaptureTest, SaysWhenTheChooserIsDismissedAndWhenNoPortalAnswers) {
    if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
    ASSERT_NE(std::getenv("VEYRA_HOST"), nullptr);
    {
        PortalTestBus bus(PortalTestBus::Options{true, true, false, false});
        ASSERT_TRUE(bus.ready()) << bus.log("portal.log");
        bus.backend().change([](auto& state) { state.dismissChooser = true; });
        const auto [output, status] = hostCapture(bus);
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find("init: " + platform::portalCaptureDeclinedText()), std::string::npos) << output;
        EXPECT_EQ(bus.backend().state().choosersShown, 1);
    }
    PortalTestBus withoutPortal(PortalTestBus::Options{false, false, false, false});
    ASSERT_TRUE(withoutPortal.ready());
    const auto [output, status] = hostCapture(withoutPortal);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(std::string("init: ") + platform::kWaylandCaptureUnavailable), std::string::npos)
        << output;
}

}  // namespace
}  // namespace lumora::capture
