/*
 * Draws a keyboard focus ring around the focused control, as a separate child widget of that
 * control's window. An application-wide tracker reacts to focus changes, pointer presses and moves
 * or resizes, works out the ring's rectangle and clip, and hands them to the window's ring view,
 * which looks up the theme and colour when it paints. Controls may register their own outline
 * through setFocusRingShape; the others get their rectangle. The tracker must be installed before
 * any ring can appear, and it needs the application object.
 */
#include "lumora/uikit/focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "focus_ring_tracker.h"
#include "lumora/uikit/control_description.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/uikit/theme_environment_qt.h"

namespace lumora::sdk {

namespace {

constexpr const char* kShapeProperty = "lumora.focusRingShape";
constexpr const char* kRingName = "lumora.focusRing";
// The contrast text needs; a look whose text has less asks that much of the ring.
constexpr double kTextContrast = 4.5;

// Child of its control, so it is freed with it. The control finds it through a dynamic property
// that stores its address as an integer; nothing checks the type on the way back, so only
// setFocusRingShape may write that property.
class ShapeHolder final : public QObject {
public:
    ShapeHolder(QWidget& control, std::function<FocusRingShape()> heldShape, ThemeEnvironment* heldTheme)
        : QObject(&control), shape(std::move(heldShape)), theme(heldTheme) {}
    std::function<FocusRingShape()> shape;
    ThemeEnvironment* theme;
};

const ShapeHolder* shapeHolder(const QWidget& control) {
    const QVariant held = control.property(kShapeProperty);
    return held.isValid() ? reinterpret_cast<const ShapeHolder*>(held.value<quintptr>()) : nullptr;
}

// The environment found from the control wins; the theme given at registration is only the
// fallback. The result may be null, and then the ring paints nothing.
ThemeEnvironment* themeOf(const QWidget& control) {
    if (ThemeEnvironment* theme = findThemeEnvironment(control)) return theme;
    const ShapeHolder* holder = shapeHolder(control);
    return holder ? holder->theme : nullptr;
}

// The ring over one window: a widget of its own, raised over the page, that lets the pointer through.
class FocusRingView final : public QWidget {
public:
    explicit FocusRingView(QWidget& window) : QWidget(&window) {
        setObjectName(kRingName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // `ring`: the ring's centre line; `clip`: what of it may show; both in the window's coordinates.
    void place(QWidget& control, const QRectF& ring, double radius, const QRectF& clip) {
        control_ = &control;
        const double half = kFocusRingWidth / 2;
        // Half the stroke lies outside the centre line, and one more unit leaves room for
        // antialiased edges. Rounding outwards to whole pixels keeps the stroke from being cut
        // off.
        const QRect frame = ring.adjusted(-half - 1, -half - 1, half + 1, half + 1).toAlignedRect();
        setGeometry(frame);
        ring_ = ring.translated(-frame.topLeft());
        clip_ = clip.translated(-frame.topLeft());
        radius_ = radius;
        // Siblings created or raised since the last placement would otherwise cover the ring.
        raise();
        show();
        // The geometry may be unchanged while the radius, clip or control differs, so a repaint is
        // requested explicitly.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ThemeEnvironment* theme = control_ ? themeOf(*control_) : nullptr;
        if (!theme) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(clip_);
        QPainterPath path;
        path.addRoundedRect(ring_, radius_, radius_);
        strokePath(painter, path, QPen(focusRingColor(*theme), kFocusRingWidth));
    }

private:
    // The view belongs to the window and can outlive the control; the pointer then becomes null
    // and painting stops early.
    QPointer<QWidget> control_;
    QRectF ring_;
    QRectF clip_;
    double radius_ = 0;
};

// Looks at direct children only. The cast relies on no other child of the window bearing this
// object name.
FocusRingView* ringIn(const QWidget& window) {
    for (QObject* child : window.children()) {
        if (child->objectName() == QLatin1String(kRingName)) return static_cast<FocusRingView*>(child);
    }
    return nullptr;
}

// Follows the focus and the pointer of the whole application: places the ring around the focused
// control while its window is in keyboard mode, and follows the control when it or a parent moves.
class FocusRingTracker final : public QObject {
public:
    // Starts from the current focus widget, since focus may have been set before the tracker
    // existed.
    FocusRingTracker() : QObject(qApp), focused_(QApplication::focusWidget()) {
        qApp->installEventFilter(this);
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            focused_ = now;
            place();
        });
    }

    void place() {
        QWidget* control = focused_;
        // Qt's own push buttons (a message box's) draw the focus their style gives them.
        if (!control || detail::isFocusRing(*control) || !control->isVisible() || !showsFocusRing(*control) ||
            control->inherits("QPushButton") || control->inherits("QToolButton")) {
            hideRing();
            return;
        }
        QWidget* window = control->window();
        const FocusRingShape shape = focusRingShape(*control);
        const QPointF origin = control->mapTo(window, QPoint(0, 0));
        // Distance from the control's box to the stroke's centre line, which leaves exactly the
        // gap between the box and the stroke's inner edge. The same distance is added to the
        // radius below, so the ring's corners stay concentric with the control's.
        const double out = kFocusRingGap + kFocusRingWidth / 2;
        const QRectF ring = shape.box.translated(origin).adjusted(-out, -out, out, out);
        // What a scroll view shows of the control, and the window: the ring may lie outside the
        // control's own parents, which are often no larger than the control.
        QRectF clip(window->rect());
        // Each enclosing viewport narrows the clip, so nested scroll views show only their common
        // part: viewports spanning y 0 to 300 and 200 to 500 leave 200 to 300.
        for (QWidget* at = control->parentWidget(); at && at != window; at = at->parentWidget()) {
            const auto* area = qobject_cast<QAbstractScrollArea*>(at->parentWidget());
            if (area && area->viewport() == at) clip &= QRectF(at->mapTo(window, QPoint(0, 0)), at->size());
        }
        if (!clip.intersects(
                ring.adjusted(-kFocusRingWidth, -kFocusRingWidth, kFocusRingWidth, kFocusRingWidth))) {
            hideRing();
            return;
        }
        FocusRingView* view = ringIn(*window);
        if (!view) view = new FocusRingView(*window);
        // Focus went to another window: its old view is hidden but kept for reuse, so one ring
        // shows at a time.
        if (shown_ && shown_ != view) shown_->hide();
        shown_ = view;
        view->place(*control, ring, shape.radius + out, clip);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
                // The pointer ends the keyboard mode of its window, as desktop controls do.
                if (watched->isWidgetType()) {
                    QWidget* window = static_cast<QWidget*>(watched)->window();
                    if (window->testAttribute(Qt::WA_KeyboardFocusChange)) {
                        // Must be cleared before place(), which reads it through showsFocusRing
                        // and then hides the ring.
                        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
                        place();
                    }
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                // An ancestor's move shifts the control within the window without the control
                // itself getting an event. The ring's own events are left out because place()
                // causes them.
                if (shown_ && focused_ && watched->isWidgetType() &&
                    !detail::isFocusRing(*static_cast<QWidget*>(watched)) &&
                    (watched == focused_ || static_cast<QWidget*>(watched)->isAncestorOf(focused_))) {
                    place();
                }
                break;
            default:
                break;
        }
        // The filter only observes; every event goes on to its receiver.
        return false;
    }

private:
    void hideRing() {
        if (shown_) shown_->hide();
        shown_ = nullptr;
    }

    QPointer<QWidget> focused_;
    QPointer<FocusRingView> shown_;
};

FocusRingTracker* tracker = nullptr;

}  // namespace

namespace detail {

void installFocusRingTracker() {
    if (!tracker) tracker = new FocusRingTracker;
}

bool isFocusRing(const QWidget& widget) { return widget.objectName() == QLatin1String(kRingName); }

}  // namespace detail

QColor lookGround(const ThemeKey& key) {
    if (key == ThemeKey::velmorTheme) return Qt::black;
    if (key == ThemeKey::qorTheme) return QColor(18, 20, 30);
    return QColor(241, 243, 247);
}

QColor focusRingColor(const ThemeEnvironment& theme) {
    const QColor ground = lookGround(theme.currentTheme());
    const QColor accent = composited(toQColor(theme.themedColor(ColorAsset::brandPrimary)), ground);
    const QColor text = composited(toQColor(theme.themedColor(ColorAsset::textPrimaryColor)), ground);
    const double wanted = std::min(contrastRatio(text, ground), kTextContrast);
    // Toward the text colour in tenths: the nearest to the accent that stands out enough.
    for (int tenth = 0; tenth <= 10; ++tenth) {
        const double t = tenth / 10.0;
        const QColor mixed =
            QColor::fromRgbF(static_cast<float>(accent.redF() * (1 - t) + text.redF() * t),
                             static_cast<float>(accent.greenF() * (1 - t) + text.greenF() * t),
                             static_cast<float>(accent.blueF() * (1 - t) + text.blueF() * t));
        if (contrastRatio(mixed, ground) >= wanted) return mixed;
    }
    // Tenth 10 is the text colour itself, so this is reached only if rounding in the mix leaves it
    // just short.
    return text;
}

// A second call reuses the holder and replaces the shape; a null theme keeps the earlier one. A
// ring already on screen is not moved here: call focusRingShapeChanged for that.
void setFocusRingShape(QWidget& control, std::function<FocusRingShape()> shape, ThemeEnvironment* theme) {
    installControlSupport();
    if (auto* held = reinterpret_cast<ShapeHolder*>(control.property(kShapeProperty).value<quintptr>())) {
        held->shape = std::move(shape);
        if (theme) held->theme = theme;
        return;
    }
    auto* holder = new ShapeHolder(control, std::move(shape), theme);
    control.setProperty(kShapeProperty, QVariant::fromValue(reinterpret_cast<quintptr>(holder)));
}

// The box is in the control's own coordinates. An empty function counts as no registration and
// gives the full rectangle with radius 4.
FocusRingShape focusRingShape(const QWidget& control) {
    const ShapeHolder* holder = shapeHolder(control);
    if (holder && holder->shape) return holder->shape();
    return FocusRingShape{QRectF(control.rect()), 4};
}

void focusRingShapeChanged(const QWidget& control) {
    if (tracker && control.hasFocus()) tracker->place();
}

bool showsFocusRing(const QWidget& control) {
    return control.hasFocus() && control.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

// A window keeps its view after the ring is hidden, so finding one is not enough; it must also be
// visible.
QWidget* shownFocusRing(const QWidget& window) {
    FocusRingView* view = ringIn(window);
    return view && view->isVisible() ? view : nullptr;
}

}  // namespace lumora::sdk
