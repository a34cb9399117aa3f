// Virtual displays through the bundle's C interface on a real GNOME compositor (mutter headless): each
// is a virtual monitor of GNOME's, read back through GetCurrentState, placed where the host asks by the
// display-arrangement tool beside the bundle, and gone when it is removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "kavoMacService.h"
#include "lumora/mutter_cast_session.h"
#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::displayservices {
namespace {

using lumora::testing::MutterCastSession;
using lumora::testing::MutterTestSession;

class GnomeVirtualDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MutterCastSession::available()) GTEST_SKIP() << "mutter, pipewire or wireplumber is not installed";
        cast_ = std::make_unique<MutterCastSession>();
        ASSERT_TRUE(cast_->ready()) << cast_->why();
        // As the host's desktop services install it, before the bundle's first virtual display: this
        // process opened a set of its own (here one that reaches no bus), so the bundle opens none.
        platform::DesktopOpenRequest own;
        own.facts.simulate = true;
        own.services = {platform::DesktopService::colorProfiles};
        own.queue = std::make_shared<platform::ManualQueue>();
        ownDesktop_ = platform::DesktopServices::open(std::move(own));
        platform::setProcessVirtualDisplays(cast_->casts());
        // The tool the bundle starts is a program of this GNOME session.
        ::setenv("XDG_SESSION_TYPE", "wayland", 1);
        ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        ::unsetenv("LUMORA_SIM_SCREENS");
        ::unsetenv("LUMORA_DESKTOP_BACKENDS");
    }
    void TearDown() override {
        for (std::int64_t id = 1; id <= 7; ++id) kavoMacService_removeVirtualDisplay(id);
        platform::setProcessVirtualDisplays(nullptr);
        if (ownDesktop_) ownDesktop_->shutDown();
        cast_.reset();
    }

    // The connectors GNOME shows now, with their current mode's size.
    std::map<std::string, std::pair<int, int>> monitors() {
        std::map<std::string, std::pair<int, int>> shown;
        const auto state = cast_->state();
        for (const auto& monitor : state.monitors) {
            const auto* mode = monitor.currentMode();
            shown[monitor.spec.connector] = mode ? std::pair{mode->width, mode->height} : std::pair{0, 0};
        }
        return shown;
    }
    std::optional<std::string> connectorOf(std::int64_t displayId) {
        for (const auto& [connector, number] : cast_->displays()->numbersOf(cast_->state())) {
            if (number == displayId) return connector;
        }
        return std::nullopt;
    }

    // Where GNOME shows a connector's logical monitor now: x, y; nothing when it shows none.
    std::optional<std::pair<int, int>> originOf(const std::string& connector) {
        const auto state = cast_->state();
        const auto* logical = state.logicalMonitorOf(connector);
        if (!logical) return std::nullopt;
        return std::pair{logical->x, logical->y};
    }

    std::unique_ptr<MutterCastSession> cast_;
    std::unique_ptr<platform::DesktopServices> ownDesktop_;
};

nlohmann::json parsedText(char* text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    std::free(text);
    return json;
}

// One session for all: the bundle's table keeps the service it was first given for the process.
TEST_F(GnomeVirtualDisplayTest, EachIsAMonitorOfGnomesUntilItIsRemovedAndFiveAtMost) {
    const std::int64_t displayId = kavoMacService_createVirtualDisplay(1, 800, 600, 0x2ecf, 1, 1);
    ASSERT_GE(displayId, 0);
    const auto connector = connectorOf(displayId);
    ASSERT_TRUE(connector) << "display " << displayId << " is not among GNOME's monitors";
    EXPECT_EQ(monitors().at(*connector), (std::pair{800, 600}));
    const auto origin = originOf(*connector);
    ASSERT_TRUE(origin) << "the monitor is not placed";
    // Right of the compositor's two 1920x1080 monitors, where GNOME puts a monitor it gains.
    EXPECT_EQ(*origin, (std::pair{3840, 0}));

    // The display-arrangement tool lists it among the screens it places, under its display id.
    const auto screens = parsedText(kavoMacService_listDisplay());
    ASSERT_TRUE(screens.is_object());
    EXPECT_EQ(screens["count"], 3);
    nlohmann::json listed;
    for (const auto& info : screens["infos"]) {
        if (info["displayID"] == displayId) listed = info;
    }
    ASSERT_TRUE(listed.is_object()) << "display " << displayId << " is not listed: " << screens.dump();
    EXPECT_EQ(listed["resH"], 800);
    EXPECT_EQ(listed["resV"], 600);
    EXPECT_EQ(listed["originX"], 3840);

    // Placed as the host places it, about the main display (GNOME's primary, the first monitor): below
    // it, then left of it, where GNOME keeps its layout's left edge at 0 and moves the others right by
    // the virtual monitor's width, while the host still reads the main display at (0,0).
    const auto number = std::to_string(displayId);
    kavoMacService_placeDisplay(("\"id:" + number + " res:800x600 origin:(0,1080)\"").c_str());
    EXPECT_EQ(originOf(*connector), (std::pair{0, 1080}));
    EXPECT_EQ(originOf("Meta-0"), (std::pair{0, 0}));
    kavoMacService_placeDisplay(("\"id:" + number + " origin:(-800,0)\"").c_str());
    EXPECT_EQ(originOf(*connector), (std::pair{0, 0}));
    EXPECT_EQ(originOf("Meta-0"), (std::pair{800, 0}));
    EXPECT_EQ(originOf("Meta-1"), (std::pair{2720, 0}));
    const auto first = cast_->displays()->numbersOf(cast_->state()).at("Meta-0");
    std::map<std::int64_t, std::pair<int, int>> origins;
    const auto placed = parsedText(kavoMacService_listDisplay());
    for (const auto& info : placed["infos"]) {
        origins[info["displayID"].get<std::int64_t>()] = {info["originX"].get<int>(), info["originY"].get<int>()};
    }
    EXPECT_EQ(origins[displayId], (std::pair{-800, 0})) << placed.dump();
    EXPECT_EQ(origins[first], (std::pair{0, 0})) << "the first monitor is the main display";
    EXPECT_EQ(origins.size(), 3u);
    char* main = kavoMacService_getMainDisplayResolution();
    EXPECT_STREQ(main, "1920.0,1080.0");
    std::free(main);

    const auto json = parsedText(kavoMacService_listVirtalDisplay());
    EXPECT_EQ(json["count"], 1);
    EXPECT_EQ(json["virtualDisplays"][0]["displayId"], displayId);

    kavoMacService_removeVirtualDisplay(1);
    EXPECT_TRUE(MutterTestSession::waitFor([&] { return monitors().count(*connector) == 0; }))
        << *connector << " stayed";

    // Five at most, and one more after a removal.
    for (std::int64_t id = 1; id <= 5; ++id) {
        EXPECT_GE(kavoMacService_createVirtualDisplay(id, 320, 240, 0x2ecf, 1, std::uint32_t(id)), 0) << id;
    }
    EXPECT_EQ(monitors().size(), 7u);  // the compositor's two and the five
    EXPECT_EQ(kavoMacService_createVirtualDisplay(6, 320, 240, 0x2ecf, 1, 6), -1);
    kavoMacService_removeVirtualDisplay(3);
    EXPECT_TRUE(MutterTestSession::waitFor([&] { return monitors().size() == 6u; }));
    EXPECT_GE(kavoMacService_createVirtualDisplay(6, 320, 240, 0x2ecf, 1, 6), 0);
    EXPECT_EQ(monitors().size(), 7u);
}

}  // namespace
}  // namespace lumora::displayservices
