/*
 * Runs the editors for the fixed layouts: a PresetEditorSpec supplies the layout text and the
 * options, and PresetLayoutModel posts that text to the host application for preview or for good.
 * GameLayoutModel wraps such an editor and adds the choice of ratio and a selectable tile.
 * Choosing a ratio raises the confirmForLeaving flag, and applying the game layout clears it. The
 * flags object is held through a shared pointer, so other holders see the same state.
 */
#include "model/preset_layout_model.h"

#include <algorithm>

#include "model/layout_presets.h"

namespace lumora::veyra {

namespace {

// These match the ratios for which gameLayoutPreset() has a text; a ratio added here needs a
// preset there as well.
constexpr VirtualScreenRatios kGameRatios[] = {VirtualScreenRatios::w16h9, VirtualScreenRatios::w32h9,
                                               VirtualScreenRatios::w48h9};

// The message speaks of transparency, the setting of visibility, so the value is inverted: visible
// gives "0".
const char* transparentParam(bool visible) { return visible ? "0" : "1"; }

PresetEditorSpec gameEditorSpec(GlassesSettings& settings) {
    PresetEditorSpec spec;
    // Looks the ratio up on every call, so a preview after chooseRatio() uses the new one. The
    // settings are captured by reference and must outlive the spec.
    spec.layout = [&settings] { return std::string(gameLayoutPreset(settings.gameRatio()).value_or("")); };
    spec.confirmMessage = "Apply Game Mode Layout?";
    spec.confirmApplies = true;
    spec.applyClearsLeaveFlag = true;
    return spec;
}

}  // namespace

void toggleIdentify(LayoutEditorFlags& flags, VeyraIPC& channel) {
    flags.identifyFunctionState.set(!flags.identifyFunctionState.get());
    // Reads the flag after flipping it, so the message carries the new state: from false to true
    // posts "1".
    channel.post("IdentityDisplay", flags.identifyFunctionState.get() ? "1" : "0");
}

void toggleMainScreenVisible(GlassesSettings& settings, VeyraIPC& channel) {
    settings.setBool(GlassesKey::isMainScreenVisible, !settings.boolValue(GlassesKey::isMainScreenVisible));
    channel.post("SetDisplayTransparent",
                 transparentParam(settings.boolValue(GlassesKey::isMainScreenVisible)));
}

PresetEditorSpec workEditorSpec() {
    return {[] { return std::string(workLayoutPreset); }, "Apply Work Mode Layout?"};
}

PresetEditorSpec unlimitedEditorSpec() {
    return {[] { return std::string(unlimitedLayoutPreset); }, "Apply Infinity Mode Layout?"};
}

PresetLayoutModel::PresetLayoutModel(GlassesSettings& settings, VeyraIPC& channel,
                                     std::shared_ptr<LayoutEditorFlags> flags, PresetEditorSpec spec)
    : settings_(settings), channel_(channel), flags_(std::move(flags)), spec_(std::move(spec)) {}

// The veyra:: prefix is needed because the member of the same name hides the free function.
void PresetLayoutModel::toggleIdentify() { veyra::toggleIdentify(*flags_, channel_); }

void PresetLayoutModel::preview() {
    channel_.post("SetPreview", spec_.layout());
    previewButtonClicked_ = true;
    notifyChanged();
}

void PresetLayoutModel::confirmApply() {
    previewButtonClicked_ = false;
    // apply() also sends the main screen's transparency and may clear the leave flag; the other
    // branch sends the layout alone. Neither notifies, so the call below serves both.
    if (spec_.confirmApplies) {
        apply();
    } else {
        channel_.post("SetLayout", spec_.layout());
    }
    notifyChanged();
}

void PresetLayoutModel::cancelApply() {
    previewButtonClicked_ = false;
    notifyChanged();
}

void PresetLayoutModel::apply() {
    channel_.post("SetLayout", spec_.layout());
    channel_.post("SetDisplayTransparent", transparentParam(isMainScreenVisible()));
    if (spec_.applyClearsLeaveFlag) {
        flags_->confirmForLeaving.set(false);
    }
}

bool PresetLayoutModel::isMainScreenVisible() const {
    return settings_.boolValue(GlassesKey::isMainScreenVisible);
}

void PresetLayoutModel::toggleMainScreenVisible() {
    veyra::toggleMainScreenVisible(settings_, channel_);
    notifyChanged();
}

GameLayoutModel::GameLayoutModel(GlassesSettings& settings, VeyraIPC& channel,
                                 std::shared_ptr<LayoutEditorFlags> flags)
    : editor_(settings, channel, std::move(flags), gameEditorSpec(settings)) {}

std::int64_t GameLayoutModel::ratio() const { return editor_.settings().gameRatio(); }

void GameLayoutModel::chooseRatio(VirtualScreenRatios ratio) {
    // Ratios without a game preset are ignored before anything is stored, flagged or notified.
    if (std::find(std::begin(kGameRatios), std::end(kGameRatios), ratio) == std::end(kGameRatios)) {
        return;
    }
    editor_.settings().setInt(GlassesKey::gameModeVirtualScreenRatio, rawValue(ratio));
    editor_.flags().confirmForLeaving.set(true);
    editor_.notifyChanged();
}

double GameLayoutModel::virtualTileWidth() const {
    const auto found = ratioFromRaw(ratio());
    // Fifteen points per grid cell: 16:9 gives 240, 32:9 gives 480 and 48:9 gives 720. A stored
    // number that is no known ratio falls back to the 32:9 width.
    return found ? ratioInfo(*found).width * 15.0 : 480.0;
}

// The selection lives only in this model; nothing is stored or sent to the host application.
void GameLayoutModel::clickVirtualTile() {
    virtualTileSelected_ = !virtualTileSelected_;
    editor_.notifyChanged();
}

}  // namespace lumora::veyra
