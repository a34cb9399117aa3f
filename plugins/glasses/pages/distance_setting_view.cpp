/*
 * Builds the distance page, whose two tabs swap one card in a shared holder. Selecting a tab
 * deletes the old card and creates the new one from the page's stored context, so a card keeps no
 * state across switches. The pupillary card leads to the adjustment window. The viewing card owns
 * a controller: its slider and arrows call the controller, whose signal then sets the slider, and
 * showing the card triggers a query to the host application. Cards are laid out by fixed
 * coordinates inside 968 by 568.
 */
#include "pages/distance_setting_view.h"

#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/image_button.h"
#include "pages/ipd_adjustment_window.h"
#include "pages/range_slider.h"
#include "pages/tab_button.h"

namespace lumora::veyra {
namespace {

constexpr int kCardWidth = 968;
constexpr int kDistanceCardHeight = 568;

const QColor kInstructionGrey(129, 129, 129);

// Fills the fixed card rectangle, not the widget's current size, so a caller must have the size
// kCardWidth by kDistanceCardHeight. The look is read on each paint, so an update() is enough to
// pick up a new one.
void paintCard(QWidget& card, sdk::ThemeEnvironment& theme) {
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardFillColor(settingsLook(theme)));
    painter.drawRoundedRect(QRectF(0, 0, kCardWidth, kDistanceCardHeight), 8, 8);
}

// The grey is the same in every look. Alignment starts at the top; the viewing card replaces it
// with full centring for its single line.
QLabel* distanceCardText(const std::string& key, QWidget* parent) {
    auto* label = new QLabel(pageText(key), parent);
    label->setFont(sdk::kitFont(20));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextColor(*label, kInstructionGrey);
    return label;
}

struct ViewingImages {
    std::string guide;
    std::string decrease;
    std::string increase;
};

// The look selects the folder for all three images, but only the guide also changes its file name,
// in the standard look. The names carry no extension.
ViewingImages viewingImages(SettingsLook look) {
    const std::string folder = lookFolder(look);
    const std::string guide = look == SettingsLook::standard ? "/standard_viewing_distance_adjustment_guide"
                                                             : "/viewing_distance_adjustment_guide";
    return {folder + guide, folder + "/viewing_distance_slider_decrease_button_image",
            folder + "/viewing_distance_slider_increase_button_image"};
}

}  // namespace

const char* rawValue(DistanceSettingTabs tab) {
    return tab == DistanceSettingTabs::pupillary ? "Interpupillary Distance" : "Viewing Distance";
}

// Inverse of rawValue by exact comparison: "Viewing Distance" gives viewing, while "viewing
// distance" or an empty text gives nothing.
std::optional<DistanceSettingTabs> distanceSettingTab(std::string_view raw) {
    for (const auto tab : {DistanceSettingTabs::pupillary, DistanceSettingTabs::viewing}) {
        if (raw == rawValue(tab)) {
            return tab;
        }
    }
    return std::nullopt;
}

PupillaryDistanceSettingView::PupillaryDistanceSettingView(const PageContext& context, QWidget* parent)
    : QWidget(parent), theme_(*context.themeProvider) {
    setFixedSize(kCardWidth, kDistanceCardHeight);
    auto* text = distanceCardText(
        "Please focus your gaze on the center image\nClick the left/right arrow to adjust the value until:\n"
        "\u2022 No double vision or blurring\n\u2022 Clear edge contours\n\u2022 No eye fatigue",
        this);
    // The text box spans 144 to 432, and the button starts 16 below it at 448. The box is as wide
    // as the card, so the label's centring centres the text on the card.
    text->setGeometry(0, 144, kCardWidth, 432 - 144);
    continue_ = new sdk::KitButton(theme_, pageText("Continue"),
                                   std::make_unique<sdk::PrimaryButtonStyle>(132, 36, 16), this);
    // Centred by the size hint: a hint 132 wide puts the left edge at (968 - 132) / 2 = 418.
    continue_->move((kCardWidth - continue_->sizeHint().width()) / 2, 432 + 16);
    // The context is captured by value, so the handler does not rely on the constructor's
    // reference, which may be gone by the time of a click.
    QObject::connect(continue_, &QAbstractButton::clicked, this,
                     [context] { openIpdAdjustmentWindow(context, false); });
}

void PupillaryDistanceSettingView::paintEvent(QPaintEvent*) { paintCard(*this, theme_); }

ViewingDistanceSettingView::ViewingDistanceSettingView(const PageContext& context, QWidget* parent)
    : QWidget(parent),
      theme_(*context.themeProvider),
      bundle_(context.bundle),
      controller_(*context.settings, *context.channel, context.mainQueue) {
    setFixedSize(kCardWidth, kDistanceCardHeight);
    auto* text = distanceCardText("Adjust the distance between you and the screen.", this);
    text->setAlignment(Qt::AlignCenter);
    text->setGeometry(0, 0, kCardWidth, 84);
    guide_ = new QLabel(this);
    guide_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // The control row, 760 wide, centred 464 below the card's top: arrow, 24, slider, 24, arrow.
    constexpr int rowX = (kCardWidth - 760) / 2;
    constexpr int rowY = 464;
    decrease_ = new ImageButton({}, QSize(36, 36), this);
    decrease_->move(rowX, rowY + 20);
    slider_ = new RangeSlider(theme_, SliderSize::compact, "Viewing Distance",
                              ViewingDistanceController::kRange, 640, false, this);
    // Moved left by the rounded overhang, so the 640 span counts from 104 + 36 + 24 = 164. With an
    // overhang of 8 the widget sits at 156, while the right arrow stays at 828.
    slider_->move(rowX + 36 + 24 - static_cast<int>(std::lround(slider_->overhang())), rowY);
    increase_ = new ImageButton({}, QSize(36, 36), this);
    increase_->move(rowX + 36 + 24 + 640 + 24, rowY + 20);

    decrease_->setAccessibleName("Decrease Viewing Distance");
    increase_->setAccessibleName("Increase Viewing Distance");
    // Set before onValueChosen is connected, so filling in the stored distance cannot be taken for
    // a choice by the user.
    slider_->setValue(controller_.distance());
    slider_->onValueChosen = [this](double value) { controller_.setDistance(value); };
    QObject::connect(decrease_, &QAbstractButton::clicked, this, [this] { controller_.decrease(); });
    QObject::connect(increase_, &QAbstractButton::clicked, this, [this] { controller_.increase(); });
    // Brings arrow steps, host replies and outside writes to the slider. A slider choice comes
    // back here too; should the slider report the same value again, setDistance returns because it
    // equals shown_.
    distanceConnection_ = controller_.observe([this] { slider_->setValue(controller_.distance()); });
    themeConnection_ = followTheme(theme_, [this] { applyLook(); });
}

ViewingDistanceSettingView::~ViewingDistanceSettingView() = default;

void ViewingDistanceSettingView::applyLook() {
    const ViewingImages images = viewingImages(settingsLook(theme_));
    const QImage guide = bundleImage(bundle_, images.guide);
    guide_->setPixmap(QPixmap::fromImage(guide));
    // The guide has the 380 between the text and the control row: an image 500 high is cut at the
    // bottom so that it cannot cover the slider, and a missing image gives the label no height.
    guide_->setGeometry(0, 84, kCardWidth, guide.isNull() ? 0 : std::min(guide.height(), 464 - 84));
    decrease_->setImage(bundleImage(bundle_, images.decrease));
    increase_->setImage(bundleImage(bundle_, images.increase));
    // The card's own fill depends on the look as well, and replacing the child images does not
    // repaint it.
    update();
}

void ViewingDistanceSettingView::paintEvent(QPaintEvent*) { paintCard(*this, theme_); }

void ViewingDistanceSettingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the card comes on screen; a window brought back from the dock does not count.
    if (!event->spontaneous()) {
        controller_.cardAppeared();
    }
}

DistanceSettingView::DistanceSettingView(const PageContext& context, QWidget* parent)
    : SettingsPageFrame(*context.themeProvider, context.settings, "Distance Settings",
                        "Adjust the interpupillary and viewing distance.", parent),
      context_(context) {
    // The line lies along the strip's lower edge, under the tabs' underline.
    auto* strip = new TabStrip(theme(), TabButton::kHeight, this);
    for (const auto tab : {DistanceSettingTabs::pupillary, DistanceSettingTabs::viewing}) {
        auto* button = strip->addTab(QString::fromUtf8(rawValue(tab)));
        // Indexed by the enum's value, pupillary 0 and viewing 1, as tabButton reads it; a new tab
        // needs a larger array.
        tabs_[static_cast<std::size_t>(tab)] = button;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
    }
    column().addWidget(strip, 0, Qt::AlignLeft);
    column().addSpacing(36);
    cardHolder_ = new QWidget(this);
    cardHolder_->setFixedSize(kCardWidth, kDistanceCardHeight);
    column().addWidget(cardHolder_, 0, Qt::AlignLeft);
    currentTab_ = DistanceSettingTabs::viewing;  // so that the first selection builds its card
    selectTab(DistanceSettingTabs::pupillary);
}

void DistanceSettingView::selectTab(DistanceSettingTabs tab) {
    // Runs before the early return on purpose of state: a click on the current tab may have
    // unchecked it, and this restores the mark even when the card stays.
    for (const auto other : {DistanceSettingTabs::pupillary, DistanceSettingTabs::viewing}) {
        tabButton(other).setChecked(other == tab);
    }
    if (tab == currentTab_ && card_ != nullptr) {
        return;
    }
    currentTab_ = tab;
    // The tab buttons belong to the strip, not to the card, so a tab click does not delete its own
    // sender. Deleting a viewing card ends its controller, whose pending reply then goes straight
    // to the store.
    delete card_;
    if (tab == DistanceSettingTabs::pupillary) {
        card_ = new PupillaryDistanceSettingView(context_, cardHolder_);
    } else {
        card_ = new ViewingDistanceSettingView(context_, cardHolder_);
    }
    // A child created under an already visible parent stays hidden until shown. During
    // construction the page is not visible yet, so the card's show event comes later, with the
    // page.
    card_->show();
}

}  // namespace lumora::veyra
