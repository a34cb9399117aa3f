#pragma once

#include <array>

#include "model/image_mode.h"
#include "model/veyra_plugin.h"
#include "pages/settings_page_frame.h"

namespace lumora::veyra {

class ImageModeSubView;

// The "Display Settings" page (feature 2): the five image-mode cards over the page's controller; the
// notice while no glasses layout is active. Needs the context's settings, channel and theme; without
// colour profiles the choices are stored and sent only. Main thread only.
class ImageModeSettingView : public SettingsPageFrame {
public:
    static constexpr int kListHeight = 600;
    static constexpr int kCardSpacing = 8;

    explicit ImageModeSettingView(const PageContext& context, QWidget* parent = nullptr);
    ~ImageModeSettingView() override;

    ImageModeController& controller() { return controller_; }
    ImageModeSubView& card(VeyraImageMode mode) const { return *cards_[static_cast<std::size_t>(mode)]; }

private:
    ImageModeController controller_;
    std::array<ImageModeSubView*, kImageModes.size()> cards_{};
    sdk::Connection controllerConnection_;
};

}  // namespace lumora::veyra
