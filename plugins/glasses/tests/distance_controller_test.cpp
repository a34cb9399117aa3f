/*
 * Checks the viewing distance card: asking the glasses for their distance, storing the reply, and
 * sending changes back. A reply is parsed, brought into the range and onto the grid of tenths, and
 * written to the settings; the card follows the settings and sends a SetDistance message when its
 * distance changes. Arrow presses, slider values and writes from elsewhere lead to the same
 * message, and queued work has to be run before some results can be checked.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "model/viewing_distance.h"
#include "model/wire_format.h"
#include "pages_fixture.h"

namespace lumora::veyra {
namespace {

using testing::Message;

class ViewingDistanceTest : public ::testing::Test {
protected:
    testing::PagesFixture fixture;
    // Declared after the fixture, whose settings, channel and queue it uses, so it is built later
    // and destroyed earlier.
    ViewingDistanceController card{fixture.settings, fixture.channel, fixture.queue};
};

TEST_F(ViewingDistanceTest, UnsetKeyShowsTheDefault) {
    EXPECT_EQ(card.distance(), 2.5);
    EXPECT_EQ(distanceValueText(card.distance()), "2.5M");
}

TEST_F(ViewingDistanceTest, ANumberRepliedIsStoredAndSentBack) {
    card.cardAppeared();
    ASSERT_EQ(fixture.messagesOf("GetDistance"), (std::vector<Message>{{"GetDistance", ""}}));
    fixture.reply("4.0");
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::viewingDistance), 4.0);
    EXPECT_EQ(card.distance(), 4.0);
    // The number goes back with one decimal even though it came from the glasses, because the card
    // reacts to the stored change and not to where it came from.
    EXPECT_EQ(fixture.messagesOf("SetDistance"), (std::vector<Message>{{"SetDistance", "4.0"}}));

    // The same distance again changes nothing and sends nothing.
    card.cardAppeared();
    fixture.reply("4.0");
    EXPECT_EQ(fixture.messagesOf("SetDistance").size(), 1u);
}

TEST_F(ViewingDistanceTest, RepliesThatAreNoDistanceChangeNothing) {
    // The parser takes the whole text or nothing: spaces at either end, a decimal comma and words
    // are refused. 1e308 is a finite double but is refused too, unlike 12 in the next test, which
    // is brought down to 10. The last entry stands for no answer at all.
    const std::optional<std::string> replies[] = {"",    "abc",  " 4.0",  "4.0 ",  "4,0",       "nan",
                                                  "inf", "-inf", "1e308", "1e999", std::nullopt};
    for (const auto& reply : replies) {
        card.cardAppeared();
        fixture.reply(reply);
        EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::viewingDistance), 2.5) << reply.value_or("none");
    }
    // Reading an unset key also gives 2.5, so the loop alone could not tell an untouched store
    // from one where the default had been written.
    EXPECT_FALSE(fixture.store.contains("viewingDistance"));
    EXPECT_TRUE(fixture.messagesOf("SetDistance").empty());
}

TEST_F(ViewingDistanceTest, RepliesOutsideTheRangeOrGridAreBroughtOntoIt) {
    EXPECT_EQ(parseDistanceReply("12"), 10.0);
    EXPECT_EQ(parseDistanceReply("0.2"), 1.5);
    EXPECT_EQ(parseDistanceReply("-3"), 1.5);
    EXPECT_EQ(parseDistanceReply("3.14159"), 3.1);
    EXPECT_EQ(parseDistanceReply("4"), 4.0);
    card.cardAppeared();
    fixture.reply("37.25");
    EXPECT_EQ(fixture.messagesOf("SetDistance"), (std::vector<Message>{{"SetDistance", "10.0"}}));
}

TEST_F(ViewingDistanceTest, StoredDistancesOutsideTheRangeReadAsTheDefault) {
    // Unlike a reply, a stored number outside the range is not moved to the nearest end: 10.1
    // reads as 2.5, not as 10.0.
    for (const double stored : {2e300, -5.0, 1.4, 10.1, std::numeric_limits<double>::quiet_NaN()}) {
        // Another writer of the store, while the card is shown.
        fixture.store.setDouble("viewingDistance", 4.0);
        // Delivers the 4.0 to the card first. Otherwise the card would already stand at 2.5 after
        // the previous round, and the bad value would bring no change and no message.
        fixture.queue->runUntilIdle();
        fixture.bus->clear();
        fixture.store.setDouble("viewingDistance", stored);
        fixture.queue->runUntilIdle();
        EXPECT_EQ(card.distance(), 2.5) << stored;
        EXPECT_EQ(fixture.messagesOf("SetDistance"), (std::vector<Message>{{"SetDistance", "2.5"}}))
            << stored;

        // A card built over such a store opens at the default too.
        ViewingDistanceController opened(fixture.settings, fixture.channel, fixture.queue);
        EXPECT_EQ(opened.distance(), 2.5) << stored;
        opened.decrease();
        fixture.queue->runUntilIdle();
        // Just the last message is compared, since the outer card is alive and watches the same
        // store.
        EXPECT_EQ(fixture.messagesOf("SetDistance").back(), (Message{"SetDistance", "2.4"})) << stored;
    }
}

TEST_F(ViewingDistanceTest, EachAppearanceAsksOnce) {
    for (int i = 0; i < 3; ++i) card.cardAppeared();
    EXPECT_EQ(fixture.messagesOf("GetDistance").size(), 3u);
    // No reply is given here, so the three requests stay open side by side; a new one neither
    // replaces nor joins an earlier one.
    EXPECT_EQ(fixture.channel.pendingRequestCount(), 3u);
}

TEST_F(ViewingDistanceTest, ALateReplyIsStoredButNotSent) {
    auto shortLived =
        std::make_unique<ViewingDistanceController>(fixture.settings, fixture.channel, fixture.queue);
    shortLived->cardAppeared();
    shortLived.reset();
    fixture.reply("6.0");
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::viewingDistance), 6.0);
    // The card still shown follows the store and sends the change once.
    EXPECT_EQ(card.distance(), 6.0);
    // One message, not two: the destroyed card's request still stores its reply, but the sending
    // is left to the card that is alive.
    EXPECT_EQ(fixture.messagesOf("SetDistance"), (std::vector<Message>{{"SetDistance", "6.0"}}));
}

TEST_F(ViewingDistanceTest, ArrowsStopAtTheEndsOnTheGrid) {
    for (int i = 0; i < 20; ++i) card.decrease();
    fixture.queue->runUntilIdle();
    EXPECT_EQ(card.distance(), 1.5);
    auto sent = fixture.messagesOf("SetDistance");
    // From 2.5 down to 1.5 there are ten steps of 0.1, so the other ten presses send nothing.
    // Going up, 1.5 to 10.0 takes 85 steps.
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent.back().second, "1.5");

    for (int i = 0; i < 100; ++i) card.increase();
    fixture.queue->runUntilIdle();
    EXPECT_EQ(card.distance(), 10.0);
    sent = fixture.messagesOf("SetDistance");
    ASSERT_EQ(sent.size(), 10u + 85u);
    EXPECT_EQ(sent.back().second, "10.0");
    for (const auto& message : sent) {
        EXPECT_NE(message.second, "10.1");
        // The longest valid text is "10.0". Rounding errors adding up over many steps would show
        // here as a longer text such as 2.4000000000000004.
        EXPECT_LE(message.second.size(), 4u) << message.second;
    }
}

TEST_F(ViewingDistanceTest, TheSliderValueIsSentOnce) {
    // Halfway along the track is 1.5 + 0.5 * 8.5 = 5.75, which the grid of tenths turns into 5.8.
    card.setDistance(sliderValueAt(320, 640, ViewingDistanceController::kRange));
    fixture.queue->runUntilIdle();
    EXPECT_EQ(fixture.messagesOf("SetDistance"), (std::vector<Message>{{"SetDistance", "5.8"}}));
    card.setDistance(5.8);
    EXPECT_EQ(fixture.messagesOf("SetDistance").size(), 1u);
}

TEST_F(ViewingDistanceTest, WireTextIgnoresTheLocale) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    EXPECT_EQ(wireDecimal(card.distance()), "2.5");
    EXPECT_EQ(distanceValueText(card.distance()), "2.5M");
    EXPECT_EQ(parseDistanceReply("4.5"), 4.5);
    card.increase();
    // Restored before the last check. That check runs no queue, so the message was already made
    // inside increase(), while the decimal comma was in force.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(fixture.messagesOf("SetDistance"), (std::vector<Message>{{"SetDistance", "2.6"}}));
}

}  // namespace
}  // namespace lumora::veyra
