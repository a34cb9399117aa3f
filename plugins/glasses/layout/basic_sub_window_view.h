#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "lumora/contract/observable.h"
#include "lumora/uikit/binding.h"

namespace lumora::sdk {
class SwitchButton;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::veyra {

// One screen rectangle of a fixed layout's canvas: the rounded border (2 points in the accent colour
// when selected), the fills inset by `offset`, the screen's number and, on the physical screen, the
// "Main Screen" caption and the switch that hides it on the glasses. The widget is the rectangle.
// Main thread only.
class BasicSubWindowView : public QWidget {
public:
    static constexpr double kOffset = 5;

    // `toggleVisibility` runs when the switch is pressed; the switch then shows the binding's value.
    BasicSubWindowView(sdk::ThemeEnvironment& theme, std::int64_t screenIndex, double width, double height,
                       double offset, bool selected, bool isMainScreen, bool hasToggleOption,
                       sdk::Binding<bool> isMainScreenVisible, std::function<void()> toggleVisibility,
                       QWidget* parent = nullptr);
    ~BasicSubWindowView() override;

    std::int64_t screenIndex() const { return screenIndex_; }
    double tileWidth() const { return width_; }
    double tileHeight() const { return height_; }
    bool isSelected() const { return selected_; }
    bool isMainScreen() const { return isMainScreen_; }
    bool hasToggleOption() const { return hasToggleOption_; }
    sdk::SwitchButton* visibilitySwitch() const { return switch_; }

    void setTileSize(double width, double height);
    void setSelected(bool selected);
    // Reads the visibility binding again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    sdk::ThemeEnvironment& theme_;
    std::int64_t screenIndex_;
    double width_;
    double height_;
    double offset_;
    bool selected_;
    bool isMainScreen_;
    bool hasToggleOption_;
    sdk::Binding<bool> isMainScreenVisible_;
    sdk::SwitchButton* switch_ = nullptr;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
