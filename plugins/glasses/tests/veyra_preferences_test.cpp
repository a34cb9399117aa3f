/*
 * Checks the system settings page, whose three switches are each stored under a settings key and
 * sent to the host as "1" or "0". A value can change through the page's own toggle or through
 * another writer of the same key; both ways must lead to one message, and merely opening the page
 * to none. The settings store reports changes through the queue, so the tests run it until idle
 * before they count messages. One test also compares the page's message with the one in the launch
 * push.
 */
#include "model/veyra_preferences.h"

#include <gtest/gtest.h>

#include "model/settings_push.h"
#include "pages_fixture.h"

namespace lumora::veyra {
namespace {

using testing::Message;

class SystemSettingsTest : public ::testing::Test {
protected:
    testing::PagesFixture fixture;
};

TEST_F(SystemSettingsTest, OpeningThePageSendsAndPrintsNothing) {
    // Stored before the page exists, so the page has to read it at construction without treating
    // it as a change.
    fixture.settings.setBool(GlassesKey::isCursorFollow, true);
    ::testing::internal::CaptureStdout();
    VeyraPreferenceController page(fixture.settings, fixture.channel);
    fixture.queue->runUntilIdle();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fixture.messages().empty());
    EXPECT_TRUE(page.isOn(0));
    EXPECT_FALSE(page.isOn(1));
    EXPECT_FALSE(page.isOn(2));
}

TEST_F(SystemSettingsTest, EachSwitchStoresPrintsAndSendsItsValue) {
    // Each row is switched on and then off, so the printed text holds both lines. The method name
    // need not resemble the key: isVantrel goes out as SetMotionBlur, and isLightweightMode as
    // SetLowPowerMode.
    struct Case {
        std::size_t row;
        GlassesKey key;
        const char* method;
        const char* printed;
    };
    const Case cases[] = {
        {0, GlassesKey::isCursorFollow, "SetCursorFollow", "Cursor Follow Mode On\nCursor Follow Mode Off\n"},
        {1, GlassesKey::isVantrel, "SetMotionBlur", "Vantrel Mode On\nVantrel Mode Off\n"},
        {2, GlassesKey::isLightweightMode, "SetLowPowerMode", "Lightweight Mode On\nLightweight Mode Off\n"},
    };
    VeyraPreferenceController page(fixture.settings, fixture.channel);
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        page.toggle(c.row);
        EXPECT_TRUE(fixture.settings.boolValue(c.key)) << c.method;
        EXPECT_TRUE(page.isOn(c.row));
        page.toggle(c.row);
        fixture.queue->runUntilIdle();  // the store's own notices of the two writes add nothing
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_FALSE(fixture.settings.boolValue(c.key));
        // One message for each toggle: the page also watches the key it writes, and that must not
        // send the value a second time.
        EXPECT_EQ(fixture.messagesOf(c.method), (std::vector<Message>{{c.method, "1"}, {c.method, "0"}}));
    }
    // Three rows with two toggles each. The total would also reveal a message sent under some
    // other method name.
    EXPECT_EQ(fixture.messages().size(), 6u);
    EXPECT_STREQ(veyraPreferenceItems()[1].title, "Motion Sync");
}

TEST_F(SystemSettingsTest, MotionSyncGoesOutAsMotionBlurNowAndAsVantrelInTheLaunchPush) {
    VeyraPreferenceController page(fixture.settings, fixture.channel);
    page.toggle(1);
    EXPECT_TRUE(fixture.settings.boolValue(GlassesKey::isVantrel));
    platform::SimulatedColorProfiles service;
    ColourProfiles profiles(service, nullptr, nullptr);
    pushSettings(fixture.settings, fixture.channel, profiles,
                 std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr), nullptr);
    // Still a single message after the push, so the launch push does not use this name for the
    // setting.
    EXPECT_EQ(fixture.messagesOf("SetMotionBlur"), (std::vector<Message>{{"SetMotionBlur", "1"}}));
    EXPECT_EQ(fixture.messagesOf("SetVantrel"), (std::vector<Message>{{"SetVantrel", "1"}}));
}

TEST_F(SystemSettingsTest, AnyWriterOfAWatchedKeyIsSentWhileThePageLives) {
    auto page = std::make_unique<VeyraPreferenceController>(fixture.settings, fixture.channel);
    int shown = 0;
    const auto connection = page->observe([&shown] { ++shown; });
    // Written straight to the store, without the page's toggle, as another part of the program
    // would do it.
    fixture.settings.setBool(GlassesKey::isVantrel, true);
    fixture.settings.setBool(GlassesKey::veyraIsEnable, false);  // not a row: nothing is sent for it
    fixture.queue->runUntilIdle();
    EXPECT_EQ(fixture.messages(), (std::vector<Message>{{"SetMotionBlur", "1"}}));
    EXPECT_TRUE(page->isOn(1));
    // Two keys were written, but only the one with a row notifies the page's observer.
    EXPECT_EQ(shown, 1);

    // The stored value does not change, so there is nothing to send.
    fixture.settings.setBool(GlassesKey::isVantrel, true);  // the same value again
    fixture.queue->runUntilIdle();
    EXPECT_EQ(fixture.messages().size(), 1u);

    page.reset();  // the page is gone: a later write is only stored
    fixture.settings.setBool(GlassesKey::isVantrel, false);
    fixture.queue->runUntilIdle();
    EXPECT_EQ(fixture.messages().size(), 1u);
}

}  // namespace
}  // namespace lumora::veyra
