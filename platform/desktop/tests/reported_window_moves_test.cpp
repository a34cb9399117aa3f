/*
 * Feeds a table of windows with text reports (an event name plus JSON facts) and checks both the
 * pointer events its monitors hear and what it afterwards answers about those windows. A report
 * only lands on a manually turned queue, so a test sees no effect before it calls runUntilIdle.
 * The fixture's monitor records into one shared vector what it hears, together with the window
 * position it can read at that moment.
 */
#include "lumora/platform/desktop/reported_window_moves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumora/platform/sim/manual_queue.h"

namespace lumora::platform {
namespace {

constexpr pid_t kReportingProcess = 4242;

// Frame and cursor are pasted in as raw JSON text, which lets a test pass arrays that are too
// short or hold the wrong types. The id is quoted but not escaped, so it must not contain a quote
// or a backslash.
std::string movedWindowFacts(const std::string& id, std::int64_t pid, const std::string& frame,
                  const std::string& cursor = "[10, 20]") {
    return R"({"id": ")" + id + R"(", "pid": )" + std::to_string(pid) +
           R"(, "resourceClass": "xterm", "frame": )" + frame + R"(, "cursor": )" + cursor + "}";
}

class ReportedWindowMovesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::uint64_t all = pointerEventMaskBit(PointerEventType::leftMouseDown) |
                                  pointerEventMaskBit(PointerEventType::leftMouseDragged) |
                                  pointerEventMaskBit(PointerEventType::leftMouseUp);
        moves->addMonitor(all, [this](const PointerEvent& event) {
            // What a handler reads of the window is the window at its own event.
            const auto handle = moves->frontWindow(7);
            // The -1 stands for no front window of process 7. A handle that was just given out
            // must have a position, since it is dereferenced unchecked.
            seen.push_back({event.type, event.x, event.y, handle ? moves->position(*handle)->x : -1});
        });
    }

    struct Seen {
        PointerEventType type;
        double x, y, windowX;
        friend bool operator==(const Seen&, const Seen&) = default;
    };

    // Declared before moves, because members are initialized in this order and moves is built from
    // it.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<ReportedWindowMoves> moves = std::make_shared<ReportedWindowMoves>(queue, kReportingProcess);
    std::vector<Seen> seen;
};

// All three reports wait on the queue before it is turned once, yet the window x values must come
// out as 100, 130 and 160. That holds only if each report updates the table and calls the monitors
// before the next one is taken in; applying all frames first would give 160 three times.
TEST_F(ReportedWindowMovesTest, AMoveReachesTheMonitorsAsPressDragsAndReleaseEachWithItsWindow) {
    moves->report("start", movedWindowFacts("51", 7, "[100, 50, 640, 400]", "[420, 62]"));
    moves->report("step", movedWindowFacts("51", 7, "[130, 70, 640, 400]", "[450, 82]"));
    moves->report("finish", movedWindowFacts("51", 7, "[160, 90, 640, 400]", "[480, 102]"));
    EXPECT_TRUE(seen.empty()) << "taken in on the queue, not on the reporting thread";
    queue->runUntilIdle();
    const std::vector<Seen> expected{{PointerEventType::leftMouseDown, 420, 62, 100},
                                     {PointerEventType::leftMouseDragged, 450, 82, 130},
                                     {PointerEventType::leftMouseUp, 480, 102, 160}};
    EXPECT_EQ(seen, expected);
    const auto handle = moves->frontWindow(7);
    ASSERT_TRUE(handle);
    EXPECT_EQ(moves->id(*handle), std::optional<std::string>("51"));
    EXPECT_EQ(moves->movableId(*handle), std::optional<std::string>("51"));
    const auto front = moves->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, 7);
    EXPECT_EQ(moves->size(*handle)->width, 640);
}

TEST_F(ReportedWindowMovesTest, AFrameIsKeptWithoutAnEventAndAClosedWindowIsForgotten) {
    moves->report("start", movedWindowFacts("51", 7, "[100, 50, 640, 400]"));
    // The frame report replaces the stored rectangle, y from 50 to 32 and height from 400 to 1048,
    // while the count of events stays at the one from the start report.
    moves->report("frame", movedWindowFacts("51", 7, "[0, 32, 1920, 1048]"));
    queue->runUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    const auto handle = moves->frontWindow(7);
    ASSERT_TRUE(handle);
    EXPECT_EQ(moves->position(*handle)->y, 32);
    EXPECT_EQ(moves->size(*handle)->height, 1048);

    moves->report("closed", movedWindowFacts("51", 7, "[0, 32, 1920, 1048]"));
    queue->runUntilIdle();
    // The handle was obtained before the close and is still held here; asking with it must give an
    // empty answer, not the last known frame.
    EXPECT_FALSE(moves->position(*handle));
    EXPECT_FALSE(moves->frontWindow(7));
    EXPECT_FALSE(moves->frontmostApplication());
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ReportedWindowMovesTest, ReportsThatAreNotWholeOrOfOurOwnWindowsAreDropped) {
    // Each row breaks one thing: the process, the JSON syntax, the outer type, a missing or
    // mistyped field, an array's length or element type, a number too large for a double, or, in
    // the last row, only the event name.
    const std::pair<const char*, std::string> dropped[] = {
        {"start", movedWindowFacts("9", kReportingProcess, "[0, 0, 10, 10]")},  // ours
        {"start", "not JSON"},
        {"start", R"(["51", 7])"},
        {"start", R"({"pid": 7, "frame": [0, 0, 10, 10], "cursor": [1, 1]})"},
        {"start", R"({"id": 51, "pid": 7, "frame": [0, 0, 10, 10], "cursor": [1, 1]})"},
        {"start", R"({"id": "51", "pid": "7", "frame": [0, 0, 10, 10], "cursor": [1, 1]})"},
        {"start", movedWindowFacts("51", 7, "[0, 0, 10]")},
        {"start", movedWindowFacts("51", 7, R"([0, 0, "10", 10])")},
        {"start", movedWindowFacts("51", 7, "[0, 0, 10, 10]", "[1]")},
        {"start", movedWindowFacts("51", 7, "[0, 0, 1e999, 10]")},
        {"raise", movedWindowFacts("51", 7, "[0, 0, 10, 10]")},
    };
    for (const auto& [event, details] : dropped) moves->report(event, details);
    queue->runUntilIdle();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(moves->frontmostApplication());
    EXPECT_FALSE(moves->frontWindow(kReportingProcess));
    EXPECT_FALSE(moves->frontWindow(7));
}

TEST_F(ReportedWindowMovesTest, AfterStopNothingMoreIsTakenInAndNoWindowIsMovable) {
    moves->report("start", movedWindowFacts("51", 7, "[100, 50, 640, 400]"));
    queue->runUntilIdle();
    const auto handle = moves->frontWindow(7);
    ASSERT_TRUE(handle);
    // This step is queued before stop and the finish after it, and neither may count: x stays 100,
    // not 300 or 400, and no second event arrives.
    moves->report("step", movedWindowFacts("51", 7, "[300, 50, 640, 400]"));  // on its way
    moves->stop();
    moves->report("finish", movedWindowFacts("51", 7, "[400, 50, 640, 400]"));
    queue->runUntilIdle();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(moves->position(*handle)->x, 100) << "what was taken in is kept";
    EXPECT_FALSE(moves->movableId(*handle));
}

TEST_F(ReportedWindowMovesTest, AReportLeftOnTheQueueByAGoneTableDoesNothing) {
    moves->report("start", movedWindowFacts("51", 7, "[100, 50, 640, 400]"));
    moves.reset();
    // The queued task still runs and is counted, but it must neither keep the table alive nor
    // touch it once gone. Had it kept the table alive, the monitor would have recorded a press.
    EXPECT_EQ(queue->runUntilIdle(), 1u);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace lumora::platform
