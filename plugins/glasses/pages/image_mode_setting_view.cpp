#include "pages/image_mode_setting_view.h"

#include <QVBoxLayout>

#include "pages/image_mode_slider.h"
#include "pages/image_mode_sub_view.h"

namespace lumora::veyra {
namespace {

// The eye-care card holds two sliders; the others share what is left of the list.
constexpr int kEyecareCardHeight = 196;
constexpr int kImageModeCardHeight =
    (ImageModeSettingView::kListHeight - 4 * ImageModeSettingView::kCardSpacing - kEyecareCardHeight) / 4;

}  // namespace

ImageModeSettingView::ImageModeSettingView(const PageContext& context, QWidget* parent)
    : SettingsPageFrame(*context.themeProvider, context.settings, "Display Settings",
                        "Change settings based on usage scenarios to enhance visual effects.", parent, 16, 5),
      controller_(*context.settings, *context.channel, context.profiles, context.device) {
    // The icons live in the plug-in's own bundle; where that is not found (a tool or test linking
    // the pages), the bundle handed in stands in.
    sdk::BundlePtr icons = pluginOwnBundle(context.ownBundle);
    if (!icons) {
        icons = context.bundle;
    }
    auto* list = new QWidget(this);
    list->setFixedSize(kContentWidth, kListHeight);
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(kCardSpacing);
    for (const auto mode : kImageModes) {
        const ImageModeModel& model = imageModeModel(mode);
        auto* card = new ImageModeSubView(
            theme(), model, controller_, icons,
            model.supportBlueLightFilter ? kEyecareCardHeight : kImageModeCardHeight, list);
        cards_[static_cast<std::size_t>(mode)] = card;
        cards->addWidget(card);
    }
    cards->addStretch(1);
    column().addSpacing(20);
    column().addWidget(list, 0, Qt::AlignLeft);
    controllerConnection_ = controller_.observe([this] {
        for (auto* card : cards_) card->refresh();
    });
}

ImageModeSettingView::~ImageModeSettingView() = default;

}  // namespace lumora::veyra
