#pragma once

// The sidebar's buttons: one per feature of the current monitor, and the fixed buttons below them.

#include <QString>
#include <string>
#include <vector>

#include "lumora/contract/feature_info.h"
#include "lumora/contract/theme_key.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::app {

// A feature button of the sidebar, 240 x 48.
class SidebarItemButton : public sdk::ThemedButton {
public:
    SidebarItemButton(sdk::ThemeEnvironment& theme, const sdk::FeatureInfo& feature, bool selected,
                      QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<sdk::ThemedIconSet> icons_;
    bool selected_;
};

// A fixed button of the sidebar, 240 x 49.
class SidebarFixedButton : public sdk::ThemedButton {
public:
    SidebarFixedButton(sdk::ThemeEnvironment& theme, const QString& label,
                       std::vector<sdk::ThemedFixedIconSet> icons, QWidget* parent);
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<sdk::ThemedFixedIconSet> icons_;
    bool selected_ = false;
};

// What the sidebar's buttons share: the focus ring inside their edges, which are the window's and the
// divider's, and the page they show said to assistive technology as their checked state.
void describeSidebarButton(sdk::ThemedButton& button, const bool& selected);

// The kit's symbol image of a feature without an icon for the current look: "xmark", or "xmark.app"
// when the button shows its selected icon.
sdk::ImageRef fallbackIcon(bool selected);

// The icons of a fixed button in every look, named after `stem` ("faq", "application_setting").
std::vector<sdk::ThemedFixedIconSet> fixedIcons(const std::string& stem);

}  // namespace lumora::app
