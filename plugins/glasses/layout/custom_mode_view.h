#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"
#include "model/custom_layout_model.h"
#include "model/layout_canvas.h"

namespace lumora::sdk {
class KitButton;
class SimpleTimerDialogView;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::veyra {

class ApplyDialog;
class CustomSubWindowView;
class TempCustomSubWindowView;
struct PageContext;

// The custom layout editor, 968 x 484 points: a 968 x 424 window onto the 133 x 58-cell canvas with
// its tiles, the proposal's temporary tile, the centre cross, "Identify" and two scrollbars, and under
// it "Preview" and "Apply"; "Preview" opens the 5-second apply dialog. The layout loads when the
// editor first comes on screen. Main thread only.
class CustomModeView : public QWidget {
public:
    static constexpr int kWidth = 968;
    static constexpr int kHeight = 484;

    CustomModeView(sdk::ThemeEnvironment& theme, sdk::BundlePtr bundle, CustomLayoutServices services,
                   int mode, std::shared_ptr<LayoutEditorFlags> flags, QWidget* parent = nullptr);
    ~CustomModeView() override;

    CustomLayoutModel& model() { return *model_; }
    const CanvasPan& pan() const { return pan_; }
    QWidget* canvasWindow() const { return window_; }
    QWidget* canvas() const { return content_; }
    QWidget* horizontalScrollbar() const { return horizontalBar_; }
    QWidget* verticalScrollbar() const { return verticalBar_; }
    // The tile of the entry at a list position; none while it does not exist.
    CustomSubWindowView* tile(std::size_t position) const;
    std::size_t tileCount() const { return tiles_.size(); }
    TempCustomSubWindowView* tempTile() const { return temp_; }
    sdk::KitButton* identifyButton() const { return identify_; }
    sdk::KitButton* previewButton() const { return preview_; }
    sdk::KitButton* applyButton() const { return apply_; }
    sdk::SimpleTimerDialogView* applyDialog() const;

    // What the canvas and the scrollbars do with their gestures.
    void panCanvas(CanvasOffset translation, bool ended);
    void dragThumb(Qt::Orientation orientation, double translation, bool ended);
    void hoverThumb(Qt::Orientation orientation, bool hover);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void syncTiles();
    void syncTempTile();
    void applyPan();
    CustomSubWindowView* makeTile(std::size_t position);

    sdk::ThemeEnvironment& theme_;
    sdk::BundlePtr bundle_;
    VeyraIPC* channel_;
    std::unique_ptr<CustomLayoutModel> model_;
    CanvasPan pan_;
    bool loaded_ = false;
    QWidget* window_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* cross_ = nullptr;
    QWidget* border_ = nullptr;
    QWidget* horizontalBar_ = nullptr;
    QWidget* verticalBar_ = nullptr;
    std::map<std::uint64_t, CustomSubWindowView*> tiles_;  // by the entry's key
    TempCustomSubWindowView* temp_ = nullptr;
    std::uint64_t tempSerial_ = 0;
    sdk::KitButton* identify_ = nullptr;
    sdk::KitButton* preview_ = nullptr;
    sdk::KitButton* apply_ = nullptr;
    std::unique_ptr<ApplyDialog> dialog_;
    sdk::Connection modelConnection_;
    sdk::Connection themeConnection_;
};

// The editor of custom mode 1 or 2 over a page's settings, channel and queue.
CustomModeView* makeCustomModeView(const PageContext& context, int mode,
                                   std::shared_ptr<LayoutEditorFlags> flags);

}  // namespace lumora::veyra
