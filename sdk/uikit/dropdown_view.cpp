/*
 * Draws and runs a dropdown: a head button with a list that opens over the rest of the window.
 * Clicks and keys do not open or close the list directly; they call the model, whose observer runs
 * DropdownView::sync(), and that opens, rebuilds, refreshes or closes the list to match. The list
 * is a child of the window, so it has to be placed, hidden and deleted by hand as the view moves,
 * hides or goes. Keyboard focus stays on the head, which marks a row by setting its hover flag.
 */
#include "lumora/uikit/dropdown_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

// The list's background is the same in every look.
const Color kListBackground = Color::rgb(35, 39, 47);
constexpr double kListCornerRadius = 5;

}  // namespace

DropdownListOutline::DropdownListOutline(ThemeEnvironment& theme, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    // The outline covers the whole list, so without this attribute it would take the clicks meant
    // for the rows below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropdownListOutline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    outlineRoundedRect(painter, QRectF(rect()), kListCornerRadius,
                       theme_.themedColor(ColorAsset::comboBoxExpandedAreaBorder));
}

DropdownOpenList::~DropdownOpenList() {
    // The list usually belongs to the window, not to the dropdown, so Qt would not delete it
    // together with the view.
    if (list_) {
        delete list_.data();
    }
}

// Fits the list once per opening. shift_ keeps how far the fitted top lies from the wanted one,
// and place() adds it on each later move: with a wanted top of 34 and a fitted top of -124, shift_
// is -158, and place() gets back to 34 - 158 = -124.
void DropdownOpenList::open(ThemeEnvironment& theme, QWidget& dropdown, double width, double height,
                            double top, std::function<QWidget*()> content) {
    QWidget* host = dropdown.window() != &dropdown ? dropdown.window() : &dropdown;
    shift_ = 0;
    if (host != &dropdown) {
        const Fit fitted =
            fit(dropdown.mapTo(host, QPoint(0, 0)).y(), dropdown.height(), top, height, host->height());
        shift_ = fitted.top - top;
        height = fitted.height;
    }
    auto* list = new QWidget(host);
    list_ = list;
    list->resize(roundedPoints(width), roundedPoints(height));
    auto* scroll =
        new CustomScrollView(theme, std::move(content), width, height, toQColor(kListBackground), list);
    scroll->setGeometry(0, 0, roundedPoints(width), roundedPoints(height));
    auto* outline = new DropdownListOutline(theme, list);
    outline->setGeometry(0, 0, roundedPoints(width), roundedPoints(height));
    outline->raise();
    // The dropdown gets no move event when an ancestor moves, so it filters their events to place
    // the list again. The host is left out because the list, as its child, moves along with it.
    for (QWidget* parent = dropdown.parentWidget(); parent && parent != host;
         parent = parent->parentWidget()) {
        parent->installEventFilter(&dropdown);
    }
    place(dropdown, top);
    list->show();
    list->raise();
}

QWidget* DropdownOpenList::column(std::size_t count,
                                  const std::function<QWidget*(std::size_t, QWidget*)>& makeRow) {
    // The column starts without a parent, so whoever receives it must take it over. Margins and
    // spacing are zero so that the rows add up to the content height that listGeometry() reckons
    // with.
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < count; ++i) {
        layout->addWidget(makeRow(i, widget));
    }
    return widget;
}

void DropdownOpenList::close() {
    if (list_) {
        // A row's click may be what closes the list: let it return before the row goes.
        list_->hide();
        list_->deleteLater();
        list_ = nullptr;
    }
}

void DropdownOpenList::place(QWidget& dropdown, double top) {
    if (!list_) {
        return;
    }
    QWidget* host = list_->parentWidget();
    const QPoint offset(0, roundedPoints(top + shift_));
    list_->move(host == &dropdown ? offset : dropdown.mapTo(host, offset));
    list_->raise();
}

// Takes headTop in host coordinates and returns a top relative to the head. The list goes below if
// it fits, else above if it fits there, else to the side with more room, cut down to that room; a
// tie goes below. With headTop 100, headHeight 30, top 34, height 200 and hostHeight 300 there are
// 166 below and 96 above, so the result is top 34 and height 166.
DropdownOpenList::Fit DropdownOpenList::fit(double headTop, double headHeight, double top, double height,
                                            double hostHeight) {
    const double roomBelow = hostHeight - (headTop + top);
    if (height <= roomBelow) {
        return {top, height};
    }
    // Above, the list keeps the gap it has below the head.
    const double gap = std::max(0.0, top - headHeight);
    const double roomAbove = headTop - gap;
    if (height <= roomAbove) {
        return {-gap - height, height};
    }
    if (roomBelow >= roomAbove) {
        return {top, std::max(1.0, roomBelow)};
    }
    return {-gap - roomAbove, std::max(1.0, roomAbove)};
}

double DropdownHeadButton::labelWidth() const {
    // The arrow's place is worked out as in paintEvent(), so both must change together. A missing
    // arrow image has width 0, which leaves the label more room.
    const DropdownHeadLook look = currentLook();
    const QImage arrow = loadKitImage(look.arrow);
    const double arrowLeft = look.width - DropdownHeadLook::kArrowPadding - arrow.width();
    return std::max(0.0, arrowLeft - kArrowGap - DropdownHeadLook::kLabelPadding);
}

QString DropdownHeadButton::shownText() const {
    const QFontMetricsF metrics(kitFont(DropdownHeadLook::kFontSize));
    return metrics.elidedText(text(), Qt::ElideRight, labelWidth());
}

void DropdownHeadButton::paintEvent(QPaintEvent*) {
    const DropdownHeadLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, look.width, look.height);
    outlineRoundedRect(painter, box, DropdownHeadLook::kCornerRadius, look.borderColor);
    // The fill goes over the outline's inner half, as the outline is drawn first.
    painter.fillPath(
        roundedRectPath(box.adjusted(0.5, 0.5, -0.5, -0.5), DropdownHeadLook::kCornerRadius - 0.5),
        toQColor(look.fillColor));

    const QImage arrow = loadKitImage(look.arrow);
    const double arrowLeft = look.width - DropdownHeadLook::kArrowPadding - arrow.width();
    if (!arrow.isNull()) {
        painter.drawImage(QPointF(arrowLeft, (look.height - arrow.height()) / 2), arrow);
    }
    painter.setFont(kitFont(DropdownHeadLook::kFontSize));
    painter.setPen(toQColor(look.labelColor));
    painter.drawText(QRectF(DropdownHeadLook::kLabelPadding, 0, labelWidth(), look.height),
                     Qt::AlignLeft | Qt::AlignVCenter, shownText());

    if (look.cornerArcColor) {
        const double r = DropdownHeadLook::kArcRadius;
        // Together with the 0.5 in the centres this puts the one-pixel line on pixel centres: at a
        // width of 100 the arcs reach from x 0.5 to x 99.5, whatever the radius.
        const double w = look.width - 1, h = look.height - 1;
        QPainterPath arcs;
        // Each arc runs clockwise over a quarter, from the corner's outer side to its top or bottom.
        const struct {
            double cx, cy, start;
        } corners[] = {{r + 0.5, r + 0.5, 180},
                       {w - r + 0.5, r + 0.5, 90},
                       {r + 0.5, h - r + 0.5, 270},
                       {w - r + 0.5, h - r + 0.5, 0}};
        for (const auto& c : corners) {
            const QRectF circle(c.cx - r, c.cy - r, 2 * r, 2 * r);
            // Moving first starts a separate subpath; arcTo() alone would join the corners with
            // straight lines. Qt counts angles counterclockwise, so the sweep of -90 runs
            // clockwise.
            arcs.arcMoveTo(circle, c.start);
            arcs.arcTo(circle, c.start, -90);
        }
        QPen pen(toQColor(*look.cornerArcColor), 1.0, Qt::SolidLine, Qt::RoundCap);
        strokePath(painter, arcs, pen);
    }
}

void DropdownRowButton::paintEvent(QPaintEvent*) {
    const DropdownRowLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, look.width, look.height), toQColor(look.backgroundColor));
    double textRight = look.width;
    if (look.checkmark) {
        const QImage mark = loadKitImage(*look.checkmark);
        if (!mark.isNull()) {
            textRight = look.width - DropdownRowLook::kCheckmarkPadding - mark.width();
            painter.drawImage(QPointF(textRight, (look.height - mark.height()) / 2), mark);
        }
    }
    painter.setFont(kitFont(DropdownRowLook::kFontSize));
    painter.setPen(toQColor(look.labelColor));
    painter.drawText(
        QRectF(DropdownRowLook::kLabelPadding, 0, textRight - DropdownRowLook::kLabelPadding, look.height),
        Qt::AlignLeft | Qt::AlignVCenter, text());
}

DropdownHeadKeys::DropdownHeadKeys(ThemedButton& head, QWidget& dropdown, Hooks hooks,
                                   ThemeEnvironment& theme)
    : QObject(&head), head_(head), hooks_(std::move(hooks)) {
    head.installEventFilter(this);
    setFocusRingShape(
        head,
        [&head] {
            return FocusRingShape{QRectF(head.rect()), DropdownHeadLook::kCornerRadius};
        },
        &theme);
    ControlDescription description;
    description.role = QAccessible::ComboBox;
    description.name = [&dropdown] { return dropdown.accessibleName(); };
    description.value = [this] { return hooks_.chosen(); };
    description.expanded = [this] { return std::optional(hooks_.isOpen()); };
    describeControl(head, std::move(description));
    // Starting from the present values keeps the first sync() from announcing a change that did
    // not happen.
    wasOpen_ = hooks_.isOpen();
    wasChosen_ = hooks_.chosen();
}

bool DropdownHeadKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &head_) return false;
    if (event->type() == QEvent::KeyPress && keyPressed(static_cast<const QKeyEvent&>(*event))) {
        return true;
    }
    // The press was the dropdown's: the button must not see its release either.
    if (event->type() == QEvent::KeyRelease && !head_.isDown()) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    // Leaving an open list by Tab closes it. tapHead() toggles, hence the check that the list is
    // open; a focus loss for another reason changes nothing here.
    if (event->type() == QEvent::FocusOut && hooks_.isOpen()) {
        const auto reason = static_cast<const QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) hooks_.tapHead();
    }
    return false;
}

// Compares with the last seen values so that only real changes are announced. The highlight is
// kept as an index because rows can be rebuilt, and it is dropped when the list closes.
void DropdownHeadKeys::sync() {
    const bool open = hooks_.isOpen();
    if (!open) highlighted_.reset();
    if (open != wasOpen_) {
        wasOpen_ = open;
        controlStateChanged(head_);
    }
    if (const QString chosen = hooks_.chosen(); chosen != wasChosen_) {
        wasChosen_ = chosen;
        controlValueChanged(head_);
    }
    if (open && highlighted_) highlight(highlighted_);
}

void DropdownHeadKeys::highlight(std::optional<std::size_t> row) {
    highlighted_ = row;
    const std::vector<ThemedButton*> rows = hooks_.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i]->setHovered(row == i);
    }
    if (row && *row < rows.size()) {
        scrollIntoView(*rows[*row]);
    }
}

// Returns true for a key the dropdown has used up, which keeps it from the button. While the list
// is closed, Alt+Up is the one arrow press that does not open it.
bool DropdownHeadKeys::keyPressed(const QKeyEvent& event) {
    const int key = event.key();
    const bool alt = event.modifiers() & Qt::AltModifier;
    const bool open = hooks_.isOpen();
    const std::size_t count = hooks_.rowCount();
    if (!open) {
        const bool opens = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                           key == Qt::Key_F4 || ((key == Qt::Key_Down || key == Qt::Key_Up) && !alt) ||
                           (key == Qt::Key_Down && alt);
        if (!opens || !head_.isEnabled()) return false;
        hooks_.tapHead();
        // The rows exist only once tapHead() has opened the list, so the highlight comes after it.
        // It starts on the first selected row, else on row 0, and stays empty without options.
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < count && !chosen; ++i) {
            if (hooks_.rowIsSelected(i)) chosen = i;
        }
        highlight(chosen ? chosen : (count > 0 ? std::optional<std::size_t>(0) : std::nullopt));
        return true;
    }
    // One row less than is visible, so that a row of the old page stays in view: 5 visible rows
    // give steps of 4. The step is at least 1.
    const std::size_t page = static_cast<std::size_t>(std::max(1.0, hooks_.visibleRows() - 1));
    const std::size_t at = highlighted_.value_or(0);
    switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_F4:
            hooks_.tapHead();
            return true;
        case Qt::Key_Up:
            if (alt) {
                hooks_.tapHead();
            } else if (count > 0) {
                highlight(highlighted_ ? (at > 0 ? at - 1 : 0) : count - 1);
            }
            return true;
        case Qt::Key_Down:
            if (count > 0) highlight(highlighted_ ? std::min(at + 1, count - 1) : 0);
            return true;
        case Qt::Key_PageUp:
            // The comparison comes before the subtraction because the index is unsigned: from row
            // 2 with a page of 4 the result is 0, not a huge number.
            if (count > 0) highlight(at > page ? at - page : 0);
            return true;
        case Qt::Key_PageDown:
            if (count > 0) highlight(std::min(at + page, count - 1));
            return true;
        case Qt::Key_Home:
            if (count > 0) highlight(0);
            return true;
        case Qt::Key_End:
            if (count > 0) highlight(count - 1);
            return true;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The options may have shrunk since the highlight was set. Without a valid row the key
            // just closes the list.
            if (highlighted_ && *highlighted_ < count) {
                hooks_.tapRow(*highlighted_);
            } else {
                hooks_.tapHead();
            }
            return true;
        default:
            break;
    }
    return false;
}

DropdownView::DropdownView(ThemeEnvironment& theme, std::unique_ptr<DropdownModelBase> model,
                           BundlePtr bundle, bool isModelTitleOnly, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      model_(std::move(model)),
      bundle_(std::move(bundle)),
      isModelTitleOnly_(isModelTitleOnly) {
    head_ = new DropdownHeadButton(
        theme_,
        DropdownMainButtonStyle(model_->width(), model_->height(), model_->isDropdownVisible(), bundle_,
                                isModelTitleOnly_),
        QString(), this);
    setFixedSize(head_->size());
    QObject::connect(head_, &QAbstractButton::clicked, this, [this] { model_->tapHead(); });
    DropdownHeadKeys::Hooks hooks;
    hooks.isOpen = [this] { return model_->isDropdownVisible(); };
    hooks.tapHead = [this] { model_->tapHead(); };
    hooks.rowCount = [this] { return model_->optionCount(); };
    hooks.rowIsSelected = [this](std::size_t row) { return model_->rowIsSelected(row); };
    hooks.tapRow = [this](std::size_t row) { model_->tapRow(row); };
    hooks.rows = [this] { return std::vector<ThemedButton*>(rows_.begin(), rows_.end()); };
    hooks.visibleRows = [this] { return model_->listGeometry().visibleRows; };
    hooks.chosen = [this] { return toQString(model_->headText()); };
    // The head and its keys must exist before the first sync(), which uses both. That call also
    // fills in the head's text and opens the list if the model is already open.
    keys_ = new DropdownHeadKeys(*head_, *this, std::move(hooks), theme_);
    connections_ = model_->observe([this] { sync(); });
    sync();
}

DropdownView::~DropdownView() {
    // Ending the observation first keeps model changes made during the teardown from reaching
    // sync().
    connections_.clear();
    // The head's keys ask the model: the head goes (and gives up the focus) while the model is there.
    delete head_;
}

void DropdownView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->appear();
    sync();
    // hideEvent() only hid the list, so an open one comes back here, placed anew because the view
    // may have moved meanwhile.
    if (list_.widget()) {
        placeList();
        list_.widget()->show();
    }
}

void DropdownView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The list lies on the window, not in this view: it goes with the view's page.
    if (list_.widget()) {
        list_.widget()->hide();
    }
}

void DropdownView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeList();
}

// Hears the ancestors that open() hooked up, whose moves and resizes can shift this view without a
// moveEvent() of its own.
bool DropdownView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        placeList();
    }
    return QWidget::eventFilter(watched, event);
}

// A changed row count calls for a new list, as the rows are built once per opening; otherwise the
// row widgets stay and only their text and style are renewed.
void DropdownView::sync() {
    keys_->sync();
    head_->setText(toQString(model_->headText()));
    head_->setStyle(DropdownMainButtonStyle(model_->width(), model_->height(), model_->isDropdownVisible(),
                                            bundle_, isModelTitleOnly_));
    if (!model_->isDropdownVisible()) {
        closeList();
    } else if (!list_.widget() || rows_.size() != model_->optionCount()) {
        closeList();
        openList();
    } else {
        refreshRows();
    }
}

void DropdownView::openList() {
    const DropdownListGeometry g = model_->listGeometry();
    // rows_ must hold just the rows of the newest column, in option order, because clicks and keys
    // go by index; hence it is cleared before each build.
    list_.open(theme_, *this, g.width, g.height, g.top, [this] {
        rows_.clear();
        return DropdownOpenList::column(model_->optionCount(), [this](std::size_t i, QWidget* column) {
            auto* row = new DropdownRowButton(theme_,
                                              DropdownExpandButtonStyle(model_->width(), model_->height(),
                                                                        model_->rowIsSelected(i), bundle_),
                                              toQString(model_->rowTitle(i)), column);
            QObject::connect(row, &QAbstractButton::clicked, this, [this, i] { model_->tapRow(i); });
            // The keys reach the rows through the head, which keeps the focus while the list is open.
            row->setFocusPolicy(Qt::NoFocus);
            rows_.push_back(row);
            return row;
        });
    });
}

void DropdownView::closeList() {
    rows_.clear();
    list_.close();
}

// Relies on sync() having checked that rows_ and the options match in number. The keys go last to
// set the highlight again on the restyled rows.
void DropdownView::refreshRows() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setText(toQString(model_->rowTitle(i)));
        rows_[i]->setStyle(
            DropdownExpandButtonStyle(model_->width(), model_->height(), model_->rowIsSelected(i), bundle_));
    }
    keys_->sync();
}

void DropdownView::placeList() { list_.place(*this, model_->listGeometry().top); }

}  // namespace lumora::sdk
