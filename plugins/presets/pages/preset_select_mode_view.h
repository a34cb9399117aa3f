#pragma once

#include <QWidget>
#include <vector>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"
#include "model/preset_strip.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::presets {

class ArrowButton;
class PresetChangeController;
class PresetModeButton;
class TavoUIModeControlSettings;

// The row of preset tiles: a left arrow, a window of at most eight tiles and a right arrow, 1036 x 104.
// It rebuilds its tiles when the look or the model changes; the tile of the preset the monitor last
// reported is the selected one. Main thread only.
class PresetSelectModeView : public QWidget {
public:
    static constexpr int kWidth = 1036;
    static constexpr int kHeight = 104;
    static constexpr int kTileSpacing = 12;

    PresetSelectModeView(sdk::ThemeEnvironment& theme, TavoUIModeControlSettings& settings,
                         PresetChangeController& change, sdk::ProductLine deviceSeries, sdk::BundlePtr bundle,
                         QWidget* parent = nullptr);
    ~PresetSelectModeView() override;

    // Recomputes the visible tiles, the window and the selection from the model.
    void rebuild();

    const PresetStripState& state() const { return state_; }
    const std::vector<PresetModeButtonModel>& visibleModels() const { return visible_; }
    const std::vector<PresetModeButton*>& tiles() const { return tiles_; }
    ArrowButton* leftArrow() const { return left_; }
    ArrowButton* rightArrow() const { return right_; }

private:
    void choose(const PresetModeButtonModel& model);
    void layoutWindow();

    sdk::ThemeEnvironment& theme_;
    TavoUIModeControlSettings& settings_;
    PresetChangeController& change_;
    sdk::ProductLine deviceSeries_;
    sdk::BundlePtr bundle_;
    PresetStripState state_;
    std::vector<PresetModeButtonModel> visible_;
    std::vector<PresetModeButton*> tiles_;
    ArrowButton* left_ = nullptr;
    ArrowButton* right_ = nullptr;
    std::vector<sdk::Connection> connections_;
};

}  // namespace lumora::presets
