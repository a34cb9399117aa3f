/*
 * Paints the kit's dialogs and places their buttons. DialogViewBase keeps the button row, answers
 * Escape and Return, and lends paintFramed to its subclasses, which pass it a function that draws
 * their content between the background and the border. SimpleTimerDialogView ties a time-out to
 * being shown and hidden. DownloadProgressView stands outside that base, but draws its frame with
 * the same helpers and moves its bar with a timer. Looks are read from the theme at each paint, so
 * a theme change needs only a repaint.
 */
#include "lumora/uikit/dialog_views.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

#include "lumora/platform/dispatch.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

// The framework's default space between the parts of a column.
constexpr double kColumnSpacing = 8;
// The framework's standard grey, the track of the progress bar.
const Color kStandardGrey = Color::rgb(142, 142, 147);

int ceilInt(double v) { return static_cast<int>(std::ceil(v)); }

// Message lines one under the other, each centred in `width` and wrapped to it.
void drawLines(QPainter& painter, const std::vector<std::string>& lines, double x, double y, double width,
               double fontSize, const Color& color) {
    painter.setFont(kitFont(fontSize));
    painter.setPen(toQColor(color));
    const QFontMetricsF metrics(painter.font());
    for (const std::string& line : lines) {
        const QString text = toQString(line);
        // The height of 10000 merely leaves room to wrap; the result is the height the text really
        // takes at this width.
        const QRectF bounds =
            metrics.boundingRect(QRectF(0, 0, width, 10000), Qt::AlignHCenter | Qt::TextWordWrap, text);
        // Text that measures lower than one line of the font, such as an empty string, still takes
        // a full line and so works as a spacer.
        const double lineHeight = std::max(bounds.height(), metrics.height());
        painter.drawText(QRectF(x, y, width, lineHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         text);
        y += lineHeight;
    }
}

// A one-point-per-pixel outline kept inside the edges it follows.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const Color& color, double width) {
    if (width <= 0) {
        return;  // a zero-width border draws nothing
    }
    QPen pen(toQColor(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // A pen paints half its width on either side of the path. For width 2 the path moves in by 1
    // and the stroke ends exactly at the edge; a corner radius of 10 becomes 9 to stay parallel. A
    // radius smaller than the inset becomes 0.
    const double inset = width / 2;
    strokePath(painter,
               roundedRectPath(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset)),
               pen);
}

// The dialog's background over the page's ground: a look whose dialog background is clear (Qor) would
// otherwise let the page show through its title and text, since nothing here draws behind a dialog.
void fillDialogBackground(QPainter& painter, const QRectF& rect, const ThemeEnvironment& theme,
                          const Color& background) {
    if (toQColor(background).alpha() < 255) {
        painter.fillRect(rect, toQColor(theme.themedColor(ColorAsset::appBackground)));
    }
    painter.fillRect(rect, toQColor(background));
}

}  // namespace

DialogViewBase::DialogViewBase(ThemeEnvironment& theme, double width, double height, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    // Rounded up so that a fractional size is not cut: 484.2 becomes 485.
    setFixedSize(ceilInt(width), ceilInt(height));
    themeConnection_ = theme_.observe([this] { update(); });
}

KitLook DialogViewBase::look() const { return kitLook(theme_.currentTheme()); }

DialogLook DialogViewBase::lookFields() const { return looks_.forLook(look()); }

void DialogViewBase::addButton(const DialogButtonModel& model) {
    auto* button = new KitButton(
        theme_, toQString(model.title),
        std::make_unique<DialogButtonStyle>(model.buttonType, kButtonWidth, kButtonHeight), this);
    // The click handler outlives the model passed in, so it keeps its own copy of the action.
    auto action = model.action;
    QObject::connect(button, &QAbstractButton::clicked, this, [action] {
        if (action) {
            action();
        }
    });
    // The order of the calls is the order of the row from left to right, and the last button added
    // is also the fallback for Return.
    buttons_.push_back(button);
    if (model.buttonType == DialogButtonType::secondary) secondaries_.push_back(button);
    // The row is centred as a whole, so each new button shifts the ones before it.
    layoutButtons();
}

void DialogViewBase::keyPressEvent(QKeyEvent* event) {
    // Escape answers as the dialog's one way out does: its secondary button, or its only button.
    KitButton* out = secondaries_.size() == 1 ? secondaries_.front()
                     : buttons_.size() == 1   ? buttons_.front()
                                              : nullptr;
    // With two secondary buttons, or several buttons and no secondary one, there is no single way
    // out. Escape then goes on to QWidget, as it does when the button found is disabled.
    if (event->key() == Qt::Key_Escape && out && out->isEnabled()) {
        out->click();
        return;
    }
    // Return and Enter press the dialog's default button: the focused one of its buttons (a button
    // takes only Space itself), else its one primary button, else its last, where the focus starts.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        KitButton* chosen = nullptr;
        std::vector<KitButton*> primaries;
        for (KitButton* button : buttons_) {
            if (button->hasFocus()) chosen = button;
            // Whatever was not added as secondary counts as primary here.
            if (std::find(secondaries_.begin(), secondaries_.end(), button) == secondaries_.end())
                primaries.push_back(button);
        }
        if (!chosen)
            chosen =
                primaries.size() == 1 ? primaries.front() : (buttons_.empty() ? nullptr : buttons_.back());
        // A disabled choice is not replaced by another button; the key goes on to QWidget instead.
        if (chosen && chosen->isEnabled()) {
            chosen->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void DialogViewBase::resizeEvent(QResizeEvent*) { layoutButtons(); }

void DialogViewBase::layoutButtons() {
    const double count = static_cast<double>(buttons_.size());
    // With buttons 100 wide and 20 apart, two of them take 220; in a view 484 wide they start at
    // 132 and 252. The maximum keeps an empty row from counting minus one gap.
    const double rowWidth = count * kButtonWidth + std::max(0.0, count - 1) * kButtonSpacing;
    double x = (width() - rowWidth) / 2;
    const double y = height() - kButtonBottomPadding - kButtonHeight;
    for (KitButton* button : buttons_) {
        button->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        x += kButtonWidth + kButtonSpacing;
    }
}

// Runs the content function at once, within the paint event, on a painter that already has the
// background. The content must not keep the painter, which ends with this call.
void DialogViewBase::paintFramed(const std::function<void(QPainter&)>& content) {
    const DialogLook fields = lookFields();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame(rect());
    if (look() == KitLook::qor) {
        // Square corners: the background, the content, then a frame inside the edges.
        fillDialogBackground(painter, frame, theme_, fields.dialogBackgroundColor);
        content(painter);
        strokeInside(painter, frame, 0, fields.borderColor, fields.borderWidth);
        return;
    }
    const QPainterPath clip = roundedRectPath(frame, fields.cornerRadius);
    // The clip keeps the title bar and the content inside the rounded corners. It is lifted again
    // before the border is drawn, so that the border is not cut by it.
    painter.save();
    painter.setClipPath(clip);
    fillDialogBackground(painter, frame, theme_, fields.dialogBackgroundColor);
    content(painter);
    painter.restore();
    strokeInside(painter, frame, fields.cornerRadius, fields.borderColor, fields.borderWidth);
}

// A size below 484 by 284 is raised to it. The base gets the raised size for the widget and width_
// keeps it for painting, so both agree: a request for 300 is shown and centred as 484.
BasicDialogView::BasicDialogView(ThemeEnvironment& theme, std::string dialogTitle,
                                 std::optional<QImage> image, std::vector<std::string> dialogMessage,
                                 std::vector<DialogButtonModel> dialogButtons, double width, double height,
                                 QWidget* parent)
    // fmax keeps the bound when the argument is not a number.
    : DialogViewBase(theme, std::fmax(width, 484), std::fmax(height, 284), parent),
      dialogTitle_(std::move(dialogTitle)),
      image_(std::move(image)),
      dialogMessage_(std::move(dialogMessage)),
      dialogButtons_(std::move(dialogButtons)),
      width_(std::fmax(width, 484)),
      height_(std::fmax(height, 284)) {
    for (const DialogButtonModel& model : dialogButtons_) {
        addButton(model);
    }
}

void BasicDialogView::paintEvent(QPaintEvent*) {
    const DialogLook fields = lookFields();
    const bool qor = look() == KitLook::qor;
    paintFramed([&](QPainter& painter) {
        const QRectF titleBar(0, 0, width_, 36);
        painter.fillRect(titleBar, toQColor(fields.titleBackgroundColor));
        painter.setFont(kitFont(16));
        painter.setPen(toQColor(fields.titleForegroundColor));
        painter.drawText(titleBar.adjusted(40, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         toQString(kitText(dialogTitle_)));
        // The content starts at 36 + 8 = 44. With an image it is drawn from 68 to 168 and the
        // message begins at 176.
        double y = titleBar.bottom() + kColumnSpacing;
        // A missing or empty image takes no room, and the height that is divided by below cannot
        // be zero.
        if (image_ && !image_->isNull() && image_->height() > 0) {
            y += 24;
            const double imageHeight = 100;
            // The height is fixed and the width follows the proportions: an image of 400 by 200 is
            // drawn 200 wide.
            const double imageWidth = image_->width() * imageHeight / image_->height();
            painter.drawImage(QRectF((width_ - imageWidth) / 2, y, imageWidth, imageHeight), *image_);
            y += imageHeight + kColumnSpacing;
        }
        // Outside the qor look the message wraps at 400 and is centred, which leaves 42 on each
        // side of a view 484 wide.
        const double blockWidth = qor ? width_ : 400;
        if (qor) {
            y += 9;
        }
        drawLines(painter, dialogMessage_, (width_ - blockWidth) / 2, y, blockWidth, 14,
                  fields.textForegroundColor);
    });
}

// A null queue means the main queue. The time-out gets the cancel button's own action and calls it
// directly, so running out of time does what a click on cancel does, without the button taking
// part.
SimpleTimerDialogView::SimpleTimerDialogView(ThemeEnvironment& theme, std::string dialogTitle,
                                             std::optional<QImage> image,
                                             std::vector<std::string> dialogMessage,
                                             std::optional<DialogButtonModel> confirmButton,
                                             std::optional<DialogButtonModel> cancelButton, double width,
                                             double height, std::optional<double> timeout,
                                             platform::DispatchQueue* queue, QWidget* parent)
    : DialogViewBase(theme, width, height, parent),
      dialogTitle_(std::move(dialogTitle)),
      image_(std::move(image)),
      dialogMessage_(std::move(dialogMessage)) {
    // Without a cancel button the time-out passes and nothing runs.
    timeout_ = std::make_unique<DialogTimeout>(queue ? *queue : platform::mainQueue(), timeout,
                                               cancelButton ? cancelButton->action : std::function<void()>{});
    // Cancel goes first and stands on the left. Confirm, when given, is the last button.
    if (cancelButton) {
        addButton(*cancelButton);
    }
    if (confirmButton) {
        addButton(*confirmButton);
    }
}

void SimpleTimerDialogView::paintEvent(QPaintEvent*) {
    const DialogLook fields = lookFields();
    paintFramed([&](QPainter& painter) {
        drawLines(painter, dialogMessage_, 0, 48, width(), 16, fields.textForegroundColor);
    });
}

void SimpleTimerDialogView::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system (a window restored), not from the host.
    if (!event->spontaneous()) {
        // Each showing starts the full time anew; without a time-out value this does nothing.
        timeout_->appear();
    }
    QWidget::showEvent(event);
}

void SimpleTimerDialogView::hideEvent(QHideEvent* event) {
    // A hide by the program cancels the countdown. One that comes from the window system, such as
    // minimising, leaves it running.
    if (!event->spontaneous()) {
        timeout_->disappear();
    }
    QWidget::hideEvent(event);
}

DownloadProgressView::DownloadProgressView(ThemeEnvironment& theme, Published<bool>& showDownloadView,
                                           double progress, std::function<void()> onCancelClicked,
                                           QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      showDownloadView_(showDownloadView),
      onCancelClicked_(std::move(onCancelClicked)),
      model_(progress),
      cancel_(new KitButton(theme, toQString(kitText("Cancel")),
                            std::make_unique<PrimaryButtonStyle>(144, 36, 16), this)) {
    setFixedSize(kWidth, kHeight);
    // The column: title bar 48, 32 + "Downloading" 20, bar 4, 20 + percentage 24, 32 + button, with
    // the framework's spacing between the parts.
    cancel_->move((kWidth - 144) / 2, 212);
    // The caller's function runs first, then the flag is cleared, which also happens when no
    // function was given.
    QObject::connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (onCancelClicked_) {
            onCancelClicked_();
        }
        showDownloadView_.set(false);
    });
    themeConnection_ = theme_.observe([this] { update(); });
    sweep_ = new QTimer(this);
    sweep_->setInterval(30);
    QObject::connect(sweep_, &QTimer::timeout, this, [this] {
        // Four points every 30 ms: on a track 400 long the offset returns to 0 after 100 ticks, or
        // 3 seconds.
        sweepOffset_ = (sweepOffset_ + 4) % static_cast<int>(DownloadProgressModel::kProgressFullLength);
        update();
    });
    // The model already has this value. The call is here to start or stop the sweep, so the timer
    // must exist by now.
    setProgress(progress);
}

void DownloadProgressView::setProgress(double progress) {
    model_.setProgress(progress);
    // The timer runs only while there is a moving segment to draw; a known progress or the
    // verifying state shows a still bar.
    if (model_.isIndeterminate() && !model_.isVerifying()) {
        sweep_->start();
    } else {
        sweep_->stop();
    }
    update();
}

void DownloadProgressView::setVerifying(bool verifying) {
    model_.setVerifying(verifying);
    // Passes the unchanged progress through setProgress so that the sweep is decided again and the
    // view repainted.
    setProgress(model_.progress());
}

void DownloadProgressView::paintEvent(QPaintEvent*) {
    const DialogLook fields = downloadDialogLooks().forLook(kitLook(theme_.currentTheme()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame(rect());
    // The background goes behind the clipped column unclipped, so its square corners show.
    fillDialogBackground(painter, frame, theme_, fields.dialogBackgroundColor);
    painter.save();
    painter.setClipPath(roundedRectPath(frame, fields.cornerRadius));
    const QRectF titleBar(0, 0, kWidth, 48);
    painter.fillRect(titleBar, toQColor(fields.titleBackgroundColor));
    painter.setFont(kitFont(20));
    painter.setPen(toQColor(fields.titleForegroundColor));
    painter.drawText(titleBar, Qt::AlignCenter, toQString(kitText("Download Installer")));

    const double column = (kWidth - DownloadProgressModel::kProgressFullLength) / 2;
    painter.setFont(kitFont(16));
    painter.setPen(toQColor(fields.textForegroundColor));
    // The fixed heights follow from the column with its spacing of 8: the text at 48 + 8 + 32 =
    // 88, the bar at 88 + 20 + 8 = 116, the percentage at 116 + 4 + 8 + 20 = 148 and the button at
    // 148 + 24 + 8 + 32 = 212.
    painter.drawText(QRectF(column, 88, 400, 20), Qt::AlignCenter, toQString(kitText(model_.statusText())));

    const QRectF track(column, 116, DownloadProgressModel::kProgressFullLength, 4);
    painter.fillRect(track, toQColor(kStandardGrey));
    // Out-of-range progress is drawn within the track; the text still shows the number.
    if (model_.isVerifying()) {
        // Verifying fills the whole track, whatever the progress says.
        painter.fillRect(track, toQColor(fields.titleForegroundColor));
    } else if (model_.isIndeterminate()) {
        // A quarter of the track runs along it, wrapping at the end.
        constexpr double kSegment = DownloadProgressModel::kProgressFullLength / 4;
        const double start = sweepOffset_;
        // On a track of 400 the segment is 100 long. At offset 350 this piece covers 350 to 400,
        // and the remaining 450 - 400 = 50 is drawn from the left end below.
        const double end = std::min(start + kSegment, DownloadProgressModel::kProgressFullLength);
        painter.fillRect(QRectF(track.left() + start, track.top(), end - start, 4),
                         toQColor(fields.titleForegroundColor));
        if (start + kSegment > end) {
            painter.fillRect(QRectF(track.left(), track.top(), start + kSegment - end, 4),
                             toQColor(fields.titleForegroundColor));
        }
    } else {
        double filled = model_.progressLength();
        // The test for a finite number comes first, because clamp would let NaN through. NaN and
        // infinite lengths draw an empty bar.
        filled =
            std::isfinite(filled) ? std::clamp(filled, 0.0, DownloadProgressModel::kProgressFullLength) : 0.0;
        painter.fillRect(QRectF(track.left(), track.top(), filled, 4), toQColor(fields.titleForegroundColor));
    }

    painter.setFont(kitFont(20));
    painter.setPen(toQColor(fields.textForegroundColor));
    if (!model_.isVerifying()) {
        painter.drawText(QRectF(column, 148, 400, 24), Qt::AlignCenter, toQString(model_.percentText()));
    }
    // Ends the clip so that the border is drawn whole along the rounded edge.
    painter.restore();
    strokeInside(painter, frame, fields.cornerRadius, fields.borderColor, fields.borderWidth);
}

}  // namespace lumora::sdk
