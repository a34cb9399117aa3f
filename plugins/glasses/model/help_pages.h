#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/contract/uuid.h"

namespace lumora::veyra {

// The tutorials of the "Gesture Tutorial" page; the raw values are their names.
enum class CurrentTutorial {
    centerVirtualScreen,
    floatingMode,
    shortcutMenu,
    instantTransparent,
    stereoMode
};
const char* rawValue(CurrentTutorial tutorial);
std::optional<CurrentTutorial> currentTutorial(std::string_view raw);

// One picture button of the tutorial row, in row order.
struct TutorialButton {
    CurrentTutorial tutorial;
    const char* title;
    const char* imageName;  // the thumbnail
    const char* clip;       // "1" to "5"
};
const std::array<TutorialButton, 5>& tutorialButtons();

// The about page's tabs; the raw values are the tab titles.
enum class AboutVeyraDeviceTab { license, faq };
const char* rawValue(AboutVeyraDeviceTab tab);
std::optional<AboutVeyraDeviceTab> aboutVeyraDeviceTab(std::string_view raw);

// One help entry of the about page; an entry is its id, so two with the same texts differ.
struct FaqItemModel {
    FaqItemModel(std::string entryTitle, std::string entryDescription, std::string address)
        : title(std::move(entryTitle)),
          description(std::move(entryDescription)),
          urlString(std::move(address)) {}

    sdk::Uuid id = sdk::Uuid::random();
    std::string title;
    std::string description;
    std::string urlString;

    friend bool operator==(const FaqItemModel& a, const FaqItemModel& b) { return a.id == b.id; }
};

// The addresses of the three help entries (product settings).
struct FaqAddresses {
    std::string introduction;
    std::string safety;
    std::string userGuideVideo;
};

// The three built-in entries in order, each with a new id.
std::vector<FaqItemModel> builtInFaqItems(const FaqAddresses& addresses);

}  // namespace lumora::veyra
