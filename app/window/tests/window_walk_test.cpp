#include "lumora/app/window_walk.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollArea>

#include "test_support.h"

namespace lumora::app {
namespace {

// A panel that paints its whole area, as every page's ground does.
class WalkPaintedPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(20, 30, 40)); }
};

// The scroll area of a page over a painted panel, its content translucent: QScrollArea::setWidget turns
// the content's background filling on, and a filled translucent widget is drawn by nobody. The walk finds
// the first such pixel and names the content under it; with the filling off again the panel shows.
TEST(WindowWalkProbeTest, NamesTheWidgetUnderAnUnpaintedPixel) {
    testing::ensureQtApplication();
    for (const bool fillingOff : {false, true}) {
        SCOPED_TRACE(fillingOff ? "filling off" : "filling on");
        WalkPaintedPanel panel;
        panel.resize(120, 80);
        auto* scroll = new QScrollArea(&panel);
        scroll->setGeometry(10, 10, 100, 60);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        content->setObjectName("cards");
        content->setAttribute(Qt::WA_TranslucentBackground);
        content->setFixedSize(100, 60);
        scroll->setWidget(content);
        if (fillingOff) content->setAutoFillBackground(false);
        panel.show();

        const auto spot = findUnpaintedSpot(panel, false);
        if (fillingOff) {
            EXPECT_FALSE(spot) << spot->widgetPath.toStdString();
        } else {
            ASSERT_TRUE(spot);
            EXPECT_EQ(spot->position, QPoint(10, 10));
            EXPECT_TRUE(spot->widgetPath.endsWith("QWidget \"cards\"")) << spot->widgetPath.toStdString();
            EXPECT_TRUE(spot->widgetPath.contains("QScrollArea")) << spot->widgetPath.toStdString();
        }
    }
}

}  // namespace
}  // namespace lumora::app
