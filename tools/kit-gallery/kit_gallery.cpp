// Renders every control of the UI kit in every state, once per look, to PNG files, so that a person
// can look at the kit without the application:  kit-gallery --out DIR  (runs offscreen).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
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
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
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

    page.resize(sheet.size());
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
