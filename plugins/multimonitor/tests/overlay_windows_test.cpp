/*
 * Opens the real overlay windows through their host and checks how they behave on a desktop and
 * what they paint. The host makes a window when asked to show something, and the tests then find
 * it by its title. Since no input may reach these windows, the tests look at flags, frames and
 * grabbed pixels and do not click.
 */
#include "pages/overlay_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "frames/multi_frame_controller.h"
#include "lumora/platform/sim/simulated_window_control.h"
#include "page_test_support.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

class OverlayWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "multimonitor_page_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process and keeps references to argc and argv, so
        // those are static and the object is never deleted.
        if (QApplication::instance() == nullptr) new QApplication(argc, argv);
    }

    // Must stay above host: members are initialised in the order of declaration, and host takes
    // this bundle.
    sdk::BundlePtr bundle = std::make_shared<const sdk::Bundle>(TESSALY_RESOURCES);
    QtOverlayHost host{bundle};
};

TEST_F(OverlayWindowsTest, WindowsAreFoundByTitleAndNeverTakeInput) {
    host.showScreenID(2, {1950, 781, 394, 269});
    QWidget* window = host.window("FrameID-2");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "FrameID-2");
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_EQ(host.windowFrame("FrameID-2"), (Rect{1950, 781, 394, 269}));
    EXPECT_TRUE(host.closeWindow("FrameID-2"));
    // Closing a second time finds nothing and says so, and the frame is gone with the window.
    EXPECT_FALSE(host.closeWindow("FrameID-2"));
    EXPECT_EQ(host.windowFrame("FrameID-2"), std::nullopt);
}

TEST_F(OverlayWindowsTest, OverlayOfTwoScreensWithThePanelShown) {
    OverlayContent content{overlayGeometry(2, {0, 1, 12}, 1), true, std::nullopt};
    host.showFrameEvent({0, 0, content.geometry.width, content.geometry.height}, content);
    QWidget* window = host.window("FrameEvent");
    ASSERT_NE(window, nullptr);
    const QImage image = window->grab().toImage();
    // A translucent window over the desktop: nothing of it is the host's, and its clear parts stay clear.
    ASSERT_TRUE(testing::takePicture(*window, "overlay.png", Qt::transparent, QRegion()).saved);
    // A point inside a drawn layout rectangle shows the frame colour; one outside every shape is clear.
    const auto& layoutTarget = content.geometry.targets.back();
    // Ten pixels in from the corner keeps clear of the edge. Using layout coordinates on the image
    // holds at a device pixel ratio of 1.
    const QColor inside = image.pixelColor(static_cast<int>(layoutTarget.rect.x + 10),
                                           static_cast<int>(layoutTarget.rect.y + 10));
    // QColor::name() leaves alpha out, so only the colour is compared here.
    EXPECT_EQ(inside.name(), QColor("#5B8DEF").name(QColor::HexRgb).toLower());
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
}

}  // namespace
}  // namespace lumora::multimonitor
