/*
 * Supplies the fixed texts of the help pages and turns tab and tutorial names back into enum
 * values. Both lookups compare the text with rawValue() of each candidate, so a raw name is
 * spelled in one place, and they return none for an unknown one.
 */
#include "model/help_pages.h"

namespace lumora::veyra {

const char* rawValue(CurrentTutorial tutorial) {
    switch (tutorial) {
        case CurrentTutorial::centerVirtualScreen:
            return "Center Virtual Screen";
        case CurrentTutorial::floatingMode:
            return "Floating Mode";
        case CurrentTutorial::shortcutMenu:
            return "Shortcut Menu";
        case CurrentTutorial::instantTransparent:
            return "Instant Transparent";
        // Leaves the switch for the return below, which also gives the function a result on its
        // last path.
        case CurrentTutorial::stereoMode:
            break;
    }
    return "3D Mode";
}

std::optional<CurrentTutorial> currentTutorial(std::string_view raw) {
    for (const auto& button : tutorialButtons()) {
        // Compares the raw name, not the button's title, and the two can differ: "Center Virtual
        // Screen" is found, while the title "Center Virtual Screens" gives none.
        if (raw == rawValue(button.tutorial)) {
            return button.tutorial;
        }
    }
    return std::nullopt;
}

const std::array<TutorialButton, 5>& tutorialButtons() {
    static const std::array<TutorialButton, 5> buttons{{
        {CurrentTutorial::centerVirtualScreen, "Center Virtual Screens", "tutorial_screen_positioning", "1"},
        {CurrentTutorial::floatingMode, "Floating Mode", "tutorial_floating_mode", "2"},
        {CurrentTutorial::shortcutMenu, "Shortcut Menu", "tutorial_shortcut_menu", "3"},
        {CurrentTutorial::instantTransparent, "Instant Transparent", "tutorial_instant_transparent", "4"},
        {CurrentTutorial::stereoMode, "3D Mode", "tutorial_3D_mode", "5"},
    }};
    return buttons;
}

const char* rawValue(AboutVeyraDeviceTab tab) { return tab == AboutVeyraDeviceTab::license ? "EULA" : "FAQ"; }

std::optional<AboutVeyraDeviceTab> aboutVeyraDeviceTab(std::string_view raw) {
    // A tab must be in this list to be found by name.
    for (const auto tab : {AboutVeyraDeviceTab::license, AboutVeyraDeviceTab::faq}) {
        if (raw == rawValue(tab)) {
            return tab;
        }
    }
    return std::nullopt;
}

std::vector<FaqItemModel> builtInFaqItems(const FaqAddresses& addresses) {
    std::vector<FaqItemModel> items;
    items.emplace_back("Introduction to Wearable Display", "Veyra K7 Introduction to Wearable Display",
                       addresses.introduction);
    items.emplace_back(
        "Safety precautions and maintenance methods",
        "What safety precautions and maintenance methods should be followed when using glasses?",
        addresses.safety);
    // Has no sentence of its own: the address serves as both description and link.
    items.emplace_back("Kavo Veyra K7 User Guide", addresses.userGuideVideo, addresses.userGuideVideo);
    return items;
}

}  // namespace lumora::veyra
