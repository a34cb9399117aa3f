// The kit's input controls: dropdowns, sliders, switches, radio buttons, text fields and the text
// popup.
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <optional>
#include <string>

#include "gallery_sheet.h"
#include "lumora/uikit/custom_text_field.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/kit_palette.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/popup_eula_view.h"
#include "lumora/uikit/radio_button.h"
#include "lumora/uikit/slider_track_view.h"
#include "lumora/uikit/slider_view.h"
#include "lumora/uikit/switch_button.h"

namespace lumora::gallery {

using namespace lumora::sdk;

namespace {

// Six options with fresh random ids on each call, the one at `selected` flagged as selected; -1
// flags none. Since a second call gives different ids, a chosen option has to be copied from the
// list it belongs to, not taken from another call.
std::vector<DropdownOption> monitorOptions(int selected) {
    std::vector<DropdownOption> list;
    const char* names[] = {"Monitor KV-27Q", "Monitor KV-32U", "Monitor KV-49W",
                           "Monitor KV-24F", "Monitor KV-34C", "Monitor KV-27P"};
    for (int i = 0; i < 6; ++i) list.emplace_back(Uuid::random(), names[i], i == selected, i);
    return list;
}

}  // namespace

// Heads in every state, with and without the model-title look, and one open list. Open lists open
// once the sheet is placed, since their list lies on the page.
void addDropdowns(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    GalleryState& state = gallery.state;
    // Makes one dropdown with state of its own, so that opening one or choosing in it leaves the
    // others alone. GalleryState holds each Published behind a unique_ptr, so these references
    // stay valid when a later keep() grows the vectors.
    auto dropdown = [&](bool modelTitle, int selected, bool open) {
        auto& options = state.keep(state.options, monitorOptions(selected));
        // The choice is copied out of the list just kept, so its id matches an entry there. A
        // negative `selected` gives an empty choice; any other must be below 6, the length of the
        // list.
        auto& chosen = state.keep(state.selections, selected >= 0 ? std::optional(options.get()[selected])
                                                                  : std::optional<DropdownOption>());
        auto& isOpen = state.flag(false);
        auto* view = new DropdownView(theme, 220, 32, "Select a monitor",
                                      Binding<std::vector<DropdownOption>>(options),
                                      Binding<std::optional<DropdownOption>>(chosen), Binding<bool>(isOpen),
                                      false, nullptr, 3.5, modelTitle);
        // `isOpen` refers to an object the state owns, not to a local, so the callback can still
        // use it after this lambda has returned.
        if (open) gallery.later.push_back([&isOpen] { isOpen.set(true); });
        return view;
    };
    for (bool modelTitle : {false, true}) {
        sheet.caption(modelTitle ? "DropdownView, head with isModelTitleOnly"
                                 : "DropdownView, head (220 x 32)");
        std::vector<std::pair<QWidget*, QString>> items;
        // The model-title colours are made for the sidebar, so in the standard look those heads sit on
        // its blue.
        auto onSidebar = [&](QWidget* view) -> QWidget* {
            // The other looks' sidebars are as dark as their pages.
            if (!modelTitle || kitLook(theme.currentTheme()) != KitLook::standard) return view;
            auto* box = new QWidget;
            // Leaves 4 pixels of blue on each side: a 220 x 32 head gets a 228 x 40 box.
            box->setFixedSize(view->width() + 8, view->height() + 8);
            box->setAutoFillBackground(true);
            QPalette palette = box->palette();
            const Gradient sidebar = theme.themedGradient(GradientAsset::sidebarBaseBackground);
            palette.setColor(QPalette::Window, toQColor(sidebar.colors.front()));
            box->setPalette(palette);
            // setParent puts a widget at (0, 0) of its new parent, so the move has to come after
            // it.
            view->setParent(box);
            view->move(4, 4);
            return box;
        };
        for (Shown s : kFourStates) {
            auto* view = dropdown(modelTitle, 1, false);
            applyState(*view->head(), s);
            items.push_back({onSidebar(view), shownName(s)});
        }
        auto* placeholder = dropdown(modelTitle, -1, false);
        items.push_back({onSidebar(placeholder), "placeholder (appearing selects the first)"});
        sheet.row(items);
    }
    sheet.caption(
        "DropdownView open (3.5 rows of 6, scrolls); rows: normal, hovered, pressed, selected, disabled");
    {
        auto* open = dropdown(false, 1, true);
        auto* box = new QWidget;
        // The list takes 3.5 rows of 32, which is 112; with the 32 of the head and 4 and 6 to
        // spare the box is 154 high. row() moves down by the height of this box while the list is
        // still closed, so the room has to be reserved here or the open list would cover what
        // follows.
        box->setFixedSize(240, 32 + 4 + 112 + 6);
        open->setParent(box);
        std::vector<std::pair<QWidget*, QString>> items{{box, "open, Monitor KV-32U selected"}};
        auto* rows = new QWidget;
        int y = 0;
        for (Shown s : {Shown::normal, Shown::hovered, Shown::pressed, Shown::selected, Shown::disabled}) {
            auto* row = new DropdownRowButton(
                theme, DropdownExpandButtonStyle(220, 32, s == Shown::selected, nullptr), shownName(s), rows);
            // applyState has nothing to set for `selected`. The style above carries the selection,
            // which leaves the hover free to be shown together with it.
            applyState(*row, s == Shown::selected ? Shown::hovered : s);
            row->move(0, y);
            y += 32;
        }
        // Five rows of 32 make 160. The size must be set before row() runs, since the label goes
        // below the widget's height.
        rows->setFixedSize(220, y);
        items.push_back({rows, "DropdownExpandButtonStyle (selected row hovered)"});
        sheet.row(items);
    }
}

void addSliders(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    GalleryState& state = gallery.state;
    // True only for the standard look, whose page is light; on the dark pages of the other looks
    // the sliders stand without a box.
    const bool light = kitLook(theme.currentTheme()) == KitLook::standard;
    sheet.caption("SliderTrackView (300-point bar, 0 to 100 at 40): knob normal, hovered, pressed, disabled");
    {
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : kFourStates) {
            // Each track binds to values of its own, so the drag below cannot move the knobs of
            // the others.
            auto* track = new SliderTrackView(theme, state.value(40), state.value(0), 0, state.value(100),
                                              false, 300, 36, 300, nullptr, nullptr);
            track->knob()->setHovered(s == Shown::hovered);
            // The pressed look is reached by a drag on the track's model, not by a button flag.
            // The drag is given the position of 40, the value already bound, so that the knob is
            // compared at the same place in all four states.
            if (s == Shown::pressed) track->model().dragChanged(track->model().position(40));
            track->setEnabled(s != Shown::disabled);
            items.push_back({light ? onDark(track) : track, shownName(s)});
        }
        sheet.row(items);
    }
    sheet.caption("SliderView (720 x 36): arrows hovered and pressed; the row disabled");
    {
        auto* row = new SliderView(theme, 0, state.value(100), false, state.value(65), state.value(0),
                                   nullptr, nullptr);
        row->leftArrow()->setHovered(true);
        row->rightArrow()->setDown(true);
        auto* disabled = new SliderView(theme, 0, state.value(100), false, state.value(25), state.value(0),
                                        nullptr, nullptr);
        disabled->setEnabled(false);
        // One slider to a row: in its box it is 736 wide, and two side by side would widen the
        // sheet to 24 + 736 + 20 + 736 + 20 = 1536, well above the 1180 that size() starts from.
        sheet.row({{light ? onDark(row) : row, "left hovered, right pressed, value 65"}});
        sheet.row({{light ? onDark(disabled) : disabled, "disabled, value 25"}});
    }
}

void addSwitches(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    for (bool on : {true, false}) {
        sheet.caption(
            QString("SwitchButtonStyle, %1 (with and without the ON/OFF text)").arg(on ? "on" : "off"));
        std::vector<std::pair<QWidget*, QString>> items;
        // Eight switches share the row, four with the text and then four without. The state labels
        // repeat, so only the order tells the two groups apart.
        for (bool text : {true, false}) {
            for (Shown s : kFourStates) {
                auto* toggle = new SwitchButton(theme, on, text);
                applyState(*toggle, s);
                items.push_back({toggle, shownName(s)});
            }
        }
        sheet.row(items);
    }
}

void addRadioButtons(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    for (bool toggled : {true, false}) {
        sheet.caption(QString("RadioButtonStyle, %1").arg(toggled ? "selected" : "unselected"));
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : kFourStates) {
            // Hover and press come in as constant bindings, not through applyState, so they need
            // no entry in GalleryState and stay as given. Only the disabled state is set on the
            // widget itself.
            auto* radio = new RadioButton(theme, toggled ? "Gaming" : "Movie", toggled,
                                          Binding<bool>::constant(s == Shown::hovered),
                                          Binding<bool>::constant(s == Shown::pressed));
            radio->setEnabled(s != Shown::disabled);
            items.push_back({radio, shownName(s)});
        }
        sheet.row(items);
    }
}

void addTextFields(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    sheet.caption(
        "CustomTextFieldStyle (300 x 32): normal, hovered, focused, invalid, disabled; placeholder");
    {
        std::vector<std::pair<QWidget*, QString>> items;
        const char* notes[] = {"normal", "hovered", "focused (clear button)", "invalid, hovered", "disabled"};
        for (int i = 0; i < 5; ++i) {
            // Index 3 is the invalid field. Validity is passed in, not worked out from the text,
            // so the 30-character name set below only serves to agree with the message.
            auto* field = new CustomTextField(CustomTextFieldStyle(
                300, 32, nullptr, i != 3, "The name must be shorter than 20 letters", true));
            field->lineEdit()->setText(i == 3 ? "Living room monitor, left side" : "Living room");
            field->setHovered(i == 1 || i == 3);
            field->setFocused(i == 2);
            field->setEnabled(i != 4);
            items.push_back({onDark(field), notes[i]});
        }
        auto* empty = new QLineEdit;
        empty->setFrame(false);
        empty->setFixedSize(260, 32);
        QPalette clear = empty->palette();
        // Base is the colour a line edit paints behind its text; left opaque, it would hide the
        // hint lying behind the field.
        clear.setColor(QPalette::Base, Qt::transparent);
        empty->setPalette(clear);
        // The condition is a fixed true, not tied to the field's text. What goes on the sheet is
        // the widget returned here, not the line edit.
        auto* hint = placeholder(empty, true, Qt::AlignLeft | Qt::AlignVCenter, [] {
            auto* text = new QLabel("Enter a name");
            text->setFont(kitFont(14));
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, QColor("#8A8F9C"));
            text->setPalette(palette);
            return text;
        });
        // Set before onDark() reads it: 260 x 32 gives a box of 276 x 44.
        hint->setFixedSize(260, 32);
        sheet.row(items);
        sheet.row({{onDark(hint), "placeholder(when: true) behind an empty field"}});
    }
}

void addTextPopup(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    GalleryState& state = gallery.state;
    sheet.caption("PopupEULAView over a 1000 x 600 page");
    {
        auto* host = new QWidget;
        host->setFixedSize(1000, 600);
        // Starts true, so the popup needs no entry in `later`: it has a host of its own to cover,
        // where a dropdown's list lies on the page.
        auto& shown = state.flag(true);
        // Both captures refer to objects owned outside this function, so the builder may also run
        // after addTextPopup() has returned. The text is built inside for the same reason, with
        // forty sections so that there is something to scroll.
        popupOverlay(*host, shown, [&theme, &shown] {
            std::string text;
            for (int i = 1; i <= 40; ++i) {
                text += "Section " + std::to_string(i) +
                        ". The software is licensed, not sold; you may use it with the maker's monitors and "
                        "glasses.\n";
            }
            return new PopupEULAView(theme, shown, "End User License Agreement", text, "Agree", nullptr);
        });
        sheet.row({{host, "backdrop, card, scrolling text and the primary button"}});
    }
}

}  // namespace lumora::gallery
