/*
 * Shows caller-built content in a scroll area whose native bars are hidden, with a painted
 * scroller laid over its right edge. The two are kept in step as a fraction from 0 to 1. A change
 * of the hidden bar reaches the knob through syncScrollerFromArea, and a drag of the knob reaches
 * the bar through onValueChanged and scrollToScrollerValue. While a drag lasts the knob ignores
 * the bar, so the two do not answer each other.
 */
#include "lumora/uikit/custom_scroll_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "lumora/uikit/kit_qt.h"

namespace lumora::sdk {

namespace {

QRectF toQRect(const Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

}  // namespace

CustomScroller::CustomScroller(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover, true);
    setFixedWidth(kWidth);
}

// Does not call onValueChanged, so placing the knob from the area's side does not scroll the area
// in return.
void CustomScroller::setValue(double value) {
    model_.setValue(value);
    update();
}

void CustomScroller::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(toQRect(model_.slotRect(width(), height())), toQColor(model_.colors.slotDefaultColor));
    painter.fillPath(roundedRectPath(toQRect(model_.knobDrawRect(width(), height())), model_.knobRadius),
                     toQColor(model_.knobColor()));
}

void CustomScroller::enterEvent(QEnterEvent* event) {
    model_.isMouseOver = true;
    update();
    QWidget::enterEvent(event);
}

void CustomScroller::leaveEvent(QEvent* event) {
    model_.isMouseOver = false;
    update();
    QWidget::leaveEvent(event);
}

void CustomScroller::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A press only records where the drag starts; the value stays put until the mouse moves,
    // wherever on the scroller the press lands.
    model_.press(Point{event->position().x(), event->position().y()});
    update();
}

void CustomScroller::mouseMoveEvent(QMouseEvent* event) {
    if (!model_.isMousePressed || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const double value = model_.dragTo(Point{event->position().x(), event->position().y()}, height());
    update();
    if (onValueChanged) {
        onValueChanged(value);
    }
}

void CustomScroller::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && model_.isMousePressed) {
        model_.release();
        update();
    }
}

// The theme stays in the signature as every themed view takes one; this view's colours are fixed.
CustomScrollView::CustomScrollView(ThemeEnvironment& /*theme*/, std::function<QWidget*()> content,
                                   double width, double height, const QColor& backgroundColor,
                                   QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      width_(width),
      height_(height),
      area_(new QScrollArea(this)),
      scroller_(new CustomScroller(this)) {
    area_->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own for Tab: the focus moving through its content scrolls it.
    area_->setFocusPolicy(Qt::NoFocus);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setWidgetResizable(true);
    QPalette palette = area_->viewport()->palette();
    palette.setColor(QPalette::Window, backgroundColor);
    area_->viewport()->setPalette(palette);
    area_->viewport()->setAutoFillBackground(true);

    // The hidden bar still holds the scroll offset. Its range matters as much as its value: at
    // offset 150 a maximum of 600 puts the knob at 0.25, a maximum of 300 at 0.5.
    QScrollBar* bar = area_->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { syncScrollerFromArea(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { syncScrollerFromArea(); });
    scroller_->onValueChanged = [this](double value) { scrollToScrollerValue(value); };
    rebuild();
}

QWidget* CustomScrollView::contentWidget() const { return area_->widget(); }

void CustomScrollView::rebuild() {
    QWidget* built = content_ ? content_() : nullptr;
    if (built == nullptr) {
        // QScrollArea::setWidget ignores null and would keep the old content, so an empty widget
        // takes its place.
        built = new QWidget;
    }
    built->setAutoFillBackground(false);
    area_->setWidget(built);  // deletes the widget shown before
    syncScrollerFromArea();
}

void CustomScrollView::resizeEvent(QResizeEvent*) {
    area_->setGeometry(rect());
    // The scroller overlaps the area and takes no width from the content, so it has to stay on top
    // to be seen and dragged.
    scroller_->setGeometry(width() - CustomScroller::kWidth, 0, CustomScroller::kWidth, height());
    scroller_->raise();
}

void CustomScrollView::syncScrollerFromArea() {
    if (scroller_->model().isMousePressed) {
        return;  // the drag owns the value until the release
    }
    const QScrollBar* bar = area_->verticalScrollBar();
    // A maximum of 0 means that the content fits; the knob then rests at the top and nothing is
    // divided by zero.
    scroller_->setValue(bar->maximum() > 0 ? static_cast<double>(bar->value()) / bar->maximum() : 0.0);
}

void CustomScrollView::scrollToScrollerValue(double value) {
    const QWidget* document = area_->widget();
    if (document == nullptr) {
        return;
    }
    // A document 1000 high in a viewport of 400 has 600 to scroll, so 0.5 gives offset 300. A
    // document shorter than the viewport gives a negative offset, which the bar limits to its own
    // range.
    const float offset =
        static_cast<float>(document->height() - area_->viewport()->height()) * static_cast<float>(value);
    area_->verticalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
}

}  // namespace lumora::sdk
