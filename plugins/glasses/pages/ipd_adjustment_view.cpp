/*
 * Covers its area with a dark veil and shows one of three screens on it: an introduction with a
 * countdown, a canvas for setting the IPD value, or a closing text with a tutorial button. The
 * adjustment_ object holds the step, the value and the scale; the controls call it, and its
 * observer runs refresh() to bring the widgets in line. Show, hide and resize events are passed on
 * to it as well. The canvas is laid out in 1920 x 1080 design coordinates multiplied by the scale
 * factor.
 */
#include "pages/ipd_adjustment_view.h"

#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "model/veyra_plugin.h"
#include "pages/image_button.h"
#include "pages/range_slider.h"
#include "pages/settings_look.h"

namespace lumora::veyra {
namespace {

constexpr double kIpdCanvasWidth = 1920;
constexpr double kIpdCanvasHeight = 1080;
constexpr double kSliderWidth = 856;
constexpr double kIpdRowWidth = 1096;
constexpr double kRowHeight = 136;
constexpr double kArrowBox = 72;
constexpr double kTitleRow = 40;
constexpr double kImageSide = 680;
constexpr double kButtonWidth = 240;
constexpr double kButtonHeight = 72;
constexpr double kButtonFont = 32;
constexpr int kTextMargin = 24;
const QColor kIpdVeil = QColor::fromRgbF(0, 0, 0, 0.88);

QLabel* whiteLabel(const QString& text, double font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(sdk::kitFont(font));
    label->setAlignment(Qt::AlignCenter);
    setTextColor(*label, Qt::white);
    return label;
}

// Width, height and font scale together, so each new scale needs a new style: 0.5 gives a button
// of 120 x 36 with a font of 16.
std::unique_ptr<sdk::ButtonStyle> ipdButtonStyle(double scale) {
    return std::make_unique<sdk::PrimaryButtonStyle>(kButtonWidth * scale, kButtonHeight * scale,
                                                     kButtonFont * scale);
}

}  // namespace

IpdAdjustmentView::IpdAdjustmentView(sdk::ThemeEnvironment& theme, GlassesSettings& settings,
                                     VeyraIPC& channel, std::shared_ptr<platform::DispatchQueue> timerQueue,
                                     sdk::BundlePtr bundle, sdk::BundlePtr ownBundle, bool showTutorial,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      adjustment_(settings, channel, std::move(timerQueue), showTutorial, std::move(onClose)) {
    // Where the view is a window of its own, this lets what lies behind it show through the veil.
    setAttribute(Qt::WA_TranslucentBackground);

    // The introduction: its text and the count under it, centred in the whole area.
    intro_ = new QWidget(this);
    auto* introColumn = new QVBoxLayout(intro_);
    introColumn->setAlignment(Qt::AlignCenter);
    introText_ = whiteLabel({}, 48, intro_);
    introText_->setWordWrap(true);
    introText_->setFixedWidth(792);
    count_ = new QLabel(intro_);
    count_->setFont(sdk::kitFont(64));
    count_->setAlignment(Qt::AlignCenter);
    introColumn->addWidget(introText_, 0, Qt::AlignHCenter);
    introColumn->addSpacing(32);
    introColumn->addWidget(count_, 0, Qt::AlignHCenter);

    // The adjustment canvas: placed by hand, since it scales as one piece.
    canvas_ = new QWidget(this);
    title_ = whiteLabel(pageText("Interpupillary Distance Adjustment"), 32, canvas_);
    reference_ = new QLabel(canvas_);
    // The picture stretches to the label's geometry, so layoutCanvas() scales it by setting the
    // geometry alone.
    reference_->setScaledContents(true);
    referenceImage_ = bundleImage(pluginOwnBundle(ownBundle), "ipd_setting_reference_image");
    reference_->setPixmap(QPixmap::fromImage(referenceImage_));
    // The arrow, slider and button sizes given here are those of scale 1; layoutCanvas() replaces
    // them for other scales.
    left_ = new ImageButton(bundleImage(bundle, "kavo/viewing_distance_slider_decrease_button_white_image"),
                            QSize(72, 72), canvas_);
    right_ = new ImageButton(bundleImage(bundle, "kavo/viewing_distance_slider_increase_button_white_image"),
                             QSize(72, 72), canvas_);
    slider_ = new RangeSlider(theme_, SliderSize::large, "IPD", IpdAdjustment::kRange, kSliderWidth, false,
                              canvas_);
    left_->setAccessibleName("Decrease IPD");
    right_->setAccessibleName("Increase IPD");
    confirm_ = new sdk::KitButton(theme_, pageText("Confirm"), ipdButtonStyle(1.0), canvas_);

    // The closing screen.
    finished_ = new QWidget(this);
    auto* finishedColumn = new QVBoxLayout(finished_);
    finishedColumn->setAlignment(Qt::AlignCenter);
    finishedText_ = whiteLabel(pageText(IpdAdjustment::finishedText()), 48, finished_);
    finishedText_->setWordWrap(true);
    // The closing screen and the introduction keep their font and button sizes at every scale;
    // only the canvas follows the scale factor.
    tutorial_ = new sdk::KitButton(theme_, pageText("Go to Tutorial"), ipdButtonStyle(1.0), finished_);
    finishedColumn->addWidget(finishedText_, 0, Qt::AlignHCenter);
    finishedColumn->addSpacing(16);
    finishedColumn->addWidget(tutorial_, 0, Qt::AlignHCenter);

    QObject::connect(left_, &QAbstractButton::clicked, this, [this] { adjustment_.decrease(); });
    QObject::connect(right_, &QAbstractButton::clicked, this, [this] { adjustment_.increase(); });
    slider_->onValueChosen = [this](double value) { adjustment_.setValue(value); };
    QObject::connect(confirm_, &QAbstractButton::clicked, this, [this] { adjustment_.confirm(); });
    QObject::connect(tutorial_, &QAbstractButton::clicked, this, [this] { adjustment_.goToTutorial(); });
    changed_ = adjustment_.observe([this] { refresh(); });
    // The countdown keeps the default text colour where it reads on the veil; the looks whose
    // default is black draw it in their readable text colour.
    themeConnection_ = followTheme(theme_, [this] {
        setTextColor(*count_, readableColor(theme_, palette().color(QPalette::WindowText), kIpdVeil));
    });
    // Has to come after all the widgets exist, since it touches each of the three screens.
    refresh();
}

IpdAdjustmentView::~IpdAdjustmentView() = default;

// Texts and values are set whatever the step, so a screen is already up to date when it becomes
// visible. The layout comes last because it measures the closing text and reads the scale factor.
void IpdAdjustmentView::refresh() {
    const IpdStep step = adjustment_.step();
    intro_->setVisible(step == IpdStep::intro);
    canvas_->setVisible(step == IpdStep::adjustment);
    finished_->setVisible(step == IpdStep::finished);
    introText_->setText(pageText(adjustment_.introText()));
    count_->setText(QString::number(adjustment_.timerCount()));
    slider_->setValue(adjustment_.value());
    layoutCanvas();
}

void IpdAdjustmentView::layoutCanvas() {
    intro_->setGeometry(rect());
    // The closing text keeps its own lines where they fit and breaks them where the screen is
    // narrower than a line.
    const QRect natural =
        finishedText_->fontMetrics().boundingRect(QRect(), Qt::AlignCenter, finishedText_->text());
    // In a view 1000 wide there is room for 952: a text 700 wide gets 701 and keeps its lines, one
    // 1200 wide gets 952 and wraps. The lower bound of 1 keeps the width positive while the view
    // is narrower than its two margins.
    finishedText_->setFixedWidth(std::max(1, std::min(natural.width() + 1, width() - 2 * kTextMargin)));
    finished_->setGeometry(rect());
    const double s = adjustment_.scaleFactor();
    // At s = 0.5 in a view of 1000 x 700 the canvas is 960 x 540 at (20, 80). A canvas larger than
    // the view gets a negative offset and is cut evenly on both sides.
    const QSizeF size(kIpdCanvasWidth * s, kIpdCanvasHeight * s);
    canvas_->setGeometry(
        QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size).toAlignedRect());
    // The children are placed relative to the canvas, so moving it leaves them right. Only a new
    // scale calls for new fonts, boxes and button style.
    if (s == laidOutScale_) {
        return;
    }
    laidOutScale_ = s;
    // Sums stay in unrounded design coordinates and are rounded only here, so rounding errors do
    // not add up down the column.
    const auto at = [s](double v) { return static_cast<int>(std::lround(v * s)); };
    // The column: 24, title, 16, reference image, control row, "Confirm"; centred on the canvas.
    const double columnHeight = 24 + kTitleRow + 16 + kImageSide + kRowHeight + kButtonHeight;
    // The column is 968 high, which leaves 56 above and below. The title therefore starts at 80,
    // the image at 136, the control row at 816 and the button at 952.
    double y = (kIpdCanvasHeight - columnHeight) / 2 + 24;
    title_->setFont(sdk::kitFont(32 * s));
    title_->setGeometry(0, at(y), at(kIpdCanvasWidth), at(kTitleRow));
    y += kTitleRow + 16;
    reference_->setGeometry(at((kIpdCanvasWidth - kImageSide) / 2), at(y), at(kImageSide), at(kImageSide));
    y += kImageSide;
    // The row starts at 412 and is made up of 72 + 48 + 856 + 48 + 72 = 1096: arrow, gap, slider,
    // gap, arrow.
    const double rowX = (kIpdCanvasWidth - kIpdRowWidth) / 2;
    left_->setBox(QSize(at(kArrowBox), at(kArrowBox)));
    left_->move(at(rowX), at(y + 30));
    right_->setBox(QSize(at(kArrowBox), at(kArrowBox)));
    right_->move(at(rowX + kIpdRowWidth - kArrowBox), at(y + 30));
    slider_->setScale(s);
    // The widget starts left of design position 532 by its overhang. That is subtracted without
    // multiplying by s, so it has to be read after setScale().
    slider_->move(at(rowX + kArrowBox + 48) - static_cast<int>(std::lround(slider_->overhang())), at(y));
    y += kRowHeight;
    confirm_->setButtonStyle(ipdButtonStyle(s));
    confirm_->move(at((kIpdCanvasWidth - kButtonWidth) / 2), at(y));
}

void IpdAdjustmentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kIpdVeil);
}

// Only showing by the program counts as appearing. Restoring a minimised window is spontaneous and
// is not reported, just as hideEvent() does not report the minimising.
void IpdAdjustmentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        adjustment_.appeared(width());
    }
}

void IpdAdjustmentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        adjustment_.disappeared();
    }
}

void IpdAdjustmentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width goes in before the layout, which reads the scale factor. A change of height alone
    // still needs the layout, to centre the canvas again.
    adjustment_.widthChanged(width());
    layoutCanvas();
}

}  // namespace lumora::veyra
