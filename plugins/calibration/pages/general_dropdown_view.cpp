/*
 * Shows a dropdown as a head button plus a list laid over the page, and keeps both in step with a
 * GeneralDropdownSource that owns the state. Clicks and keys are passed to the source and followed
 * by sync(), which re-reads it, restyles the head and then closes, rebuilds or restyles the list.
 * Hovering is reported to the source without a sync. rows_ holds plain pointers to the widgets of
 * the open list, so it is emptied whenever that list is closed.
 */
#include "general_dropdown_view.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::calibration {
namespace {

constexpr double kOptionIconSize = 24;
constexpr double kIconGap = 20;

// The icon (aspect-fitted into 24 x 24) and the title from `left`; returns nothing.
void paintIconAndTitle(QPainter& painter, const std::optional<sdk::ImageRef>& icon, const QString& title,
                       double left, double right, double height, double fontSize, const QColor& color) {
    if (icon) {
        const QImage image = sdk::loadKitImage(*icon);
        if (!image.isNull()) {
            // Scaled to fit and centred in the icon square: a 48 x 24 image becomes 24 x 12, and
            // in a row 48 high it is drawn 18 below the top.
            const QSizeF fitted =
                QSizeF(image.size()).scaled(kOptionIconSize, kOptionIconSize, Qt::KeepAspectRatio);
            painter.drawImage(QRectF(left + (kOptionIconSize - fitted.width()) / 2,
                                     (height - fitted.height()) / 2, fitted.width(), fitted.height()),
                              image);
        }
        // The title moves right by 24 + 20 = 44 even when the image could not be loaded, so it
        // stays in line with titles whose icon is there.
        left += kOptionIconSize + kIconGap;
    }
    painter.setFont(sdk::kitFont(fontSize));
    painter.setPen(color);
    // A checkmark or arrow wider than the space left would make the width negative; it is cut to 0
    // instead.
    painter.drawText(QRectF(left, 0, std::max(0.0, right - left), height), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
}

}  // namespace

QString dropdownRowText(const std::string& title) { return QString::fromStdString(sdk::kitText(title)); }

// The base gets an empty label, so the title is drawn once, by paintEvent from title_.
DropdownIconHead::DropdownIconHead(sdk::ThemeEnvironment& theme, sdk::DropdownMainButtonStyle style,
                                   QWidget* parent)
    : HoverReported(theme, std::move(style), QString(), parent) {}

void DropdownIconHead::setContent(const QString& title, std::optional<sdk::ImageRef> icon) {
    title_ = title;
    icon_ = std::move(icon);
    update();
}

void DropdownIconHead::paintEvent(QPaintEvent* event) {
    // The kit draws the box, the arrow and the corner arcs (with no label); the content goes over it.
    sdk::DropdownHeadButton::paintEvent(event);
    const sdk::DropdownHeadLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Loaded here for its width alone: the title has to end before the arrow the kit has already
    // drawn.
    const QImage arrow = sdk::loadKitImage(look.arrow);
    const double right =
        look.width - sdk::DropdownHeadLook::kArrowPadding - (arrow.isNull() ? 0 : arrow.width());
    paintIconAndTitle(painter, icon_, title_, sdk::DropdownHeadLook::kLabelPadding, right, look.height,
                      sdk::DropdownHeadLook::kFontSize, sdk::toQColor(look.labelColor));
}

DropdownIconRow::DropdownIconRow(sdk::ThemeEnvironment& theme, sdk::DropdownExpandButtonStyle style,
                                 const QString& title, std::optional<sdk::ImageRef> icon, QWidget* parent)
    : HoverReported(theme, std::move(style), QString(), parent), title_(title), icon_(std::move(icon)) {
    // The kit button was given an empty label, so the title has to be set as the accessible name
    // separately.
    setAccessibleName(title_);
}

void DropdownIconRow::paintEvent(QPaintEvent* event) {
    sdk::DropdownRowButton::paintEvent(event);
    const sdk::DropdownRowLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The title may run to the row's full width unless a checkmark takes its padding and width
    // from the right.
    double right = look.width;
    if (look.checkmark) {
        const QImage mark = sdk::loadKitImage(*look.checkmark);
        right -= sdk::DropdownRowLook::kCheckmarkPadding + (mark.isNull() ? 0 : mark.width());
    }
    paintIconAndTitle(painter, icon_, title_, sdk::DropdownRowLook::kLabelPadding, right, look.height,
                      sdk::DropdownRowLook::kFontSize, sdk::toQColor(look.labelColor));
}

GeneralDropdownView::GeneralDropdownView(sdk::ThemeEnvironment& theme,
                                         std::unique_ptr<GeneralDropdownSource> source, sdk::BundlePtr bundle,
                                         QWidget* parent)
    : QWidget(parent), theme_(theme), source_(std::move(source)), bundle_(std::move(bundle)) {
    head_ = new DropdownIconHead(theme_, headStyle(), this);
    // The view is as large as its head and stays so when the list opens, so the page's layout does
    // not shift.
    setFixedSize(head_->size());
    QObject::connect(head_, &QAbstractButton::clicked, this, [this] {
        source_->tapHead();
        sync();
    });
    head_->onHover = [this](bool hovering) { source_->hoverHead(hovering); };
    sdk::DropdownHeadKeys::Hooks hooks;
    // The hooks ask the source at the time of each call and keep no state of their own, so the
    // keys see the same state as the mouse. Those that change something end in sync(), as the
    // click handlers do.
    hooks.isOpen = [this] { return source_->isDropdownVisible(); };
    hooks.tapHead = [this] {
        source_->tapHead();
        sync();
    };
    hooks.rowCount = [this] { return source_->rowCount(); };
    hooks.rowIsSelected = [this](std::size_t row) { return source_->rowIsSelected(row); };
    hooks.tapRow = [this](std::size_t row) {
        source_->tapRow(row);
        sync();
    };
    hooks.rows = [this] { return std::vector<sdk::ThemedButton*>(rows_.begin(), rows_.end()); };
    hooks.visibleRows = [this] { return source_->setup().rowNumber; };
    hooks.chosen = [this] { return source_->headText(); };
    keys_ = new sdk::DropdownHeadKeys(*head_, *this, std::move(hooks), theme_);
    // Sets up the head; the view is not visible yet, so an open flag that is already true takes
    // effect in showEvent.
    sync();
}

// Members are destroyed before the QWidget base deletes its children, so without this the head
// would outlive source_.
GeneralDropdownView::~GeneralDropdownView() {
    // The head's keys ask the source: the head goes (and gives up the focus) while the source is there.
    delete head_;
}

sdk::DropdownMainButtonStyle GeneralDropdownView::headStyle() const {
    const DropdownSetup& setup = source_->setup();
    return sdk::DropdownMainButtonStyle(setup.width, setup.height, source_->isDropdownVisible(), bundle_,
                                        setup.isModelTitleOnly);
}

void GeneralDropdownView::sync() {
    // Comes first, so that the head and the rows below are read after the model has taken in the
    // changed options.
    source_->optionsChanged();
    head_->setStyle(headStyle());
    head_->setContent(source_->headText(), source_->headIcon());
    // Runs again at the end: here the old rows are still in place, there the list has reached its
    // final state.
    if (keys_) keys_->sync();
    // Three outcomes: closed or hidden removes the list; a missing list or other rows build it
    // anew; otherwise the rows stay and get a new style. With A, B, C open, choosing B while the
    // list stays open only restyles, but a fourth option makes the counts 3 and 4 differ and
    // reopens it.
    if (!source_->isDropdownVisible() || !isVisible()) {
        closeList();
    } else if (!list_.widget() || !rowsShowOptions()) {
        closeList();
        openList();
    } else {
        refreshRows();
    }
    if (keys_) keys_->sync();
}

void GeneralDropdownView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

// The list lies on the window and would not be hidden along with this view. The source's open flag
// is left alone, so the next show opens the list again if the flag is still true.
void GeneralDropdownView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    closeList();
}

// Moves the list along when a watched widget moves or changes size; the event itself is still
// passed on.
bool GeneralDropdownView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        placeList();
    }
    return QWidget::eventFilter(watched, event);
}

void GeneralDropdownView::openList() {
    const DropdownListFrame frame = source_->listFrame();
    const DropdownSetup& setup = source_->setup();
    // The closure keeps its own copy of the setup, and the row builder inside refers to that copy.
    list_.open(theme_, *this, frame.width, frame.height, frame.top, [this, setup] {
        rows_.clear();
        return sdk::DropdownOpenList::column(source_->rowCount(), [this, &setup](std::size_t i,
                                                                                 QWidget* column) {
            auto* row = new DropdownIconRow(
                theme_,
                sdk::DropdownExpandButtonStyle(setup.width, setup.height, source_->rowIsSelected(i), bundle_),
                source_->rowTitle(i), source_->rowIcon(i), column);
            // The row remembers its index, not its option; this holds because sync() rebuilds the
            // rows when the count or the titles change.
            QObject::connect(row, &QAbstractButton::clicked, this, [this, i] {
                source_->tapRow(i);
                sync();
            });
            row->onHover = [this, i](bool hovering) { source_->hoverRow(i, hovering); };
            // The keys reach the rows through the head, which keeps the focus while the list is open.
            row->setFocusPolicy(Qt::NoFocus);
            // Rows must be added in option order: rowsShowOptions() and refreshRows() take
            // rows_[i] as the row of option i.
            rows_.push_back(row);
            return row;
        });
    });
}

void GeneralDropdownView::closeList() {
    // The pointers go first, so rows_ does not refer to rows of a closed list.
    rows_.clear();
    list_.close();
}

bool GeneralDropdownView::rowsShowOptions() const {
    // The counts are compared first, which keeps the index in the loop below within the options.
    if (rows_.size() != source_->rowCount()) {
        return false;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->title() != source_->rowTitle(i)) {
            return false;
        }
    }
    return true;
}

// Needs as many options as rows, since each row's index is looked up in the source; sync() gets
// here only after rowsShowOptions() returned true.
void GeneralDropdownView::refreshRows() {
    const DropdownSetup& setup = source_->setup();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setStyle(
            sdk::DropdownExpandButtonStyle(setup.width, setup.height, source_->rowIsSelected(i), bundle_));
    }
}

void GeneralDropdownView::placeList() { list_.place(*this, source_->listFrame().top); }

}  // namespace lumora::calibration
