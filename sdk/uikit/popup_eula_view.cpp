/*
 * Shows a modal text card over a dimmed view and manages how long that popup lives. The overlay is
 * a child covering its host view; it follows a presented flag, builds the content widget when the
 * flag turns true and discards it when the flag turns false. The card paints its own backdrop,
 * panel and title, and places a read-only text box and a button as child widgets on top. The
 * button, Escape and a click on the backdrop end the same way, by setting the flag to false, but
 * only the button runs the supplied action first. Given the same binding, the overlay then reacts
 * to that change and tears the card down.
 */
#include "lumora/uikit/popup_eula_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <cmath>

#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

constexpr double kCornerRadius = 4;
constexpr double kTitleTop = 32;
constexpr double kTitleBottom = 12;
constexpr double kTitleFontSize = 20;
constexpr double kBodyFontSize = 14;
constexpr double kLineSpacing = 6;
constexpr double kTextTopPadding = 12;
constexpr double kTextSidePadding = 20;
// Gap between the bottom of the text box and the button, not padding inside the text as the top
// and side values are.
constexpr double kTextBottomPadding = 32;
constexpr double kButtonWidth = 192;
constexpr double kButtonHeight = 32;
constexpr double kButtonFontSize = 16;

QFont titleFont() {
    QFont font = kitFont(kTitleFontSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

PopupEULAView::PopupEULAView(ThemeEnvironment& theme, Binding<bool> isPresented, std::string title,
                             std::string content, std::string buttonTitle, std::function<void()> buttonAction,
                             QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      isPresented_(std::move(isPresented)),
      titleText_(std::move(title)),
      contentText_(std::move(content)),
      buttonTitle_(std::move(buttonTitle)),
      buttonAction_(std::move(buttonAction)) {
    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    // paintEvent draws the rounded panel that sits behind the text, so neither the editor nor its
    // viewport may fill a background over it.
    text_->setAttribute(Qt::WA_TranslucentBackground);
    text_->viewport()->setAutoFillBackground(false);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setFont(kitFont(kBodyFontSize));
    // With the document's own margin at zero, the frame margins set below are the only inner
    // padding.
    text_->document()->setDocumentMargin(0);
    text_->setPlainText(QString::fromStdString(contentText_));
    text_->setAccessibleName(QString::fromStdString(titleText_));
    // frameFormat() returns a copy, so the margins take effect only once it is written back with
    // setFrameFormat. This must come after setPlainText, which rebuilds the document.
    QTextFrameFormat padding = text_->document()->rootFrame()->frameFormat();
    padding.setLeftMargin(kTextSidePadding);
    padding.setRightMargin(kTextSidePadding);
    padding.setTopMargin(kTextTopPadding);
    text_->document()->rootFrame()->setFrameFormat(padding);
    QTextCursor cursor(text_->document());
    // The selection covers just the blocks that exist now, so text loaded later would need the
    // spacing merged again. LineDistanceHeight adds 6 pixels between lines and does not replace
    // the font's line height.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spacing);

    button_ = new KitButton(
        theme_, QString::fromStdString(buttonTitle_),
        std::make_unique<PrimaryButtonStyle>(kButtonWidth, kButtonHeight, kButtonFontSize), this);
    // The action is optional, and calling an empty std::function would throw. It runs before the
    // flag is cleared, so it still sees the popup as presented.
    QObject::connect(button_, &QAbstractButton::clicked, this, [this] {
        if (buttonAction_) {
            buttonAction_();
        }
        isPresented_.set(false);
    });
    // A repaint alone would refresh the painted parts but not the text colour, which lives in the
    // editor's palette and is set in layoutCard(). Register this after text_ and button_ exist,
    // because the callback uses both.
    themeConnection_ = theme_.observe([this] {
        layoutCard();
        update();
    });
    layoutCard();
}

// Rounded up to a whole number, so a font height of 23.4 gives 24. textRect() and paintEvent()
// both use this value, which keeps the title box and the text box below it from overlapping.
double PopupEULAView::titleHeight() const { return std::ceil(QFontMetricsF(titleFont()).height()); }

// Centres the card in the widget. When the widget is smaller than the card the origin goes
// negative: 100 pixels too narrow gives a left edge of -50, and both sides are cut off equally.
QRectF PopupEULAView::cardRect() const {
    return QRectF((width() - kCardWidth) / 2, (height() - kCardHeight) / 2, kCardWidth, kCardHeight);
}

// Stacks downwards from the card's top edge: with a title height of 24, the text box starts 32 +
// 24 + 12 = 68 below it. The editor's geometry and the painted panel both come from this
// rectangle, so they move together.
QRectF PopupEULAView::textRect() const {
    const QRectF card = cardRect();
    return QRectF(card.left() + (kCardWidth - kTextWidth) / 2,
                  card.top() + kTitleTop + titleHeight() + kTitleBottom, kTextWidth, kTextHeight);
}

// Places the child widgets and refreshes the text colour. It can be run repeatedly, and is called
// from construction, resizing and theme changes.
void PopupEULAView::layoutCard() {
    const QRectF area = textRect();
    text_->setGeometry(area.toRect());
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Text, toQColor(theme_.themedColor(ColorAsset::popupEULAContentTextColor)));
    text_->setPalette(palette);
    const double buttonTop = area.bottom() + kTextBottomPadding;
    // Uses the button's actual width and rounds to whole pixels: a centre of 400.5 and a width of
    // 192 give 304.5, which lround turns into 305.
    button_->move(static_cast<int>(std::lround(area.center().x() - button_->width() / 2.0)),
                  static_cast<int>(std::lround(buttonTop)));
}

// Child widgets keep their old position when the parent is resized, so they have to be centred
// again here.
void PopupEULAView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

// Paints from back to front: backdrop, card, title, text panel. Qt draws the child widgets
// afterwards, so the text and the button land on top of the panel and card.
void PopupEULAView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.75));
    const QRectF card = cardRect();
    painter.fillPath(roundedRectPath(card, kCornerRadius),
                     toQColor(theme_.themedColor(ColorAsset::popupEULABackgroundColor)));
    painter.setFont(titleFont());
    painter.setPen(toQColor(theme_.themedColor(ColorAsset::popupEULATitleTextColor)));
    painter.drawText(QRectF(card.left(), card.top() + kTitleTop, kCardWidth, titleHeight()), Qt::AlignCenter,
                     QString::fromStdString(titleText_));
    painter.fillPath(roundedRectPath(textRect(), kCornerRadius),
                     toQColor(theme_.themedColor(ColorAsset::popupEULAContentBackgroundColor)));
}

void PopupEULAView::keyPressEvent(QKeyEvent* event) {
    // Escape closes as a click on the backdrop does.
    if (event->key() == Qt::Key_Escape) {
        isPresented_.set(false);
        return;
    }
    // Other keys go to the base class, which ignores them so that they can travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

// Judges the click by where the button is released. Qt sends the release to the widget that took
// the press even if the pointer has since left it, hence the extra test that the point is still
// inside this widget.
void PopupEULAView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the backdrop closes; a click on the card does nothing.
    if (event->button() == Qt::LeftButton && !cardRect().contains(event->position()) &&
        rect().contains(event->position().toPoint())) {
        isPresented_.set(false);
    }
}

// The host view owns the overlay as its Qt parent. The final sync() applies the flag's current
// value, so a popup that is already presented at construction appears without waiting for a
// change.
PopupOverlay::PopupOverlay(QWidget& view, Binding<bool> isPresented, std::function<QWidget*()> content)
    : QWidget(&view), isPresented_(std::move(isPresented)), build_(std::move(content)) {
    setGeometry(view.rect());
    view.installEventFilter(this);
    setFocusLayer(*this);
    connection_ = isPresented_.observe([this] { sync(); });
    sync();
}

// A child widget gets no event when its parent changes size, so the overlay watches the host's
// resize and passes the new size on to the content. The event is only observed, never consumed,
// and the host still handles it.
bool PopupOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (content_) {
            content_->setGeometry(rect());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the widgets in line with the flag. Repeated calls with the same value do no harm to the
// content: it is built only while content_ is null, and released only while it is set.
void PopupOverlay::sync() {
    if (isPresented_.get()) {
        if (!content_) {
            // The builder must be callable and return a widget, since the result is used at once.
            // Reparenting makes the overlay its owner but also hides it, which is why show()
            // follows.
            content_ = build_();
            content_->setParent(this);
            content_->setGeometry(rect());
            content_->show();
        }
        // Lifts the overlay above siblings that were added to the host since it was last shown.
        raise();
        show();
        enterFocusLayer(*this);
    } else {
        leaveFocusLayer(*this);
        hide();
        if (content_) {
            // The popup's own button may be what closed it: let its click return first.
            content_->hide();
            content_->deleteLater();
            // Forgetting the pointer right away makes the next presentation build a fresh widget,
            // even if the old one is still waiting to be deleted.
            content_ = nullptr;
        }
    }
}

// The returned pointer is owned by the view through Qt parenting, so the caller must not hold on
// to it beyond the view's lifetime.
PopupOverlay* popupOverlay(QWidget& view, Binding<bool> isPresented, std::function<QWidget*()> content) {
    return new PopupOverlay(view, std::move(isPresented), std::move(content));
}

}  // namespace lumora::sdk
