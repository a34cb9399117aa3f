/*
 * Builds and paints one card that selects an image mode and adjusts its sliders. Clicks and slider
 * moves go to the controller, and refresh() copies the controller's selection and values back into
 * the widgets. The fill, border, disc, ring and dot colours are worked out from the current look
 * at each paint, the label colours are set by the theme callback, and the icon is loaded when the
 * card is shown.
 */
#include "pages/image_mode_sub_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/image_mode_slider.h"

namespace lumora::veyra {
namespace {

constexpr int kRingSize = 21;
constexpr int kDotSize = 14;
constexpr int kTextWidth = 238;
constexpr int kSliderSpacing = 8;

QLabel* imageModeCardText(const char* text, double size, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);  // shown verbatim, not translated
    label->setFont(sdk::kitFont(size));
    // With the width fixed, a long text grows downwards instead of pushing the sliders to the
    // right.
    label->setWordWrap(true);
    label->setFixedWidth(kTextWidth);
    return label;
}

}  // namespace

ImageModeCardColors imageModeCardColors(SettingsLook look) {
    // So small an alpha adds no visible colour. The disc still takes clicks, because hitButton()
    // tests its geometry and not what was painted.
    const QColor nearlyClear = QColor::fromRgbF(1, 1, 1, 0.001);
    switch (look) {
        case SettingsLook::standard:
            return {cardFillColor(look), Qt::transparent, nearlyClear, greyColor(129), QColor(0, 108, 225)};
        case SettingsLook::velmor:
            return {cardFillColor(look), QColor(52, 56, 66), nearlyClear, QColor(205, 172, 131),
                    QColor(205, 172, 131)};
        case SettingsLook::qor:
            // The Qor colours are returned after the switch, so a value that matches no case gets
            // them too.
            break;
    }
    return {cardFillColor(look), Qt::black, greyColor(102, 0.5), greyColor(102, 0.5), greyColor(102, 0.5)};
}

ImageModeSelectButton::ImageModeSelectButton(sdk::ThemeEnvironment& theme, QWidget* parent)
    : QAbstractButton(parent), theme_(theme) {
    // The shape is worked out from disc() when asked for, so it follows the size the card sets
    // after construction. A corner radius of half the width makes the ring a circle.
    sdk::setFocusRingShape(
        *this,
        [this] {
            return sdk::FocusRingShape{disc(), disc().width() / 2};
        },
        &theme_);
}

// ImageModeSettingView refreshes all cards on each controller change, so the comparison limits the
// repaint and the state notice to cards whose selection really flips.
void ImageModeSelectButton::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        update();
        sdk::controlStateChanged(*this);
    }
}

QRectF ImageModeSelectButton::disc() const {
    // In a column of 84 x 93 the diameter is 84 and the disc starts at y = 4.5.
    const double diameter = std::min(width(), height());
    return {(width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter};
}

bool ImageModeSelectButton::hitButton(const QPoint& position) const {
    const QRectF circle = disc();
    // The half point moves the test from the pixel's corner to its centre. With a disc of 84 in an
    // 84 x 84 column, pixel (0, 42) gives 41.5² + 0.5² = 1722.5, within 42² = 1764, and hits;
    // pixel (0, 0) gives 3444.5 and misses.
    const QPointF d = QPointF(position) + QPointF(0.5, 0.5) - circle.center();
    const double radius = circle.width() / 2;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void ImageModeSelectButton::paintEvent(QPaintEvent*) {
    const SettingsLook look = settingsLook(theme_);
    const ImageModeCardColors colors = imageModeCardColors(look);
    // Ring and dot lie on the disc over the card; where the table's colour does not stand out there
    // (the Qor look's grey on grey), they take the look's readable text colour.
    const QColor ground =
        sdk::composited(colors.disc, sdk::composited(colors.fill, pageBackgroundColor(look)));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.disc);
    painter.drawEllipse(disc());
    const QPointF centre = disc().center();
    // The ring's line lies inside its 21-point frame.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(readableColor(theme_, colors.ring, ground), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // A 1-point pen reaches half a point beyond its path on either side, so a path 20 across has
    // its outer edge at 21.
    const double ring = kRingSize - 1;
    painter.drawEllipse(QRectF(centre.x() - ring / 2, centre.y() - ring / 2, ring, ring));
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(readableColor(theme_, colors.dot, ground));
        painter.drawEllipse(
            QRectF(centre.x() - kDotSize / 2.0, centre.y() - kDotSize / 2.0, kDotSize, kDotSize));
    }
}

// The theme, the model and the controller are kept by reference and must outlive the card. Each
// control is created as a child of the card, which deletes it.
ImageModeSubView::ImageModeSubView(sdk::ThemeEnvironment& theme, const ImageModeModel& model,
                                   ImageModeController& controller, sdk::BundlePtr icons, int cardHeight,
                                   QWidget* parent)
    : QWidget(parent), theme_(theme), model_(model), controller_(controller), icons_(std::move(icons)) {
    setFixedSize(kWidth, cardHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    select_ = new ImageModeSelectButton(theme_, this);
    select_->setFixedSize(ImageModeSelectButton::kWidth, cardHeight);
    // The disc chooses the card's image mode.
    sdk::ControlDescription choice;
    // The title is copied into the closure, while the checked state is read from the button at
    // each call and so follows setSelected().
    choice.name = [title = QString::fromUtf8(model_.title)] { return title; };
    choice.checked = [select = select_] { return std::optional(select->isSelected()); };
    sdk::describeControl(*select_, std::move(choice));
    row->addWidget(select_);
    row->addSpacing(1);  // the divider, drawn by the card
    row->addSpacing(24);
    icon_ = new QLabel(this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addSpacing(16);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    title_ = imageModeCardText(model_.title, 14, this);
    description_ = imageModeCardText(model_.descripton, 14, this);
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(description_);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addSpacing(78);

    auto* sliders = new QVBoxLayout;
    sliders->setSpacing(kSliderSpacing);
    sliders->addStretch(1);
    // With a filter slider, these 24 points are matched by 24 below it; on the other cards nothing
    // below balances them.
    sliders->addSpacing(24);
    brightness_ = new ImageModeSlider(theme_, "Brightness", ImageModeController::kBrightnessRange,
                                      ImageModeSliderType::brightness, false, this);
    sliders->addWidget(brightness_);
    // On modes without a filter, filter_ stays null, so later uses have to test it.
    if (model_.supportBlueLightFilter) {
        sliders->addSpacing(16);
        filter_ = new ImageModeSlider(theme_, "Blue Light Filter", ImageModeController::kFilterRange,
                                      ImageModeSliderType::blueLightFilter, true, this);
        sliders->addWidget(filter_);
        sliders->addSpacing(24);
    }
    sliders->addStretch(1);
    row->addLayout(sliders);
    row->addStretch(1);

    const VeyraImageMode mode = model_.mode;
    // The click does not mark the button itself. The mark comes from refresh(), which runs for the
    // whole set of cards, so the card selected before loses its mark as well.
    QObject::connect(select_, &QAbstractButton::clicked, this, [this, mode] { controller_.select(mode); });
    brightness_->onValueChosen = [this, mode](double value) { controller_.setBrightness(mode, value); };
    if (filter_) {
        // Unlike the brightness, the eye-care level is passed without a mode.
        filter_->onValueChosen = [this](double value) { controller_.setEyecareLevel(value); };
    }
    refresh();
    themeConnection_ = followTheme(theme_, [this] {
        setTextColor(*title_, sdk::toQColor(theme_.themedColor(sdk::ColorAsset::textPrimaryColor)));
        // The description's colour is chosen against the fill laid over the page background, so
        // that a translucent fill is judged as it appears on screen.
        const SettingsLook look = settingsLook(theme_);
        setSecondaryTextColor(*description_, theme_,
                              sdk::composited(cardFillColor(look), pageBackgroundColor(look)));
        update();
    });
}

ImageModeSubView::~ImageModeSubView() = default;

// Cards that are not selected get their values too; the selection decides only whether the sliders
// are enabled.
void ImageModeSubView::refresh() {
    const bool selected = controller_.selectedMode() == model_.mode;
    select_->setSelected(selected);
    brightness_->setValue(controller_.brightness(model_.mode));
    brightness_->setEnabled(selected);
    if (filter_) {
        filter_->setValue(controller_.eyecareLevel());
        filter_->setEnabled(selected);
    }
}

void ImageModeSubView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The icon follows the look only when the card comes on screen again.
    if (!event->spontaneous()) {
        // Spontaneous show events come from the window system, for example when a minimised window
        // is restored, and keep the icon already loaded.
        iconImage_ = bundleImage(icons_, imageModeIcon(model_, theme_.currentTheme()));
        icon_->setPixmap(QPixmap::fromImage(iconImage_));
        // A null image shrinks the label to nothing, so the texts move left instead of leaving a
        // hole the size of an icon.
        icon_->setFixedSize(iconImage_.isNull() ? QSize(0, 0) : iconImage_.size());
    }
}

void ImageModeSubView::paintEvent(QPaintEvent*) {
    const ImageModeCardColors colors = imageModeCardColors(settingsLook(theme_));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The 1-point border is centred on its path, so the inset of half a point keeps it inside the
    // widget: at a width of 968 the path runs from 0.5 to 967.5.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.fill);
    painter.drawRoundedRect(card, 8, 8);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.border, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRoundedRect(card, 8, 8);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Fills the 1-point gap that the row layout leaves after the selection column; the two must
    // stay in step.
    painter.fillRect(QRect(ImageModeSelectButton::kWidth, 0, 1, height()), greyColor(179, 0.5));
}

}  // namespace lumora::veyra
