// Virtual displays through the bundle's C interface on a real GNOME compositor (mutter headless): each
// is a virtual monitor of GNOME's, read back through GetCurrentState, that goes when it is removed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "kavoMacService.h"
#include "lumora/mutter_cast_session.h"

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
        // As the host's desktop services install it, before the bundle's first virtual display.
        platform::setProcessVirtualDisplays(cast_->casts());
    }
    void TearDown() override {
        for (std::int64_t id = 1; id <= 7; ++id) kavoMacService_removeVirtualDisplay(id);
        platform::setProcessVirtualDisplays(nullptr);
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

    std::unique_ptr<MutterCastSession> cast_;
};

// One session for all: the bundle's table keeps the service it was first given for the process.
TEST_F(GnomeVirtualDisplayTest, EachIsAMonitorOfGnomesUntilItIsRemovedAndFiveAtMost) {
    const std::int64_t displayId = kavoMacService_createVirtualDisplay(1, 800, 600, 0x2ecf, 1, 1);
    ASSERT_GE(displayId, 0);
    const auto connector = connectorOf(displayId);
    ASSERT_TRUE(connector) << "display " << displayId << " is not among GNOME's monitors";
    EXPECT_EQ(monitors().at(*connector), (std::pair{800, 600}));
    const auto* logical = cast_->state().logicalMonitorOf(*connector);
    ASSERT_NE(logical, nullptr) << "the monitor is not placed";
    // Right of the compositor's two 1920x1080 monitors, where GNOME puts a monitor it gains.
    EXPECT_EQ(logical->x, 3840);
    EXPECT_EQ(logical->y, 0);

    char* listing = kavoMacService_listVirtalDisplay();
    const auto json = nlohmann::json::parse(listing);
    std::free(listing);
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
