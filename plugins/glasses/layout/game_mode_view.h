#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "layout/basic_sub_window_view.h"
#include "layout/preset_mode_view.h"
#include "model/preset_layout_model.h"

namespace lumora::veyra {

class PointingHandHover;

// A screen tile of the game editor: the basic tile, which a click (or Space or Enter while it has the
// focus) selects or deselects on the virtual screen's tile only. Main thread only.
class GamingSubWindowView : public BasicSubWindowView {
public:
    // `clicked` runs on a click of the virtual screen's tile; the main screen's tile ignores clicks.
    GamingSubWindowView(sdk::ThemeEnvironment& theme, double width, double height, std::int64_t screenIndex,
                        bool isMainScreen, sdk::Binding<bool> isMainScreenVisible,
                        std::function<void()> toggleVisibility, std::function<void()> clicked,
                        QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> clicked_;
};

// The game layout editor: the 968 x 424 canvas with the virtual screen's tile (as wide as the stored
// ratio) above the 240 x 135 main screen's tile, the ratio selector above the virtual tile while it is
// selected, "Identify", "Preview" and "Apply". Main thread only.
class GameModeView : public PresetModeView {
public:
    static constexpr int kSelectorWidth = 216;
    static constexpr int kSelectorHeight = 32;
    static constexpr int kCapsuleWidth = 72;

    GameModeView(sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue,
                 std::shared_ptr<GameLayoutModel> model, QWidget* parent = nullptr);

    GameLayoutModel& game() const { return *game_; }
    GamingSubWindowView* virtualTile() const { return virtualTile_; }
    GamingSubWindowView* mainTile() const { return mainTile_; }
    QWidget* ratioSelector() const { return selector_; }
    // "16:9", "32:9" and "48:9".
    sdk::KitButton* ratioButton(std::size_t position) const { return ratioButtons_.at(position); }

protected:
    void sync() override;

private:
    std::shared_ptr<GameLayoutModel> game_;
    GamingSubWindowView* virtualTile_ = nullptr;
    GamingSubWindowView* mainTile_ = nullptr;
    QWidget* selector_ = nullptr;
    std::array<sdk::KitButton*, 3> ratioButtons_{};
};

}  // namespace lumora::veyra
