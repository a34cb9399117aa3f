/*
 * Compares the screen list the source returns with what Qt itself reports in the same process,
 * with the primary screen expected first.
 */
#include "lumora/app/qt_screen_source.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "test_support.h"

namespace {

TEST(QtScreenSource, ListsThePrimaryScreenFirstWithItsFrameAndWorkArea) {
    lumora::app::testing::ensureQtApplication();
    lumora::app::QtScreenSource source;
    const auto screens = source.screens();
    ASSERT_EQ(screens.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    // Stops the test here, because front() on an empty vector is undefined and an empty Qt list
    // means no primary screen to read.
    ASSERT_FALSE(screens.empty());
    const QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(screens.front().name, primary->name().toStdString());
    EXPECT_EQ(screens.front().width, primary->geometry().width());
    EXPECT_EQ(screens.front().height, primary->geometry().height());
    EXPECT_EQ(screens.front().workWidth, primary->availableGeometry().width());
    EXPECT_EQ(screens.front().workY, primary->availableGeometry().y());
}

}  // namespace
