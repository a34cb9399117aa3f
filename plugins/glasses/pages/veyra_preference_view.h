#pragma once

#include <QWidget>
#include <array>

#include "model/veyra_plugin.h"
#include "model/veyra_preferences.h"
#include "pages/settings_page_frame.h"

class QLabel;

namespace lumora::sdk {
class SwitchButton;
}

namespace lumora::veyra {

// One row of the System Settings page: title above description (verbatim), the switch at the
// trailing end, a divider below. A click on the switch asks for the opposite value through
// onToggle; the row shows what setOn gives it.
class VeyraPreferenceItemView : public QWidget {
public:
    static constexpr int kBodyHeight = 84;

    VeyraPreferenceItemView(sdk::ThemeEnvironment& theme, const VeyraPreferenceItem& item, bool isOn,
                            QWidget* parent = nullptr);

    void setOn(bool on);
    sdk::SwitchButton& switchButton() const { return *switch_; }
    QLabel& descriptionLabel() const { return *description_; }

    std::function<void()> onToggle;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    QLabel* title_;
    QLabel* description_;
    sdk::SwitchButton* switch_;
    sdk::Connection themeConnection_;
};

// The "System Settings" page (feature 4): cursor follow, motion sync and light load, each stored and
// sent on every change while the page is shown; opening it sends nothing. Needs the context's
// settings, channel and theme. Main thread only.
class VeyraPreferenceView : public SettingsPageFrame {
public:
    explicit VeyraPreferenceView(const PageContext& context, QWidget* parent = nullptr);
    ~VeyraPreferenceView() override;

    VeyraPreferenceController& controller() { return controller_; }
    VeyraPreferenceItemView& row(std::size_t index) const { return *rows_.at(index); }

private:
    VeyraPreferenceController controller_;
    std::array<VeyraPreferenceItemView*, 3> rows_{};
    sdk::Connection controllerConnection_;
};

}  // namespace lumora::veyra
