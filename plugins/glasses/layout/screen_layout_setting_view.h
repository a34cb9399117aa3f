#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "lumora/contract/observable.h"
#include "lumora/platform/desktop_capabilities.h"
#include "model/screen_layout_setting.h"
#include "model/veyra_plugin.h"

class QLabel;

namespace lumora::veyra {

class LayoutModeButton;

// Modal warning alerts over QMessageBox, answered by the user.
AlertPresenter messageBoxAlerts(QWidget* parent);
// Alerts as the kit's basic dialog in a sheet over the page's window (the alert's message its title),
// so that no window manager places them away from the window.
SheetPresenter windowSheets(QWidget* page, sdk::ThemeEnvironment& theme);

// The image folder of the layout page's buttons for a look: "velmor", "qor", else "kavo".
const char* layoutImageFolder(const sdk::ThemeKey& key);

// The page's note of what the glasses cannot show in this session ("Not shown in this session: virtual
// screens."), empty when the desktop offers everything; the reasons, for the log, apart.
std::string sessionNote(const platform::DesktopCapabilities& desktop);
std::string sessionNoteReasons(const platform::DesktopCapabilities& desktop);

// The glasses' "Virtual Screen Setting" page, 1040 x 788: the title, the six mode buttons, the
// selected mode's description and, under it, the mode's editor in a 968-wide slot that is built anew
// whenever the stored mode changes. Main thread only.
class ScreenLayoutSettingView : public QWidget {
public:
    static constexpr int kWidth = 1040;
    static constexpr int kHeight = 788;
    static constexpr int kContentWidth = 968;
    static constexpr int kEditorHeight = 424;

    // The context needs its settings, channel, main queue and theme.
    explicit ScreenLayoutSettingView(const PageContext& context, AlertPresenter alerts = {},
                                     QWidget* parent = nullptr);
    ~ScreenLayoutSettingView() override;

    ScreenLayoutSetting& controller() const { return *controller_; }
    LayoutModeButton* modeButton(LayoutMode mode) const;
    QLabel* subtitle() const { return subtitle_; }
    QLabel* description() const { return description_; }
    // What the glasses cannot show in this session (no virtual screens, no picture of the desktop);
    // null where they can show all of it.
    QLabel* sessionLimits() const { return sessionLimits_; }
    QWidget* editorSlot() const { return slot_; }
    // The editor shown now, and the mode it was built for.
    QWidget* editor() const { return editor_; }
    LayoutMode editorMode() const { return editorMode_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void press(LayoutMode mode);
    void sync();
    void applyTheme();
    QWidget* makeEditor(LayoutMode mode);

    PageContext context_;
    std::shared_ptr<ScreenLayoutSetting> controller_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* sessionLimits_ = nullptr;
    std::map<LayoutMode, LayoutModeButton*> buttons_;
    QLabel* description_ = nullptr;
    QWidget* slot_ = nullptr;
    QWidget* editor_ = nullptr;
    LayoutMode editorMode_ = LayoutMode::workMode;
    sdk::Connection modeConnection_;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
