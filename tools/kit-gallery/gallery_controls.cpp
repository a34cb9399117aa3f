// The push buttons, check boxes, scroll views and dialogs of the kit.
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "gallery_sheet.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/uikit/checkbox_button.h"
#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/step_view.h"

namespace lumora::gallery {

using namespace lumora::sdk;

namespace {

// Builds a parentless widget for a scroll view to show. Fourteen rows in a view 150 high would
// leave under 11 per row, so the content overflows and there is something to scroll.
QWidget* scrollContent(ThemeEnvironment& theme) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The order is left, top, right, bottom, so the right side gets the wider margin.
    layout->setContentsMargins(12, 8, 20, 8);
    for (int i = 1; i <= 14; ++i) {
        auto* label = new QLabel(QString("Scrolled row %1").arg(i));
        label->setFont(kitFont(14));
        // palette() hands back a copy to edit, so the colour takes effect only through setPalette
        // below. It is read from the theme once, and a later theme change does not recolour these
        // labels by itself.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         toQColor(theme.themedColor(ColorAsset::comboBoxItemForegroundColorNormal)));
        label->setPalette(palette);
        layout->addWidget(label);
    }
    return content;
}

}  // namespace

void addButtons(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    // Adds a caption and a row with one button per state. It takes a factory rather than a
    // finished style because each button receives its own unique_ptr, so make() runs once per
    // button.
    auto buttons = [&](const QString& title, const std::function<std::unique_ptr<ButtonStyle>()>& make) {
        sheet.caption(title);
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : kFourStates) {
            auto* button = new KitButton(theme, "Apply", make());
            applyState(*button, s);
            items.push_back({button, shownName(s)});
        }
        sheet.row(items);
    };
    buttons("PrimaryButtonStyle (144 x 36, 16 pt)",
            [] { return std::make_unique<PrimaryButtonStyle>(144, 36, 16); });
    buttons("SecondaryButtonStyle (144 x 36, 16 pt)",
            [] { return std::make_unique<SecondaryButtonStyle>(144, 36, 16); });

    // Selection is a constructor argument of this style, which the argument-free factory above
    // cannot vary by state, so this row has its own loop.
    sheet.caption("SecondaryButtonStyleType2 (selectable)");
    {
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : {Shown::normal, Shown::selected, Shown::hovered, Shown::pressed, Shown::disabled}) {
            // The last argument is true only in the selected pass; the hovered, pressed and
            // disabled buttons are unselected ones.
            auto* button = new KitButton(
                theme, "HDR", std::make_unique<SecondaryButtonStyleType2>(120, 36, 16, s == Shown::selected));
            applyState(*button, s);
            items.push_back({button, shownName(s)});
        }
        // Selected and hovered together is not one of the states looped over, so it is put
        // together by hand: selection through the style, hover through the button.
        auto* selectedHovered =
            new KitButton(theme, "HDR", std::make_unique<SecondaryButtonStyleType2>(120, 36, 16, true));
        selectedHovered->setHovered(true);
        items.push_back({selectedHovered, "selected + hovered"});
        sheet.row(items);
    }
    buttons("DialogButtonStyle primary (136 x 36)",
            [] { return std::make_unique<DialogButtonStyle>(DialogButtonType::primary, 136, 36); });
    buttons("DialogButtonStyle secondary (136 x 36)",
            [] { return std::make_unique<DialogButtonStyle>(DialogButtonType::secondary, 136, 36); });

    sheet.caption("PrimaryButton (fixed 96 x 24, padding 10)");
    {
        // Size and padding are not passed here, so the figures in the caption must be kept in step
        // with PrimaryButton by hand.
        auto* enabled = new KitButton(theme, "Button", std::make_unique<PrimaryButton>());
        auto* disabled = new KitButton(theme, "Button", std::make_unique<PrimaryButton>());
        disabled->setEnabled(false);
        sheet.row({{enabled, "enabled"}, {disabled, "disabled (draws nothing)"}});
    }
}

void addCheckboxes(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    // Check state and interaction state are independent, so each check state gets a row of its
    // own, with the interaction states running across it.
    for (CheckboxState state : kAllCheckboxStates) {
        // Whatever is neither checked nor unchecked is captioned partialChecked, so a further
        // value in kAllCheckboxStates would need its own branch here.
        const char* name = state == CheckboxState::checked     ? "checked"
                           : state == CheckboxState::unchecked ? "unchecked"
                                                               : "partialChecked";
        sheet.caption(QString("CheckboxButtonStyle, %1").arg(name));
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : kFourStates) {
            auto* box = new CheckboxButton(theme, "Sync colour", state);
            applyState(*box, s);
            items.push_back({box, shownName(s)});
        }
        sheet.row(items);
    }
}

void addScrollViews(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    sheet.caption("CustomScrollView with CustomScroller: knob normal, hovered, pressed");
    {
        std::vector<std::pair<QWidget*, QString>> items;
        // values and notes are matched by index with the loop below, whose bound of 3 is written
        // out; change all of them together.
        const double values[] = {0.0, 0.5, 1.0};
        const char* notes[] = {"normal, value 0", "hovered, value 0.5", "pressed, value 1"};
        for (int i = 0; i < 3; ++i) {
            // The content comes from a callback, so each view can build its own widget. The
            // capture refers to the theme object behind gallery.theme, not to the local reference,
            // and so stays valid after this function returns as long as that theme lives.
            auto* view = new CustomScrollView(
                theme, [&theme] { return scrollContent(theme); }, 240, 150,
                toQColor(theme.themedColor(ColorAsset::comboBoxItemBackgroundNormal)));
            view->resize(240, 150);
            auto& model = view->scroller()->model();
            // Hover and press are set on the model directly, as no real mouse is involved. With i
            // = 1 the knob is hovered at 0.5; with i = 2 it is pressed at 1.
            model.isMouseOver = i == 1;
            if (i == 2) model.press(Point{0, 0});
            // The value follows the press, so the number named in the note is the last one given
            // to the scroller. Both calls must receive the same value.
            view->scroller()->onValueChanged(values[i]);
            view->scroller()->setValue(values[i]);
            items.push_back({view, notes[i]});
        }
        sheet.row(items);
    }
}

void addDialogs(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    ThemeEnvironment& theme = gallery.theme;
    sheet.caption("BasicDialogView and SimpleTimerDialogView");
    {
        // A picture drawn for the 100-point height the dialog gives it (its twice-as-dense file).
        std::optional<QImage> picture;
        // The directory macro must expand to a string literal, because it is joined to the file
        // name at compile time.
        const QString file = QStringLiteral(LUMORA_GALLERY_ARTWORK_DIR "/dialog_picture@2x.png");
        // A missing or unreadable file gives a null QImage; picture then stays empty and the
        // dialog is built without one.
        if (QImage image(file); !image.isNull()) {
            // With a ratio of 2 a picture 200 pixels high takes up 100 points; without it, Qt
            // would treat it as twice that size.
            image.setDevicePixelRatio(2.0);
            picture = image;
        }
        auto* basic =
            new BasicDialogView(theme, "Reset picture settings", picture,
                                {"All picture settings of this monitor return to their factory values.",
                                 "This cannot be undone."},
                                {DialogButtonModel("Cancel", nullptr, DialogButtonType::secondary),
                                 DialogButtonModel("Reset", nullptr, DialogButtonType::primary)},
                                484, 330);
        // The 15 seconds in the message and the 15.0 argument are written separately, so change
        // them together. The dialog receives the gallery's own queue by pointer.
        auto* timer = new SimpleTimerDialogView(
            theme, "", std::nullopt, {"Keep this display arrangement?", "It is undone in 15 seconds."},
            DialogButtonModel("Keep", nullptr, DialogButtonType::primary),
            DialogButtonModel("Undo", nullptr, DialogButtonType::secondary), 440, 200, 15.0, &gallery.queue);
        sheet.row({{basic, "basic, 484 x 330, with picture"}, {timer, "timer, 440 x 200"}});
    }

    sheet.caption("DownloadProgressView at 0.6 and at 0.25 (Cancel hovered)");
    {
        // Static, because the two views are created on the heap and remain in the sheet after this
        // function returns. Both share this one flag, also across repeated calls.
        static lumora::sdk::Published<bool> shown(true);
        // Progress starts at 0.0 and is moved through setProgress, as it would be during a
        // download.
        auto* download = new DownloadProgressView(theme, shown, 0.0, nullptr);
        download->setProgress(0.6);
        auto* hovered = new DownloadProgressView(theme, shown, 0.0, nullptr);
        hovered->setProgress(0.25);
        // The hover belongs to the inner Cancel button, not to the download view around it.
        hovered->cancelButton()->setHovered(true);
        sheet.row({{download, "progress 0.6"}, {hovered, "progress 0.25, Cancel hovered"}});
    }
}

void addStepViews(Gallery& gallery) {
    Sheet& sheet = gallery.sheet;
    sheet.caption("StepView");
    std::vector<std::pair<QWidget*, QString>> items;
    // Each pair is current step, then total: none done, halfway, all done, and the shortest case
    // with a single step. Current may equal the total, as in 4 of 4.
    for (const auto& [current, total] : {std::pair{0, 4}, std::pair{2, 4}, std::pair{4, 4}, std::pair{0, 1}}) {
        items.push_back({new StepView(gallery.theme, current, total),
                         QString("step %1 of %2").arg(current).arg(total)});
    }
    sheet.row(items);
}

}  // namespace lumora::gallery
