#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "model/veyra_plugin.h"
#include "model/viewing_distance.h"
#include "pages/settings_page_frame.h"

class QLabel;

namespace lumora::sdk {
class KitButton;
}

namespace lumora::veyra {

class ImageButton;
class RangeSlider;
class TabButton;

// The tabs of the "Distance Settings" page; the raw values are the tab titles.
enum class DistanceSettingTabs { pupillary, viewing };
const char* rawValue(DistanceSettingTabs tab);
std::optional<DistanceSettingTabs> distanceSettingTab(std::string_view raw);

// The "Interpupillary Distance" card: the instructions and "Continue", which opens the IPD window
// without the tutorial.
class PupillaryDistanceSettingView : public QWidget {
public:
    PupillaryDistanceSettingView(const PageContext& context, QWidget* parent = nullptr);
    sdk::KitButton& continueButton() const { return *continue_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    sdk::KitButton* continue_;
};

// The "Viewing Distance" card: the guide image of the look, the arrows and the slider over the
// stored distance; it asks the host application for its distance each time it comes on screen.
class ViewingDistanceSettingView : public QWidget {
public:
    ViewingDistanceSettingView(const PageContext& context, QWidget* parent = nullptr);
    ~ViewingDistanceSettingView() override;

    ViewingDistanceController& controller() { return controller_; }
    RangeSlider& slider() const { return *slider_; }
    ImageButton& decreaseButton() const { return *decrease_; }
    ImageButton& increaseButton() const { return *increase_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();

    sdk::ThemeEnvironment& theme_;
    sdk::BundlePtr bundle_;
    ViewingDistanceController controller_;
    QLabel* guide_;
    ImageButton* decrease_;
    ImageButton* increase_;
    RangeSlider* slider_;
    sdk::Connection distanceConnection_;
    sdk::Connection themeConnection_;
};

// The "Distance Settings" page (feature 1): the frame, the two tabs and the card of the current one,
// built afresh on each switch; the notice while no glasses layout is active. Main thread only.
class DistanceSettingView : public SettingsPageFrame {
public:
    explicit DistanceSettingView(const PageContext& context, QWidget* parent = nullptr);

    DistanceSettingTabs currentTab() const { return currentTab_; }
    void selectTab(DistanceSettingTabs tab);
    TabButton& tabButton(DistanceSettingTabs tab) const { return *tabs_[static_cast<std::size_t>(tab)]; }
    // The card shown now.
    QWidget* card() const { return card_; }

private:
    PageContext context_;
    DistanceSettingTabs currentTab_ = DistanceSettingTabs::pupillary;
    std::array<TabButton*, 2> tabs_{};
    QWidget* cardHolder_;
    QWidget* card_ = nullptr;
};

}  // namespace lumora::veyra
