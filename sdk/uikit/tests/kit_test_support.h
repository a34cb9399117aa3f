#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk::testing {

// A theme environment over a store of its own, so tests never touch the user's settings.
class KitTest : public ::testing::Test {
protected:
    KitTest() : theme(defaults) {}

    Color role(ColorAsset asset) const { return theme.themedColor(asset); }

    platform::MemoryUserDefaults defaults;
    ThemeEnvironment theme;
};

// The widget and its children as painted, without any window background behind them.
inline QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace lumora::sdk::testing
