/*
 * Checks the JSON form of the capture records and the conversion of a floating-point rectangle to
 * whole numbers. Encoding has to be compact and in a fixed order, and decoding what was encoded
 * has to give an equal record. Input that does not fit is refused with an empty optional, not an
 * exception or a clamped value.
 */
#include "capture_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumora::capture {
namespace {

using nlohmann::json;

TEST(CaptureRecordsTest, DisplayListIsCompactWithCountFirst) {
    EXPECT_EQ(toJson(DisplayList{}).dump(), R"({"count":0,"displays":[]})");
    // 4294967295 is the largest 32-bit id; kept in a signed 32-bit type it would print as -1.
    EXPECT_EQ(toJson(DisplayList::of({1, 5, 4294967295u})).dump(),
              R"({"count":3,"displays":[1,5,4294967295]})");
    EXPECT_EQ(decodeDisplayList(json::parse(R"({"count":2,"displays":[1,5]})")), DisplayList::of({1, 5}));
}

TEST(CaptureRecordsTest, EveryKeyIsRequired) {
    // Each text breaks one rule: no count, no displays, a negative id, an id of 2^32 (one past the
    // largest), and a count given as text.
    const char* refused[] = {
        R"({"displays":[1]})",
        R"({"count":1})",
        R"({"count":1,"displays":[-1]})",
        R"({"count":1,"displays":[4294967296]})",
        R"({"count":"1","displays":[1]})",
    };
    for (const char* text : refused) {
        EXPECT_EQ(decodeDisplayList(json::parse(text)), std::nullopt) << text;
    }
    // First showsCursor is missing, then it is the number 1, which does not pass for a boolean.
    EXPECT_EQ(decodeStartCaptureConfig(json::parse(R"({"windowID":4,"width":1920,"height":1080})")),
              std::nullopt);
    EXPECT_EQ(
        decodeStartCaptureConfig(json::parse(R"({"windowID":4,"width":1920,"height":1080,"showsCursor":1})")),
        std::nullopt);
    // A gap in a nested object refuses the whole record: the application here has a name and
    // nothing else.
    EXPECT_EQ(decodeWindowProperty(json::parse(
                  R"({"windowID":7,"title":"T","isOnScreen":true,"owningApplication":{"applicationName":"A"},
                      "frame":{"width":1,"height":2}})")),
              std::nullopt);
}

TEST(CaptureRecordsTest, RecordsRoundTrip) {
    const StartCaptureConfig config{4, 1920, 1080, true};
    EXPECT_EQ(decodeStartCaptureConfig(json::parse(toJson(config).dump())), config);
    WindowList windows;
    windows.windows.push_back({7, "Editor", true, {"Edit", "com.example.edit"}, {800, 600}});
    // Set by hand, since adding to the vector does not change the count; DisplayList::of fills it
    // in itself.
    windows.count = 1;
    EXPECT_EQ(decodeWindowList(json::parse(toJson(windows).dump())), windows);
}

TEST(CaptureRecordsTest, FrameFromRectTruncatesAndRefusesWhatDoesNotFit) {
    using Frame = WindowProperty::Frame;
    EXPECT_EQ(Frame::fromRect(1919.9, 1079.5), (Frame{1919, 1079}));
    EXPECT_EQ(Frame::fromRect(-1919.9, 0.0), (Frame{-1919, 0}));
    // The 64-bit range ends near 9.22e18 on both sides, so 9.3e18 is just outside it. Converting
    // such a value, an infinity or NaN to an integer is undefined in C++, so the refusal must come
    // before the cast.
    const double refused[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 9.3e18, -9.3e18};
    for (double side : refused) {
        EXPECT_EQ(Frame::fromRect(side, 10), std::nullopt) << side;
        EXPECT_EQ(Frame::fromRect(10, side), std::nullopt) << side;
    }
    // -2^63 is exact as a double and is the smallest 64-bit integer, so the lower bound itself is
    // accepted.
    EXPECT_EQ(Frame::fromRect(-9223372036854775808.0, 1)->width, std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace lumora::capture
