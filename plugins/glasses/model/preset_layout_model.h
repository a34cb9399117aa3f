#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lumora/contract/observable.h"
#include "model/custom_layout_model.h"
#include "model/glasses_settings.h"
#include "model/layout_mode.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

// Flips the page's identify switch and sends its new state: "IdentityDisplay" "1" when it became
// true, "0" when it became false.
void toggleIdentify(LayoutEditorFlags& flags, VeyraIPC& channel);

// Flips "isMainScreenVisible" and sends "SetDisplayTransparent" "1" when the physical screen became
// hidden, "0" when it became visible.
void toggleMainScreenVisible(GlassesSettings& settings, VeyraIPC& channel);

// What distinguishes one editor of a fixed layout from another.
struct PresetEditorSpec {
    std::function<std::string()> layout;  // the text Preview, Apply and Confirm send
    std::string confirmMessage;           // the preview dialog's one line
    // Confirm applies in full ("SetLayout", "SetDisplayTransparent", the leave flag cleared) rather
    // than sending the layout alone.
    bool confirmApplies = false;
    // The editor has changes of its own, so Apply clears the page's leave flag.
    bool applyClearsLeaveFlag = false;
};

// The work mode's and the unlimited mode's editor.
PresetEditorSpec workEditorSpec();
PresetEditorSpec unlimitedEditorSpec();

// The actions of an editor of a fixed layout: Identify, Preview with its 5-second dialog, Confirm,
// Cancel, Apply and the main screen's switch. Main thread only; `observe` runs after the dialog
// opens or closes and after the switch.
class PresetLayoutModel {
public:
    PresetLayoutModel(GlassesSettings& settings, VeyraIPC& channel, std::shared_ptr<LayoutEditorFlags> flags,
                      PresetEditorSpec spec);

    LayoutEditorFlags& flags() const { return *flags_; }
    GlassesSettings& settings() const { return settings_; }
    const std::string& confirmMessage() const { return spec_.confirmMessage; }

    void toggleIdentify();
    // Sends the layout with "SetPreview" and opens the dialog.
    void preview();
    // The dialog's answers; its time-out is a cancel, which sends nothing.
    void confirmApply();
    void cancelApply();
    bool previewButtonClicked() const { return previewButtonClicked_; }
    // "SetLayout", then "SetDisplayTransparent" from the stored visibility.
    void apply();

    bool isMainScreenVisible() const;
    void toggleMainScreenVisible();

    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return changed_.connect(std::move(onChange));
    }
    // For an owner whose own state the views draw too.
    void notifyChanged() { changed_.emit(); }

private:
    GlassesSettings& settings_;
    VeyraIPC& channel_;
    std::shared_ptr<LayoutEditorFlags> flags_;
    PresetEditorSpec spec_;
    bool previewButtonClicked_ = false;
    sdk::Signal<> changed_;
};

// The game mode's editor: the preset of the stored ratio, the ratio selector and the selection of the
// virtual screen's tile (the main screen's tile cannot be selected). A ratio choice is stored at once
// and flags the page's leave check until Apply. Main thread only.
class GameLayoutModel {
public:
    static constexpr double kTileHeight = 135;

    GameLayoutModel(GlassesSettings& settings, VeyraIPC& channel, std::shared_ptr<LayoutEditorFlags> flags);

    PresetLayoutModel& editor() { return editor_; }
    // 169, 329 or 489; any other stored value reads as 329.
    std::int64_t ratio() const;
    // 16:9, 32:9 and 48:9 are offered; any other ratio is ignored.
    void chooseRatio(VirtualScreenRatios ratio);
    // The virtual screen's tile width for the stored ratio: 15 points per cell.
    double virtualTileWidth() const;

    bool virtualTileSelected() const { return virtualTileSelected_; }
    void clickVirtualTile();

    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return editor_.observe(std::move(onChange));
    }

private:
    PresetLayoutModel editor_;
    bool virtualTileSelected_ = false;
};

}  // namespace lumora::veyra
