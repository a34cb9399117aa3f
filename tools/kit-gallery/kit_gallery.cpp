// Renders every control of the UI kit in every state, once per look, to PNG files, so that a person
// can look at the kit without the application:  kit-gallery --out DIR  (runs offscreen).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumora/platform/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/checkbox_button.h"
#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/custom_text_field.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/popup_eula_view.h"
#include "lumora/uikit/radio_button.h"
#include "lumora/uikit/slider_track_view.h"
#include "lumora/uikit/slider_view.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"

namespace {

using namespace lumora::sdk;

enum class Shown { normal, hovered, pressed, disabled, selected };

const char* shownName(Shown s) {
    switch (s) {
        case Shown::hovered:
            return "hovered";
        case Shown::pressed:
            return "pressed";
        case Shown::disabled:
            return "disabled";
        case Shown::selected:
            return "selected";
        case Shown::normal:
            break;
    }
    return "normal";
}

void applyState(ThemedButton& button, Shown state) {
    button.setHovered(state == Shown::hovered);
    button.setDown(state == Shown::pressed);
    button.setEnabled(state != Shown::disabled);
}

// One sheet per look: captioned rows of controls placed by hand, top to bottom.
class Sheet {
public:
    Sheet(ThemeEnvironment& theme, QWidget& page) : theme_(theme), page_(page) {}

    void caption(const QString& text) {
        y_ += 14;
        auto* label = new QLabel(text, &page_);
        label->setFont(kitFont(15));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toQColor(theme_.themedColor(ColorAsset::textPrimaryColor)));
        label->setPalette(palette);
        label->move(kMargin, y_);
        label->adjustSize();
        y_ += label->height() + 6;
    }

    // Places widgets in a row, each with a small state label under it.
    void row(const std::vector<std::pair<QWidget*, QString>>& items) {
        int x = kMargin;
        int tallest = 0;
        for (const auto& [widget, label] : items) {
            widget->setParent(&page_);
            widget->move(x, y_);
            widget->show();
            auto* note = new QLabel(label, &page_);
            note->setFont(kitFont(11));
            QPalette palette = note->palette();
            palette.setColor(QPalette::WindowText, QColor("#8A8F9C"));  // readable on every page
            note->setPalette(palette);
            note->adjustSize();
            note->move(x, y_ + widget->height() + 4);
            tallest = std::max(tallest, widget->height() + 4 + note->height());
            x += std::max(widget->width(), note->width()) + 20;
            width_ = std::max(width_, x);
        }
        y_ += tallest + 8;
    }

    QSize size() const { return QSize(std::max(width_, 1180) + kMargin, y_ + kMargin); }

private:
    static constexpr int kMargin = 24;
    ThemeEnvironment& theme_;
    QWidget& page_;
    int y_ = 0;
    int width_ = 0;
};

QWidget* scrollContent(ThemeEnvironment& theme) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 8, 20, 8);
    for (int i = 1; i <= 14; ++i) {
        auto* label = new QLabel(QString("Scrolled row %1").arg(i));
        label->setFont(kitFont(14));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         toQColor(theme.themedColor(ColorAsset::comboBoxItemForegroundColorNormal)));
        label->setPalette(palette);
        layout->addWidget(label);
    }
    return content;
}

// The page colour a look's controls are usually seen on.
QColor pageColor(const ThemeKey& key) {
    if (key == ThemeKey::standardTheme) return QColor("#F2F2F2");
    if (key == ThemeKey::qorTheme) return QColor("#0B0B0C");
    return QColor("#111112");
}

// The state a gallery keeps for the controls that bind to it; lives as long as one sheet.
struct GalleryState {
    std::vector<std::unique_ptr<Published<std::vector<DropdownOption>>>> options;
    std::vector<std::unique_ptr<Published<std::optional<DropdownOption>>>> selections;
    std::vector<std::unique_ptr<Published<bool>>> flags;
    std::vector<std::unique_ptr<Published<double>>> values;

    template <typename T, typename V>
    Published<T>& keep(std::vector<std::unique_ptr<Published<T>>>& list, V value) {
        list.push_back(std::make_unique<Published<T>>(T(std::move(value))));
        return *list.back();
    }
    Published<bool>& flag(bool value) { return keep(flags, value); }
    Published<double>& value(double v) { return keep(values, v); }
};

// The slider's and the text field's fixed colours are made for a dark page: on a light one they sit on
// a dark box.
QWidget* onDark(QWidget* control) {
    auto* box = new QWidget;
    box->setFixedSize(control->width() + 16, control->height() + 12);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, QColor("#23272F"));
    box->setPalette(palette);
    control->setParent(box);
    control->move(8, 6);
    return box;
}

std::vector<DropdownOption> monitorOptions(int selected) {
    std::vector<DropdownOption> list;
    const char* names[] = {"Monitor KV-27Q", "Monitor KV-32U", "Monitor KV-49W",
                           "Monitor KV-24F", "Monitor KV-34C", "Monitor KV-27P"};
    for (int i = 0; i < 6; ++i) list.emplace_back(Uuid::random(), names[i], i == selected, i);
    return list;
}

// The controls of the kit's second share: dropdowns, sliders, switches, radio buttons, text fields and
// the text popup. Open dropdowns open after the sheet is placed, since their list lies on the page.
void secondShare(Sheet& sheet, ThemeEnvironment& theme, GalleryState& state,
                 std::vector<std::function<void()>>& later) {
    const Shown four[] = {Shown::normal, Shown::hovered, Shown::pressed, Shown::disabled};
    const bool light = kitLook(theme.currentTheme()) == KitLook::standard;
    auto dropdown = [&](bool modelTitle, int selected, bool open) {
        auto& options = state.keep(state.options, monitorOptions(selected));
        auto& chosen = state.keep(state.selections, selected >= 0 ? std::optional(options.get()[selected])
                                                                  : std::optional<DropdownOption>());
        auto& isOpen = state.flag(false);
        auto* view = new DropdownView(theme, 220, 32, "Select a monitor",
                                      Binding<std::vector<DropdownOption>>(options),
                                      Binding<std::optional<DropdownOption>>(chosen), Binding<bool>(isOpen),
                                      false, nullptr, 3.5, modelTitle);
        if (open) later.push_back([&isOpen] { isOpen.set(true); });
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
            box->setFixedSize(view->width() + 8, view->height() + 8);
            box->setAutoFillBackground(true);
            QPalette palette = box->palette();
            const Gradient sidebar = theme.themedGradient(GradientAsset::sidebarBaseBackground);
            palette.setColor(QPalette::Window, toQColor(sidebar.colors.front()));
            box->setPalette(palette);
            view->setParent(box);
            view->move(4, 4);
            return box;
        };
        for (Shown s : four) {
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
        box->setFixedSize(240, 32 + 4 + 112 + 6);
        open->setParent(box);
        std::vector<std::pair<QWidget*, QString>> items{{box, "open, Monitor KV-32U selected"}};
        auto* rows = new QWidget;
        int y = 0;
        for (Shown s : {Shown::normal, Shown::hovered, Shown::pressed, Shown::selected, Shown::disabled}) {
            auto* row = new DropdownRowButton(
                theme, DropdownExpandButtonStyle(220, 32, s == Shown::selected, nullptr), shownName(s), rows);
            applyState(*row, s == Shown::selected ? Shown::hovered : s);
            row->move(0, y);
            y += 32;
        }
        rows->setFixedSize(220, y);
        items.push_back({rows, "DropdownExpandButtonStyle (selected row hovered)"});
        sheet.row(items);
    }

    sheet.caption("SliderTrackView (300-point bar, 0 to 100 at 40): knob normal, hovered, pressed, disabled");
    {
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : four) {
            auto* track = new SliderTrackView(theme, state.value(40), state.value(0), 0, state.value(100),
                                              false, 300, 36, 300, nullptr, nullptr);
            track->knob()->setHovered(s == Shown::hovered);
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
        sheet.row({{light ? onDark(row) : row, "left hovered, right pressed, value 65"}});
        sheet.row({{light ? onDark(disabled) : disabled, "disabled, value 25"}});
    }

    for (bool on : {true, false}) {
        sheet.caption(
            QString("SwitchButtonStyle, %1 (with and without the ON/OFF text)").arg(on ? "on" : "off"));
        std::vector<std::pair<QWidget*, QString>> items;
        for (bool text : {true, false}) {
            for (Shown s : four) {
                auto* toggle = new SwitchButton(theme, on, text);
                applyState(*toggle, s);
                items.push_back({toggle, shownName(s)});
            }
        }
        sheet.row(items);
    }

    for (bool toggled : {true, false}) {
        sheet.caption(QString("RadioButtonStyle, %1").arg(toggled ? "selected" : "unselected"));
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : four) {
            auto* radio = new RadioButton(theme, toggled ? "Gaming" : "Movie", toggled,
                                          Binding<bool>::constant(s == Shown::hovered),
                                          Binding<bool>::constant(s == Shown::pressed));
            radio->setEnabled(s != Shown::disabled);
            items.push_back({radio, shownName(s)});
        }
        sheet.row(items);
    }

    sheet.caption(
        "CustomTextFieldStyle (300 x 32): normal, hovered, focused, invalid, disabled; placeholder");
    {
        std::vector<std::pair<QWidget*, QString>> items;
        const char* notes[] = {"normal", "hovered", "focused (clear button)", "invalid, hovered", "disabled"};
        for (int i = 0; i < 5; ++i) {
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
        clear.setColor(QPalette::Base, Qt::transparent);
        empty->setPalette(clear);
        auto* hint = placeholder(empty, true, Qt::AlignLeft | Qt::AlignVCenter, [] {
            auto* text = new QLabel("Enter a name");
            text->setFont(kitFont(14));
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, QColor("#8A8F9C"));
            text->setPalette(palette);
            return text;
        });
        hint->setFixedSize(260, 32);
        sheet.row(items);
        sheet.row({{onDark(hint), "placeholder(when: true) behind an empty field"}});
    }

    sheet.caption("PopupEULAView over a 1000 x 600 page");
    {
        auto* host = new QWidget;
        host->setFixedSize(1000, 600);
        auto& shown = state.flag(true);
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

bool renderLook(const ThemeKey& key, const QDir& out, lumora::platform::ManualQueue& queue) {
    lumora::platform::MemoryUserDefaults defaults;
    ThemeEnvironment theme(defaults);
    theme.selectTheme(key);

    QWidget page;
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, pageColor(key));
    page.setPalette(palette);
    Sheet sheet(theme, page);

    const Shown four[] = {Shown::normal, Shown::hovered, Shown::pressed, Shown::disabled};
    auto buttons = [&](const QString& title, const std::function<std::unique_ptr<ButtonStyle>()>& make) {
        sheet.caption(title);
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : four) {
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

    sheet.caption("SecondaryButtonStyleType2 (selectable)");
    {
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : {Shown::normal, Shown::selected, Shown::hovered, Shown::pressed, Shown::disabled}) {
            auto* button = new KitButton(
                theme, "HDR", std::make_unique<SecondaryButtonStyleType2>(120, 36, 16, s == Shown::selected));
            applyState(*button, s);
            items.push_back({button, shownName(s)});
        }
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
        auto* enabled = new KitButton(theme, "Button", std::make_unique<PrimaryButton>());
        auto* disabled = new KitButton(theme, "Button", std::make_unique<PrimaryButton>());
        disabled->setEnabled(false);
        sheet.row({{enabled, "enabled"}, {disabled, "disabled (draws nothing)"}});
    }

    for (CheckboxState state : kAllCheckboxStates) {
        const char* name = state == CheckboxState::checked     ? "checked"
                           : state == CheckboxState::unchecked ? "unchecked"
                                                               : "partialChecked";
        sheet.caption(QString("CheckboxButtonStyle, %1").arg(name));
        std::vector<std::pair<QWidget*, QString>> items;
        for (Shown s : four) {
            auto* box = new CheckboxButton(theme, "Sync colour", state);
            applyState(*box, s);
            items.push_back({box, shownName(s)});
        }
        sheet.row(items);
    }

    sheet.caption("CustomScrollView with CustomScroller: knob normal, hovered, pressed");
    {
        std::vector<std::pair<QWidget*, QString>> items;
        const double values[] = {0.0, 0.5, 1.0};
        const char* notes[] = {"normal, value 0", "hovered, value 0.5", "pressed, value 1"};
        for (int i = 0; i < 3; ++i) {
            auto* view = new CustomScrollView(
                theme, [&theme] { return scrollContent(theme); }, 240, 150,
                toQColor(theme.themedColor(ColorAsset::comboBoxItemBackgroundNormal)));
            view->resize(240, 150);
            auto& model = view->scroller()->model();
            model.isMouseOver = i == 1;
            if (i == 2) model.press(Point{0, 0});
            view->scroller()->onValueChanged(values[i]);
            view->scroller()->setValue(values[i]);
            items.push_back({view, notes[i]});
        }
        sheet.row(items);
    }

    sheet.caption("BasicDialogView and SimpleTimerDialogView");
    {
        std::optional<QImage> picture;
        if (auto path = imagePath(ImageRef{"xmark.app", nullptr}))
            picture = QImage(QString::fromStdString(path->string()));
        auto* basic =
            new BasicDialogView(theme, "Reset picture settings", picture,
                                {"All picture settings of this monitor return to their factory values.",
                                 "This cannot be undone."},
                                {DialogButtonModel("Cancel", nullptr, DialogButtonType::secondary),
                                 DialogButtonModel("Reset", nullptr, DialogButtonType::primary)},
                                484, 330);
        auto* timer = new SimpleTimerDialogView(
            theme, "", std::nullopt, {"Keep this display arrangement?", "It is undone in 15 seconds."},
            DialogButtonModel("Keep", nullptr, DialogButtonType::primary),
            DialogButtonModel("Undo", nullptr, DialogButtonType::secondary), 440, 200, 15.0, &queue);
        sheet.row({{basic, "basic, 484 x 330, with picture"}, {timer, "timer, 440 x 200"}});
    }

    sheet.caption("DownloadProgressView at 0.6");
    {
        static lumora::sdk::Published<bool> shown(true);
        auto* download = new DownloadProgressView(theme, shown, 0.0, nullptr);
        download->setProgress(0.6);
        auto* hovered = new DownloadProgressView(theme, shown, 0.0, nullptr);
        hovered->setProgress(0.25);
        hovered->cancelButton()->setHovered(true);
        sheet.row({{download, "progress 0.6"}, {hovered, "progress 0.25, Cancel hovered"}});
    }

    GalleryState state;
    std::vector<std::function<void()>> later;
    secondShare(sheet, theme, state, later);

    page.resize(sheet.size());
    page.show();
    for (const auto& open : later) open();
    QImage image(page.size(), QImage::Format_ARGB32);
    image.fill(pageColor(key));
    page.render(&image);
    const QString file = out.filePath(QString::fromStdString(key.key()) + ".png");
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "kit-gallery: could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QApplication::setFont(kitFont(13));
    const QStringList args = app.arguments();
    const int at = args.indexOf("--out");
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: kit-gallery --out DIR\n");
        return 2;
    }
    const QDir out(args.at(at + 1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "kit-gallery: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    lumora::platform::ManualQueue queue;  // the timer dialog's time-out never runs here
    bool ok = true;
    for (const ThemeKey& key : themes()) {
        ok = renderLook(key, out, queue) && ok;
    }
    return ok ? 0 : 1;
}
