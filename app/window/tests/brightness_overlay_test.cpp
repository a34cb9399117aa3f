/*
 * Checks that a level reported from a worker thread ends up in a widget made later, when the queue
 * is drained on the test's own thread. The lookup handed to the overlay places it: display 2
 * begins at x = 1440, and other ids have no bounds.
 */
#include "lumora/app/brightness_overlay.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QWidget>
#include <thread>

#include "lumora/platform/sim/manual_queue.h"
#include "test_support.h"

namespace lumora::app {
namespace {

TEST(BrightnessOverlayTest, ShowsTheLevelOnTheGuiThreadOverItsDisplay) {
    testing::ensureQtApplication();
    auto queue = std::make_shared<platform::ManualQueue>();
    auto overlay = std::make_shared<BrightnessOverlay>(
        queue, [](std::uint32_t id) -> std::optional<platform::DisplayBounds> {
            if (id == 2) return platform::DisplayBounds{1440, 0, 2560, 1440};
            return std::nullopt;
        });
    std::thread brightnessQueue([&] { overlay->showImage(1, 2, 500, 1500, 70, 100, false); });
    // The join comes before the check, so showImage has surely returned and the widget is absent
    // because the queue has not run.
    brightnessQueue.join();
    EXPECT_FALSE(overlay->widget()) << "nothing is made off the GUI thread";
    queue->runUntilIdle();
    ASSERT_TRUE(overlay->widget());
    EXPECT_TRUE(overlay->widget()->isVisible());
    const auto* bar = overlay->widget()->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), 70);
    EXPECT_EQ(bar->maximum(), 100);
    const QRect frame = overlay->widget()->geometry();
    EXPECT_GE(frame.x(), 1440) << "on the display the level belongs to";
}

}  // namespace
}  // namespace lumora::app
