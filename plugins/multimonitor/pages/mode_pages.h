#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"
#include "lumora/uikit/dropdown_option.h"
#include "pages/multi_screen_page_model.h"

class QAbstractButton;
class QLabel;

namespace lumora::sdk {
class KitButton;
class SwitchButton;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::multimonitor {

class PaintedButton;

// What every mode page is built from: the page model that decides, the look, the plug-in's bundle,
// and the host's theme environment that the kit's controls read.
struct ModePageParts {
    MultiScreenPageModel& model;
    ThemeManager theme;
    sdk::BundlePtr bundle;
    sdk::ThemeEnvironment& themeEnvironment;
};

// The mode pages show what the page model says and re-read it in refresh(); every user action goes
// through the model first. GUI thread.

// "KVM Mode Setting": automatic switching (where the monitor offers it), and the instructions or the
// hotkey choice.
class KVMView final : public QWidget {
public:
    KVMView(const ModePageParts& parts, QWidget* parent);
    void refresh();

    sdk::SwitchButton* nimbleSwitch() const { return switch_; }
    // Option, Command, Shift, Left.
    const std::array<PaintedButton*, 4>& keys() const { return keys_; }
    QLabel* hotkeyText() const { return hotkeyText_; }
    QLabel* hotkeyOwner() const { return hotkeyOwner_; }
    QWidget* instructions() const { return instructions_; }
    QWidget* hotkeyChoice() const { return hotkeyChoice_; }
    PaintedButton* faqLink() const { return faqLink_; }
    // Copies "<this program> --kvm-switch" where no global hotkey can be had; null elsewhere.
    QAbstractButton* copyCommandButton() const { return copyCommand_; }
    // Adds or updates the switch in the desktop's own keyboard settings, and what they hold of it;
    // null where no global hotkey is missing or the desktop runs no command for a shortcut.
    QAbstractButton* addShortcutButton() const { return addShortcut_; }
    QLabel* shortcutStatus() const { return shortcutStatus_; }
    // What the desktop answered where it binds the hotkey itself; null elsewhere.
    QLabel* globalShortcutStatus() const { return globalShortcutStatus_; }

private:
    struct Colours;
    // The page's rows, top to bottom; each sets the members it holds.
    QWidget* buildSwitchRow(QWidget* body, const Colours& colours);
    QWidget* buildDivider(QWidget* body, const Colours& colours);
    QWidget* buildInstructions(QWidget* body, const Colours& colours);
    QWidget* buildFaqRow(QWidget* parent, const Colours& colours);
    QWidget* buildHotkeyChoice(QWidget* body, const Colours& colours);
    // The line that says why no global hotkey can be had, the command to bind instead, and where the
    // desktop runs a command for a shortcut, the button that adds it there.
    void addNoGlobalHotkey(const std::string& whyNoGlobalKeys, const Colours& colours);
    QWidget* buildCommandRow(QWidget* parent, const Colours& colours);
    QWidget* buildShortcutRow(QWidget* parent, const Colours& colours);
    QWidget* buildHotkeyRow(QWidget* parent, const Colours& colours);
    PaintedButton* buildPlus(QWidget* row);
    PaintedButton* buildKey(QWidget* row, std::size_t index);

    ModePageParts parts_;
    sdk::SwitchButton* switch_ = nullptr;
    QAbstractButton* copyCommand_ = nullptr;
    QAbstractButton* addShortcut_ = nullptr;
    QLabel* shortcutStatus_ = nullptr;
    QLabel* globalShortcutStatus_ = nullptr;
    sdk::Connection globalShortcutChanged_;
    std::array<PaintedButton*, 4> keys_{};
    QLabel* hotkeyText_ = nullptr;
    QLabel* hotkeyOwner_ = nullptr;
    QWidget* instructions_ = nullptr;
    QWidget* hotkeyChoice_ = nullptr;
    PaintedButton* faqLink_ = nullptr;
};

// "PIP/PBP Mode Setting": the switch and the 3 x 3 layout cards; the selected card's edit button
// opens the settings sheet over `sheetHost` (the root page).
class PIPPBPView final : public QWidget {
public:
    PIPPBPView(const ModePageParts& parts, QWidget& sheetHost, QWidget* parent);
    ~PIPPBPView() override;
    void refresh();

    sdk::SwitchButton* enableSwitch() const { return switch_; }
    const std::array<PaintedButton*, 9>& cards() const { return cards_; }
    // The edit button of the selected card (null while none is selected).
    PaintedButton* editButton() const;
    // The sheet while it is shown.
    QWidget* settingsSheet() const;
    // Says which code the monitor did not answer; hidden after a full reading.
    QLabel* readingNote() const { return note_; }

private:
    ModePageParts parts_;
    sdk::SwitchButton* switch_ = nullptr;
    QLabel* note_ = nullptr;
    std::array<PaintedButton*, 9> cards_{};
    std::array<PaintedButton*, 9> editButtons_{};
    sdk::Published<bool> showSettingsView_{false};
    class SheetPresenter;
    SheetPresenter* sheet_ = nullptr;
};

// "Multi Frame Mode Setting": the switch and the 4-column grid of 16 layout cards (13-15 empty), both
// disabled with the reason where the desktop lets no program move other programs' windows.
class MultiFrameView final : public QWidget {
public:
    MultiFrameView(const ModePageParts& parts, QWidget* parent);
    void refresh();

    sdk::SwitchButton* enableSwitch() const { return switch_; }
    const std::array<PaintedButton*, 16>& cells() const { return cells_; }

private:
    ModePageParts parts_;
    sdk::SwitchButton* switch_ = nullptr;
    std::array<PaintedButton*, 16> cells_{};
    bool movesWindows_ = true;
    sdk::KitButton* enableExtension_ = nullptr;  // where the desktop can be asked to let windows move
    QLabel* enableStatus_ = nullptr;
};

// The "PIP/PBP Settings" sheet (616 x 376 in the middle of its host): window A and window B, each with
// its picture and two kit dropdowns, then "Cancel" and "Confirm". `close` hides it.
class PIPPBPSettingsView final : public QWidget {
public:
    PIPPBPSettingsView(const ModePageParts& parts, std::function<void()> close, QWidget* parent);
    ~PIPPBPSettingsView() override;

    // Colour A, input A, colour B, input B.
    const std::vector<QWidget*>& dropdowns() const { return dropdowns_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* confirmButton() const { return confirm_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints the window pictures and the divider, which are plain widgets of the sheet.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF sheetRect() const;

    ModePageParts parts_;
    std::function<void()> close_;
    // The heads' choices and the open flags belong to the sheet: what a dropdown shows on
    // appearance is no edit of the configuration.
    std::array<sdk::Published<std::optional<sdk::DropdownOption>>, 4> selections_;
    std::array<sdk::Published<bool>, 4> open_;
    std::vector<QWidget*> dropdowns_;
    QAbstractButton* cancel_ = nullptr;
    QAbstractButton* confirm_ = nullptr;
};

}  // namespace lumora::multimonitor
