#pragma once

// The gallery's sheet: captioned rows of controls, one sheet per look, the state the controls bind
// to, and one function per control family that adds its rows.

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::platform {
class ManualQueue;
}

namespace lumora::gallery {

using sdk::ThemeEnvironment;

// The states a control is shown in.
enum class Shown { normal, hovered, pressed, disabled, selected };

const char* shownName(Shown s);
// Shows a button hovered, pressed or disabled as `state` says.
void applyState(sdk::ThemedButton& button, Shown state);
inline constexpr Shown kFourStates[] = {Shown::normal, Shown::hovered, Shown::pressed, Shown::disabled};

// One sheet per look: captioned rows of controls placed by hand, top to bottom.
class Sheet {
public:
    Sheet(ThemeEnvironment& theme, QWidget& page) : theme_(theme), page_(page) {}

    void caption(const QString& text);

    // Places widgets in a row, each with a small state label under it.
    void row(const std::vector<std::pair<QWidget*, QString>>& items);

    QSize size() const { return QSize(std::max(width_, 1180) + kMargin, y_ + kMargin); }

private:
    static constexpr int kMargin = 24;
    ThemeEnvironment& theme_;
    QWidget& page_;
    int y_ = 0;
    int width_ = 0;
};

// The state a gallery keeps for the controls that bind to it; lives as long as one sheet.
struct GalleryState {
    std::vector<std::unique_ptr<sdk::Published<std::vector<sdk::DropdownOption>>>> options;
    std::vector<std::unique_ptr<sdk::Published<std::optional<sdk::DropdownOption>>>> selections;
    std::vector<std::unique_ptr<sdk::Published<bool>>> flags;
    std::vector<std::unique_ptr<sdk::Published<double>>> values;

    template <typename T, typename V>
    sdk::Published<T>& keep(std::vector<std::unique_ptr<sdk::Published<T>>>& list, V value) {
        list.push_back(std::make_unique<sdk::Published<T>>(T(std::move(value))));
        return *list.back();
    }
    sdk::Published<bool>& flag(bool value) { return keep(flags, value); }
    sdk::Published<double>& value(double v) { return keep(values, v); }
};

// The page colour a look's controls are usually seen on.
QColor pageColor(const sdk::ThemeKey& key);
// The slider's and the text field's fixed colours are made for a dark page: on a light one they sit on
// a dark box.
QWidget* onDark(QWidget* control);

// What every control family adds its rows with. `later` runs once the sheet is placed and shown (a
// dropdown's open list lies on the page, so it opens then); `queue` stands in for the main queue.
struct Gallery {
    Sheet& sheet;
    ThemeEnvironment& theme;
    GalleryState& state;
    std::vector<std::function<void()>>& later;
    platform::ManualQueue& queue;
};

void addButtons(Gallery& gallery);
void addCheckboxes(Gallery& gallery);
void addScrollViews(Gallery& gallery);
void addDialogs(Gallery& gallery);
void addDropdowns(Gallery& gallery);
void addSliders(Gallery& gallery);
void addSwitches(Gallery& gallery);
void addRadioButtons(Gallery& gallery);
void addTextFields(Gallery& gallery);
void addTextPopup(Gallery& gallery);
void addStepViews(Gallery& gallery);

}  // namespace lumora::gallery
