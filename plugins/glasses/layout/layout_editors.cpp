/*
 * Assembles the mode editors from the page's context: each function builds what drives its editor
 * and hands it to a new view through a shared pointer. The views are created without a parent, so
 * they live until the caller deletes them or gives them one.
 */
#include "layout/layout_editors.h"

#include "layout/game_mode_view.h"
#include "layout/preset_mode_view.h"
#include "layout/system_managed_layout_mode_view.h"
#include "lumora/platform/display_settings_pane.h"
#include "model/display_settings_opener.h"
#include "model/preset_layout_model.h"
#include "model/veyra_plugin.h"

namespace lumora::veyra {

namespace {

// Work and infinity mode differ here only in the spec and the canvas, which must describe the same
// mode.
QWidget* makePresetModeView(const PageContext& context, std::shared_ptr<LayoutEditorFlags> flags,
                            PresetEditorSpec spec, PresetCanvas canvas) {
    // The settings and the channel are dereferenced at once, so the context must hold both.
    auto model = std::make_shared<PresetLayoutModel>(*context.settings, *context.channel, std::move(flags),
                                                     std::move(spec));
    return new PresetModeView(*context.themeProvider, context.mainQueue.get(), std::move(model),
                              std::move(canvas));
}

}  // namespace

QWidget* makeWorkModeView(const PageContext& context, std::shared_ptr<LayoutEditorFlags> flags) {
    return makePresetModeView(context, std::move(flags), workEditorSpec(), workCanvas());
}

QWidget* makeUnlimitedModeView(const PageContext& context, std::shared_ptr<LayoutEditorFlags> flags) {
    return makePresetModeView(context, std::move(flags), unlimitedEditorSpec(), unlimitedCanvas());
}

QWidget* makeGameModeView(const PageContext& context, std::shared_ptr<LayoutEditorFlags> flags) {
    auto model = std::make_shared<GameLayoutModel>(*context.settings, *context.channel, std::move(flags));
    return new GameModeView(*context.themeProvider, context.mainQueue.get(), std::move(model));
}

QWidget* makeSystemManagedLayoutModeView(const PageContext& context) {
    // Takes no layout flags. Both queues pass through queueOrMain, while the other editors receive
    // the context's main queue as it is, even when it is null.
    auto opener = std::make_shared<DisplaySettingsOpener>(
        platform::systemDisplaySettingsPane(), platform::queueOrMain(context.backgroundQueue),
        platform::queueOrMain(context.mainQueue), context.logger);
    return new SystemManagedLayoutModeView(*context.themeProvider, std::move(opener), 968, 424, true);
}

}  // namespace lumora::veyra
