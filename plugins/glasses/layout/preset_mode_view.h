#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumora/contract/observable.h"
#include "model/preset_layout_model.h"

namespace lumora::platform {
class DispatchQueue;
}
namespace lumora::sdk {
class KitButton;
class SimpleTimerDialogView;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::veyra {

class ApplyDialog;
class BasicSubWindowView;

// One screen of a fixed layout's picture.
struct PresetTile {
    std::int64_t screenIndex = 0;
    double width = 0;
    double height = 0;
    bool selected = false;
    bool isMainScreen = false;  // shows the caption and the visibility switch
};

// The picture of a fixed layout: its screens in a row or a column (8 points apart, centred on the
// canvas), and the canvas's look.
struct PresetCanvas {
    std::vector<PresetTile> tiles;
    Qt::Orientation arrangement = Qt::Horizontal;
    // The work canvas takes its border and guide colours from the palette and draws its guides
    // through the middle; the others draw a grey 220 border and grey 112 guides 67 points above it.
    bool workLook = false;
};

// Screens 2, 1 (selected, the physical screen) and 3 in a row; one wide screen above the physical
// one.
PresetCanvas workCanvas();
PresetCanvas unlimitedCanvas();

// The editor of a fixed layout, 968 x 484 points: the 968 x 424 canvas with its screens, guides and
// "Identify", and under it "Preview" and "Apply"; "Preview" opens the 5-second apply dialog. The
// work and infinity editors are this view with their own canvas and model. Main thread only.
class PresetModeView : public QWidget {
public:
    static constexpr int kWidth = 968;
    static constexpr int kHeight = 484;
    static constexpr int kCanvasWidth = 968;
    static constexpr int kCanvasHeight = 424;
    static constexpr int kTileSpacing = 8;

    // `queue` runs the dialog's time-out.
    PresetModeView(sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue,
                   std::shared_ptr<PresetLayoutModel> model, PresetCanvas canvas, QWidget* parent = nullptr);
    ~PresetModeView() override;

    PresetLayoutModel& model() const { return *model_; }
    QWidget* canvas() const { return canvas_; }
    std::size_t tileCount() const { return tiles_.size(); }
    BasicSubWindowView* tile(std::size_t position) const { return tiles_.at(position); }
    sdk::KitButton* identifyButton() const { return identify_; }
    sdk::KitButton* previewButton() const { return preview_; }
    sdk::KitButton* applyButton() const { return apply_; }
    sdk::SimpleTimerDialogView* applyDialog() const;

protected:
    // For an editor that makes its own tiles: the canvas and buttons without tiles.
    PresetModeView(sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue,
                   std::shared_ptr<PresetLayoutModel> model, bool workLook, Qt::Orientation arrangement,
                   QWidget* parent);

    sdk::ThemeEnvironment& theme() const { return theme_; }
    // Takes the tiles in arrangement order and places them on the canvas, under the guides.
    void setTiles(std::vector<BasicSubWindowView*> tiles);
    // Centres the tiles again after a size change.
    void placeTiles();
    // Follows the model: the dialog and the tiles' switches. Editors with more to follow extend it.
    virtual void sync();

private:
    sdk::ThemeEnvironment& theme_;
    std::shared_ptr<PresetLayoutModel> model_;
    Qt::Orientation arrangement_;
    QWidget* canvas_ = nullptr;
    QWidget* guides_ = nullptr;
    std::vector<BasicSubWindowView*> tiles_;
    sdk::KitButton* identify_ = nullptr;
    sdk::KitButton* preview_ = nullptr;
    sdk::KitButton* apply_ = nullptr;
    std::unique_ptr<ApplyDialog> dialog_;
    sdk::Connection modelConnection_;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
