#pragma once

#include <QAbstractButton>

#include "lumora/contract/bundle.h"
#include "lumora/uikit/themed_button.h"
#include "model/preset_strip.h"
#include "pages/preset_tile_look.h"

namespace lumora::presets {

// One preset tile: its icon above its name, in the look of the current theme (square frame with
// corner marks in the Qor look, rounded elsewhere). A click reaches the strip through clicked();
// a disabled tile runs nothing but still follows the pointer. Main thread only.
class PresetModeButton : public sdk::ThemedButton {
public:
    PresetModeButton(sdk::ThemeEnvironment& theme, PresetModeButtonModel model, sdk::BundlePtr bundle,
                     QWidget* parent = nullptr);

    const PresetModeButtonModel& model() const { return model_; }
    bool isClicked() const { return clicked_; }
    void setClicked(bool clicked);

    TileLook currentLook() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PresetModeButtonModel model_;
    sdk::BundlePtr bundle_;
    bool clicked_ = false;
};

// The button either side of the strip: one image over a plain background; pressing shows no change.
class ArrowButton : public QAbstractButton {
public:
    static constexpr int kWidth = 36;
    static constexpr int kHeight = 104;

    ArrowButton(std::string enabledImage, std::string disabledImage, sdk::BundlePtr bundle,
                QWidget* parent = nullptr);

    const std::string& currentImage() const { return isEnabled() ? enabledImage_ : disabledImage_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string enabledImage_;
    std::string disabledImage_;
    sdk::BundlePtr bundle_;
};

}  // namespace lumora::presets
