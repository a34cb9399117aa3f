/*
 * Builds a text field from a bare QLineEdit, a cross button and a painted border with an error
 * message below it. Hover, focus, enabling and style changes all end in applyLook, which lays out
 * the children again and colours them from currentLook; paintEvent reads the same look for the
 * border and the message. Focus and Escape arrive at the inner edit, so the field watches them
 * through an event filter. PlaceholderView is independent of the field and stacks a placeholder
 * behind any widget.
 */
#include "lumora/uikit/custom_text_field.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::sdk {

namespace {

// The white "xmark" of the clear button, 24 points wide.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);  // clicking it must not take the focus that shows it
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        // The symbol at 16 points: a cross of about half the font size.
        const QPointF c(width() / 2.0, height() / 2.0);
        // Half the width of the cross: 0.28 of a 16 point font is 4.48, so the cross spans about 9
        // points.
        const double h = TextFieldLook::kClearButtonFontSize * 0.28;
        painter.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
        painter.drawLine(c + QPointF(h, -h), c + QPointF(-h, h));
    }
};

}  // namespace

CustomTextField::CustomTextField(CustomTextFieldStyle style, QWidget* parent)
    : QWidget(parent), style_(std::move(style)) {
    setAttribute(Qt::WA_Hover, true);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit_->setFont(kitFont(TextFieldLook::kFontSize));
    edit_->setAttribute(Qt::WA_TranslucentBackground);
    edit_->installEventFilter(this);
    clear_ = new ClearButton(this);
    clear_->setAccessibleName("Clear");
    // The click only runs the style's action; the field does not empty the edit itself. The action
    // is looked up at the click, so one given later through setStyle is the one that runs.
    QObject::connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (style_.buttonAction) {
            style_.buttonAction();
        }
    });
    // Focus asked for on the field goes to the edit, which takes the typing.
    setFocusProxy(edit_);
    // The ring goes round the field's box, not the bare input inside it.
    setFocusRingShape(*edit_, [this] {
        // The shape is given in the edit's own coordinates. With the edit 10 points in from the
        // left, the field's corner lies at x -10. The size is read from style_ on each call and so
        // follows setStyle.
        return FocusRingShape{QRectF(edit_->mapFrom(this, QPoint(0, 0)), QSizeF(style_.width, style_.height)),
                              TextFieldLook::kCornerRadius};
    });
    // Needs both edit_ and clear_, so it runs once they exist.
    applyLook();
}

void CustomTextField::setTitle(const QString& title) { edit_->setAccessibleName(title); }

void CustomTextField::setStyle(CustomTextFieldStyle style) {
    style_ = std::move(style);
    applyLook();
}

void CustomTextField::setHovered(bool hovered) {
    hovered_ = hovered;
    applyLook();
}

void CustomTextField::setFocused(bool focused) {
    focused_ = focused;
    applyLook();
}

void CustomTextField::applyLook() {
    const TextFieldLook look = currentLook();
    // The height always includes room for the error message, so the field does not change size
    // when the message comes or goes.
    setFixedSize(roundedPoints(style_.width),
                 roundedPoints(style_.height + TextFieldLook::kErrorGap + kMessageHeight));
    edit_->setGeometry(roundedPoints(TextFieldLook::kLeadingPadding), 0,
                       roundedPoints(style_.width - TextFieldLook::kTextInset), roundedPoints(style_.height));
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Text, toQColor(look.text));
    // The edit has no ground of its own, which lets whatever lies behind the field show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, toQColor(look.tint));
    edit_->setPalette(palette);
    clear_->setGeometry(roundedPoints(style_.width - TextFieldLook::kClearButtonWidth), 0,
                        roundedPoints(TextFieldLook::kClearButtonWidth), roundedPoints(style_.height));
    clear_->setVisible(look.showsClearButton);
    update();
}

void CustomTextField::paintEvent(QPaintEvent*) {
    const TextFieldLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    outlineRoundedRect(painter, QRectF(0, 0, style_.width, style_.height), TextFieldLook::kCornerRadius,
                       look.border);
    if (look.showsErrorMessage) {
        painter.setPen(toQColor(look.errorMessage));
        painter.setFont(kitFont(13));
        painter.drawText(QRectF(TextFieldLook::kLeadingPadding, style_.height + TextFieldLook::kErrorGap,
                                style_.width, kMessageHeight),
                         Qt::AlignLeft | Qt::AlignTop, toQString(style_.inputCheckErrorMessage));
    }
}

void CustomTextField::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void CustomTextField::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void CustomTextField::changeEvent(QEvent* event) {
    // Enabling and disabling can come from a parent widget as well, so the look is renewed on the
    // event rather than in a setter.
    if (event->type() == QEvent::EnabledChange) {
        applyLook();
    }
    QWidget::changeEvent(event);
}

bool CustomTextField::eventFilter(QObject* watched, QEvent* event) {
    // Only notes the change; the event still goes on to the edit.
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        setFocused(event->type() == QEvent::FocusIn);
    }
    // Returning true ends the key press here, so neither the edit nor a parent, such as a dialog
    // that closes on Escape, acts on it too. Without an action Escape takes its usual way.
    if (watched == edit_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && style_.buttonAction) {
        style_.buttonAction();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

PlaceholderView::PlaceholderView(QWidget* view, bool when, Qt::Alignment alignment, QWidget* placeholder,
                                 QWidget* parent)
    : QWidget(parent), view_(view), placeholder_(placeholder), when_(when) {
    // Both widgets share one grid cell, and the layout makes them children of this view, which
    // then deletes them. The placeholder keeps to its alignment while the view fills the cell and
    // lies on top.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(placeholder_, 0, 0, alignment);
    layout->addWidget(view_, 0, 0);
    view_->raise();
    // Hidden, the placeholder still takes part in the layout.
    QSizePolicy policy = placeholder_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    placeholder_->setSizePolicy(policy);
    setWhen(when);
}

void PlaceholderView::setWhen(bool when) {
    when_ = when;
    placeholder_->setVisible(when);
}

PlaceholderView* placeholder(QWidget* view, bool when, Qt::Alignment alignment,
                             const std::function<QWidget*()>& builder) {
    // The builder runs at once, even when the placeholder starts hidden, and has to return a
    // widget.
    return new PlaceholderView(view, when, alignment, builder());
}

}  // namespace lumora::sdk
