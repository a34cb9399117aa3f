#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "lumora/uikit/custom_scroller_model.h"

class QScrollArea;

namespace lumora::sdk {

class ThemeEnvironment;

// The kit's slim vertical scroller, drawn over the content's trailing edge. Dragging the knob moves the
// value by the pointer's travel over the scroller's full height. Main thread only.
class CustomScroller : public QWidget {
public:
    static constexpr int kWidth = 14;

    explicit CustomScroller(QWidget* parent = nullptr);

    CustomScrollerModel& model() { return model_; }
    const CustomScrollerModel& model() const { return model_; }
    void setValue(double value);

    // Called with the new value after each drag step.
    std::function<void(double)> onValueChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CustomScrollerModel model_;
};

// A vertically scrolling container with the kit's overlay scroller (never hidden), no horizontal
// scroller and no border. `content` builds the widget tree to scroll; rebuild() builds it again and
// puts it in place of the shown one. `width` and `height` are kept for the caller, which sizes the
// view itself. Its colours are fixed, so the theme it is given is not kept.
class CustomScrollView : public QWidget {
public:
    CustomScrollView(ThemeEnvironment& themeProvider, std::function<QWidget*()> content, double width,
                     double height, const QColor& backgroundColor, QWidget* parent = nullptr);

    void rebuild();

    double contentWidth() const { return width_; }
    double contentHeight() const { return height_; }
    QScrollArea* scrollArea() const { return area_; }
    CustomScroller* scroller() const { return scroller_; }
    QWidget* contentWidget() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncScrollerFromArea();
    void scrollToScrollerValue(double value);

    std::function<QWidget*()> content_;
    double width_;
    double height_;
    QScrollArea* area_;
    CustomScroller* scroller_;
};

}  // namespace lumora::sdk
