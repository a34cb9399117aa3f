/*
 * Moves keyboard focus by where controls are drawn rather than by the order they were made. The
 * widget tree is walked from the topmost shown layer, or from the window if there is none;
 * siblings are sorted into rows, and parts lying under a cover are left out. Layers and covers are
 * marked by dynamic properties, so a mark goes with its widget. Entering a layer stores the
 * previous focus in a child object of that layer, and leaving it gives the focus back.
 */
#include "lumora/uikit/focus_order.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "focus_ring_tracker.h"

namespace lumora::sdk {

namespace {

constexpr const char* kLayerProperty = "lumora.focusLayer";
constexpr const char* kCoverProperty = "lumora.focusCover";
constexpr int kScrollMargin = 12;

bool takesTab(const QWidget& widget) {
    // A widget with a focus proxy is left out because setFocus() would land on the proxy instead.
    return widget.isVisible() && widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus) &&
           !widget.focusProxy();
}

bool holdsTabStop(const QWidget& widget) {
    if (takesTab(widget)) return true;
    for (QObject* object : widget.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden() && holdsTabStop(*child)) return true;
    }
    return false;
}

// The shown children of `parent` that hold a control, in drawing order (see drawingFocusOrder). Those
// without one (a drawing laid over the whole parent) would only join rows that are not there.
std::vector<QWidget*> childrenInRows(const QWidget& parent) {
    std::vector<QWidget*> children;
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden() && !detail::isFocusRing(*child) &&
            holdsTabStop(*child)) {
            children.push_back(child);
        }
    }
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    std::vector<QWidget*> ordered;
    for (std::size_t first = 0; first < children.size();) {
        // A row takes in the children whose top lies above the middle of its first one: with top
        // 10 and height 20, a top of 18 joins and one of 20 starts the next row. Grouping is a
        // second pass since "same row" is not transitive and could not serve as a sort's
        // comparison.
        const QRect lead = children[first]->geometry();
        std::size_t end = first + 1;
        while (end < children.size() && children[end]->y() < lead.top() + lead.height() / 2) ++end;
        std::stable_sort(children.begin() + static_cast<std::ptrdiff_t>(first),
                         children.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        ordered.insert(ordered.end(), children.begin() + static_cast<std::ptrdiff_t>(first),
                       children.begin() + static_cast<std::ptrdiff_t>(end));
        first = end;
    }
    return ordered;
}

// Whether a shown cover made after `child` among its siblings lies over all of it.
bool covered(const QWidget& parent, const QWidget& child) {
    bool after = false;
    for (QObject* object : parent.children()) {
        if (object == &child) {
            after = true;
            continue;
        }
        auto* sibling = qobject_cast<QWidget*>(object);
        // The cover must contain the child completely; a child still showing at one edge stays
        // reachable by Tab.
        if (after && sibling && !sibling->isHidden() && sibling->property(kCoverProperty).toBool() &&
            sibling->geometry().contains(child.geometry())) {
            return true;
        }
    }
    return false;
}

void collect(const QWidget& parent, std::vector<QWidget*>& out) {
    for (QWidget* child : childrenInRows(parent)) {
        // Skipping here drops the whole subtree under the cover, not just the child itself.
        if (covered(parent, *child)) continue;
        if (takesTab(*child)) out.push_back(child);
        collect(*child, out);
    }
}

// The last shown layer in painting order: children paint over their parent, later siblings over
// earlier ones.
void topLayer(QWidget& at, QWidget*& found) {
    for (QObject* object : at.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden()) continue;
        // Later finds replace earlier ones, so a layer nested in another wins over it.
        if (child->property(kLayerProperty).toBool()) found = child;
        topLayer(*child, found);
    }
}

// Where the focus was before a layer took it.
class FocusBefore final : public QObject {
public:
    FocusBefore(QWidget& layer, QWidget* focused) : QObject(&layer), before(focused) {}
    QPointer<QWidget> before;
};

FocusBefore* focusBeforeOf(QWidget& layer) {
    for (QObject* child : layer.children()) {
        // FocusBefore has no Q_OBJECT macro, so qobject_cast cannot be used for it.
        if (auto* held = dynamic_cast<FocusBefore*>(child)) return held;
    }
    return nullptr;
}

}  // namespace

std::vector<QWidget*> drawingFocusOrder(QWidget& root) {
    std::vector<QWidget*> order;
    collect(root, order);
    return order;
}

bool focusNextInDrawingOrder(QWidget& window, bool forward) {
    const std::vector<QWidget*> order = drawingFocusOrder(focusRoot(window));
    if (order.empty()) return false;
    const auto at = std::find(order.begin(), order.end(), QApplication::focusWidget());
    std::size_t next;
    if (at == order.end()) {
        next = forward ? 0 : order.size() - 1;
    } else {
        const auto index = static_cast<std::size_t>(at - order.begin());
        // Wraps at both ends. Adding the size before taking 1 away keeps the unsigned index from
        // underflowing: from 0 of 3, backward gives (0 + 3 - 1) % 3 = 2.
        next = forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size();
    }
    QWidget* control = order[next];
    control->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    scrollIntoView(*control);
    return true;
}

void setFocusLayer(QWidget& layer) { layer.setProperty(kLayerProperty, true); }

void setFocusCover(QWidget& cover) { cover.setProperty(kCoverProperty, true); }

bool coveredFromTab(const QWidget& widget) {
    // A cover over an ancestor hides the widget as well, so each level up to the window is
    // checked.
    for (const QWidget* at = &widget; at->parentWidget() && !at->isWindow(); at = at->parentWidget()) {
        if (covered(*at->parentWidget(), *at)) return true;
    }
    return false;
}

QWidget& focusRoot(QWidget& window) {
    QWidget* found = nullptr;
    topLayer(window, found);
    return found ? *found : window;
}

// Call it once the layer is shown: drawingFocusOrder() takes visible controls only, and without
// one the layer itself is given the focus. Nothing happens if the focus is in another window or
// already inside.
void enterFocusLayer(QWidget& layer) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != layer.window()) return;
    if (layer.isAncestorOf(focused)) return;
    if (FocusBefore* held = focusBeforeOf(layer)) {
        held->before = focused;
    } else {
        new FocusBefore(layer, focused);
    }
    const std::vector<QWidget*> order = drawingFocusOrder(layer);
    QWidget* first = order.empty() ? &layer : order.front();
    first->setFocus(Qt::OtherFocusReason);
}

void leaveFocusLayer(QWidget& layer) {
    FocusBefore* held = focusBeforeOf(layer);
    QWidget* focused = QApplication::focusWidget();
    if (!held || !held->before || (focused && focused->window() != layer.window())) return;
    QWidget* before = held->before;
    // Cleared before the focus moves, so a second call does nothing.
    held->before = nullptr;
    if (before->isVisible() && before->isEnabled()) before->setFocus(Qt::OtherFocusReason);
}

void scrollIntoView(QWidget& control) {
    // Goes on past the first scroll area, so that nested ones each bring the control into view.
    for (QWidget* at = control.parentWidget(); at; at = at->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(at);
            area && area->widget() && area->widget()->isAncestorOf(&control)) {
            area->ensureWidgetVisible(&control, kScrollMargin, kScrollMargin);
        }
    }
}

}  // namespace lumora::sdk
