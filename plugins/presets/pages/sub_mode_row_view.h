#pragma once

#include <QWidget>
#include <array>

#include "lumora/contract/observable.h"
#include "model/sub_mode_rows.h"

namespace lumora::sdk {
class KitButton;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::presets {

// A row of three sub-mode buttons (HDR or P3) over its controller; the selected one shows its selected
// look. Reads the monitor each time it is shown. Main thread only.
class SubModeRowView : public QWidget {
public:
    static constexpr int kLeadingInset = 36;
    static constexpr int kButtonWidth = 96;
    static constexpr int kButtonHeight = 24;
    static constexpr int kFontSize = 12;

    SubModeRowView(sdk::ThemeEnvironment& theme, std::unique_ptr<SubModeRowController> controller,
                   QWidget* parent = nullptr);
    ~SubModeRowView() override;

    SubModeRowController& controller() { return *controller_; }
    const std::array<sdk::KitButton*, 3>& buttons() const { return buttons_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    std::unique_ptr<SubModeRowController> controller_;
    std::array<sdk::KitButton*, 3> buttons_{};
    sdk::Connection selectionConnection_;
};

}  // namespace lumora::presets
