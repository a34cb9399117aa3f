/*
 * Draws the overlay windows shown while another window is being placed, and keeps them by title.
 * The show methods build a view, shape it first when translucency is not drawn, and pass it to
 * open(), which shows it and takes ownership in windows_. updateFrameEvent() later finds the view
 * by title and swaps its content, and closeWindow() destroys it. placedByDesktop_ runs beside
 * windows_ under the same titles, so opening and closing must keep the two in step. In the frame
 * event view, painting and the window shape both read the same content geometry and have to agree
 * on what is visible.
 */
#include "pages/overlay_windows.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "lumora/platform/window_control.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_table.h"

namespace lumora::multimonitor {

namespace {

constexpr double kCornerRadius = 5;

QColor assetColor(const char* name, const sdk::BundlePtr& bundle) {
    return sdk::toQColor(sdk::namedColor(name, bundle));
}

// Replays the toolkit-neutral outline into a Qt path element by element, so order matters: each
// line or arc continues from the point where the previous element ended.
QPainterPath qtPath(const Rect& rect, double radius, Corners corners) {
    QPainterPath path;
    for (const auto& e : roundedRectanglePath(rect, radius, corners)) {
        switch (e.kind) {
            case PathElement::Kind::move:
                path.moveTo(e.x, e.y);
                break;
            case PathElement::Kind::line:
                path.lineTo(e.x, e.y);
                break;
            case PathElement::Kind::arc: {
                // Qt counts angles in degrees, anticlockwise with y up; the outline's angles run with y down.
                const QRectF box(e.x - e.radius, e.y - e.radius, 2 * e.radius, 2 * e.radius);
                // Negating turns the y-down angle into Qt's y-up one: a start of pi/2, which
                // points down here, becomes -90 degrees, also down in Qt. The sweep flips for the
                // same reason, so pi to 3*pi/2 becomes -90 degrees, a quarter turn clockwise from
                // left to top.
                const double start = -e.startAngle * 180 / M_PI;
                const double sweep = -(e.endAngle - e.startAngle) * 180 / M_PI;
                path.arcTo(box, start, sweep);
                break;
            }
            case PathElement::Kind::close:
                path.closeSubpath();
                break;
        }
    }
    return path;
}

QRectF qtRect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

void paintMainTile(QPainter& painter, const DropTarget& target, const sdk::BundlePtr& bundle) {
    painter.fillPath(qtPath(target.rect, kCornerRadius, target.corners), assetColor("Layout_main", bundle));
    // Centres a 48 x 32 icon in the tile: with the tile at x 10 and 100 wide, the icon starts at
    // 10 + (100 - 48) / 2 = 36. A tile smaller than the icon gives a negative offset, and the icon
    // then overhangs evenly on both sides.
    const QRectF icon(target.rect.x + (target.rect.width - 48) / 2,
                      target.rect.y + (target.rect.height - 32) / 2, 48, 32);
    QPainterPath iconPath;
    iconPath.addRoundedRect(icon, 1, 1);
    painter.fillPath(iconPath, assetColor("Layout_screen_id", bundle));
    painter.setPen(QPen(Qt::white, 2));
    // A pen of 2 reaches 1 to each side of its path, so pulling the rectangle in by 1 keeps the
    // whole stroke inside the icon box.
    painter.drawRoundedRect(icon.adjusted(1, 1, -1, -1), 1, 1);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(icon, Qt::AlignCenter, QString::number(target.frameID));
}

void paintStrip(QPainter& painter, const DropTarget& target, const sdk::BundlePtr& bundle) {
    painter.fillPath(qtPath(target.rect, kCornerRadius, target.corners), assetColor("Layout_main", bundle));
    const double cx = target.rect.x + target.rect.width / 2;
    const double cy = target.rect.y + target.rect.height / 2;
    QColor grip(Qt::white);
    grip.setAlphaF(0.4);
    // The two grip bars cover cy - 3 to cy - 1 and cy + 1 to cy + 3, which leaves a gap of 2
    // centred on the middle of the strip.
    painter.fillRect(QRectF(cx - 6, cy - 3, 12, 2), grip);
    painter.fillRect(QRectF(cx - 6, cy + 1, 12, 2), grip);
}

// A rounded rectangle as a region of whole pixels, for a window's shape.
QRegion roundedRegion(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    // The curve is flattened to a polygon and its points rounded to integers, because a QRegion
    // holds whole pixels. The corners of a shape made here are therefore stepped, not antialiased.
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

constexpr double kMaskRadius = 10;
constexpr double kScreenIDRadius = 10;
constexpr double kMaskLineWidth = 3;

// Where the window goes: a white line round it, filled with translucent white where a compositing
// manager lets the window under it show through; without one, the line alone.
class MaskView final : public QWidget {
public:
    explicit MaskView(bool outlineOnly) : outlineOnly_(outlineOnly) {}

    // The line round a window of `area` and what its antialiased edges touch.
    static QRegion outline(const QRectF& area) {
        // The line is 3 wide and one more pixel is kept for its soft inner edge, so the ring is 4
        // thick. For a 200 x 100 area the hole is 192 x 92 starting at (4, 4), and its radius of
        // 10 - 4 = 6 keeps the inner corners concentric with the outer ones.
        const double inset = kMaskLineWidth + 1;
        return roundedRegion(area, kMaskRadius) -
               roundedRegion(area.adjusted(inset, inset, -inset, -inset), kMaskRadius - inset);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so an inset of 1.5 puts the line of 3 exactly between
        // the window's edge and 3 pixels inside. Without it the outer half would be clipped.
        const double half = kMaskLineWidth / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kMaskRadius, kMaskRadius);
        if (!outlineOnly_) {
            QColor fill(Qt::white);
            fill.setAlphaF(0.5);
            painter.fillPath(path, fill);
        }
        // Drawn after the fill, which reaches to the middle of the line, so that the line stays
        // solid white over it.
        painter.setPen(QPen(Qt::white, kMaskLineWidth));
        painter.drawPath(path);
    }

private:
    bool outlineOnly_;
};

// A dark, mostly opaque rounded plate that fills the whole widget, with the screen's number
// centred on it. The font size is in pixels, so it does not scale with the window's frame.
class ScreenIDView final : public QWidget {
public:
    explicit ScreenIDView(std::int64_t screenID) : screenID_(screenID) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kScreenIDRadius, kScreenIDRadius);
        QColor fill(Qt::black);
        fill.setAlphaF(0.8);
        painter.fillPath(path, fill);
        QFont font = painter.font();
        font.setPixelSize(104);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(screenID_));
    }

private:
    std::int64_t screenID_;
};

}  // namespace

FrameEventView::FrameEventView(sdk::BundlePtr bundle, OverlayContent content)
    : bundle_(std::move(bundle)), content_(std::move(content)) {}

// The content is replaced first because paintedRegion() reads content_. A shaped window needs its
// new mask before the repaint, or tiles that appear with this content would be cut off by the old
// shape.
void FrameEventView::setContent(OverlayContent content) {
    content_ = std::move(content);
    if (shaped_) {
        setMask(paintedRegion());
    }
    update();
}

void FrameEventView::shapeToWhatItPaints() {
    shaped_ = true;
    setMask(paintedRegion());
}

// Must follow paintEvent() exactly: the same radii, and the same rule that layout targets count
// only while the panel is visible. Anything painted outside this region is clipped away in a
// shaped window, and any surplus region shows as an unpainted patch.
QRegion FrameEventView::paintedRegion() const {
    const auto& geometry = content_.geometry;
    QRegion painted;
    if (content_.panelVisible) {
        painted += roundedRegion(qtRect(geometry.panel), 5);
    }
    for (const DropTarget& target : geometry.targets) {
        if (target.type == FrameEventType::layout && !content_.panelVisible) {
            continue;
        }
        painted += QRegion(qtPath(target.rect, kCornerRadius, target.corners).toFillPolygon().toPolygon(),
                           Qt::WindingFill);
    }
    return painted;
}

void FrameEventView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& geometry = content_.geometry;
    if (content_.panelVisible) {
        QPainterPath panel;
        panel.addRoundedRect(qtRect(geometry.panel), 5, 5);
        painter.fillPath(panel, assetColor("Layout_main", bundle_));
    }
    for (std::size_t i = 0; i < geometry.targets.size(); ++i) {
        const DropTarget& target = geometry.targets[i];
        if (target.type == FrameEventType::layout && !content_.panelVisible) {
            continue;
        }
        // `highlighted` is matched against the position in geometry.targets, so it is only
        // meaningful for this content's own order. The opacity is set for each target because the
        // painter keeps it: without the 1.0, targets after the highlighted one would be faded too.
        painter.setOpacity(content_.highlighted == i ? 0.6 : 1.0);
        switch (target.type) {
            case FrameEventType::main:
                paintMainTile(painter, target, bundle_);
                break;
            case FrameEventType::sub:
                paintStrip(painter, target, bundle_);
                break;
            case FrameEventType::layout:
                painter.fillPath(qtPath(target.rect, kCornerRadius, target.corners),
                                 assetColor("Layout_style", bundle_));
                break;
        }
    }
}

QtOverlayHost::QtOverlayHost(sdk::BundlePtr bundle, std::function<bool()> composited)
    : bundle_(std::move(bundle)), composited_(std::move(composited)) {}
QtOverlayHost::~QtOverlayHost() = default;

// Takes ownership of `widget`, which must be a fresh, parentless one; the returned pointer is only
// borrowed. Flags, attributes, title and geometry are all set before show(), so the window first
// appears with them in place.
QWidget* QtOverlayHost::open(const std::string& title, QWidget* widget, const Rect& frame) {
    // Past the window manager (override-redirect on X11): placed exactly where asked, on the screen the
    // frame lies on, above the window being dragged, never focused and never in a task list.
    widget->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->setWindowTitle(QString::fromStdString(title));
    // The casts drop fractions rather than rounding, so a width of 99.9 becomes 99.
    widget->setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                        static_cast<int>(frame.height));
    widget->show();
    // Where the compositor places every window itself (Wayland), the desktop's window control is asked.
    const auto control = platform::systemWindowControl();
    if (control && control->placeOwnWindow(title, {frame.x, frame.y}, {frame.width, frame.height})) {
        placedByDesktop_[title] = frame;
    } else {
        // A window opened earlier under this title may have left a frame here; if it stayed,
        // windowFrame() would report it instead of the widget's own geometry.
        placedByDesktop_.erase(title);
    }
    // Destroys the window previously held under this title, if there was one.
    windows_[title].reset(widget);
    return widget;
}

// The empty function is tested first because calling it would throw std::bad_function_call.
bool QtOverlayHost::composited() const { return !composited_ || composited_(); }

// Without a compositing manager a window's transparent parts are drawn opaque (black), hiding the
// screen and the window being placed: each overlay window is then shaped to what it paints.
void QtOverlayHost::showFrameEvent(const Rect& frame, const OverlayContent& content) {
    auto* view = new FrameEventView(bundle_, content);
    // Shaped before open() shows it, so the window never appears as a full rectangle.
    if (!composited()) {
        view->shapeToWhatItPaints();
    }
    open(kFrameEventTitle, view, frame);
}

// Changes the content only, not the window's frame. When no such window is open, window() gives
// null, the cast gives null too, and the call does nothing.
void QtOverlayHost::updateFrameEvent(const OverlayContent& content) {
    if (auto* view = dynamic_cast<FrameEventView*>(window(kFrameEventTitle))) {
        view->setContent(content);
    }
}

void QtOverlayHost::showScreenID(std::int64_t screenID, const Rect& frame) {
    auto* view = new ScreenIDView(screenID);
    if (!composited()) {
        // The widget has no geometry until open(), so the shape is built from the requested size.
        // It starts at (0, 0) because a mask is in the widget's own coordinates.
        view->setMask(roundedRegion(QRectF(0, 0, frame.width, frame.height), kScreenIDRadius));
    }
    open(frameIDTitle(screenID), view, frame);
}

void QtOverlayHost::showFrameMask(const Rect& frame) {
    // Asked once, so that the view's fill and the window's shape rest on the same answer.
    const bool outlineOnly = !composited();
    auto* view = new MaskView(outlineOnly);
    if (outlineOnly) {
        view->setMask(MaskView::outline(QRectF(0, 0, frame.width, frame.height)));
    }
    open(kFrameMaskTitle, view, frame);
}

std::optional<Rect> QtOverlayHost::windowFrame(const std::string& title) const {
    const QWidget* widget = window(title);
    if (widget == nullptr) {
        return std::nullopt;
    }
    // The desktop's placement wins over the widget's geometry, but only after the check above that
    // the window is still open.
    if (const auto placed = placedByDesktop_.find(title); placed != placedByDesktop_.end()) {
        return placed->second;
    }
    const QRect g = widget->geometry();
    return Rect{static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
                static_cast<double>(g.height())};
}

// Erasing the map entry deletes the widget, so pointers obtained from window() dangle afterwards.
// An unknown title is harmless and returns false.
bool QtOverlayHost::closeWindow(const std::string& title) {
    placedByDesktop_.erase(title);
    return windows_.erase(title) > 0;
}

QWidget* QtOverlayHost::window(const std::string& title) const {
    const auto it = windows_.find(title);
    return it == windows_.end() ? nullptr : it->second.get();
}

}  // namespace lumora::multimonitor
