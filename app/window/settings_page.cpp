#include "lumora/app/settings_page.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <string>

#include "lumora/app/stored_options.h"
#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/update/software_update_information.h"

namespace lumora::app {
namespace {

constexpr int kLeading = 35;
constexpr int kBlockWidth = 968;
constexpr int kLeadingSpacing = 832;
// Where each of the five blocks starts and where its divider line lies below it, when no text runs longer
// than its block was drawn for; the least room between a block's last text row and its divider.
constexpr std::array<int, 5> kBlockTops = {64, 204, 304, 404, 514};
constexpr std::array<int, 5> kDividers = {188, 288, 388, 498, 608};
constexpr int kTextToDivider = 4;

QColor titleColor(const sdk::ThemeEnvironment& theme) {
    const auto& key = theme.currentTheme();
    if (key == sdk::ThemeKey::standardTheme) return Qt::black;
    if (key == sdk::ThemeKey::velmorTheme) return QColor(205, 172, 131);
    return Qt::white;
}

QColor descriptionColor(const sdk::ThemeEnvironment& theme) {
    const auto& key = theme.currentTheme();
    if (key == sdk::ThemeKey::standardTheme) return Qt::black;
    if (key == sdk::ThemeKey::velmorTheme) return QColor(235, 235, 235);
    return Qt::white;
}

void setTextColor(QLabel* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QLabel* label(QWidget* parent, const std::string& text, double size, const QColor& color, int x, int y,
              int width = kLeadingSpacing) {
    auto* widget = new QLabel(sdk::toQString(text), parent);
    widget->setFont(sdk::kitFont(size));
    widget->setWordWrap(true);
    widget->setProperty("description", size < 14);
    setTextColor(widget, color);
    widget->setGeometry(x, y, width, widget->heightForWidth(width) > 0 ? widget->heightForWidth(width) : 20);
    return widget;
}

// `name`: what assistive technology calls it, the title of its block.
sdk::DropdownView* dropdown(sdk::ThemeEnvironment& theme, const QString& name,
                            sdk::Published<OptionList>& options,
                            sdk::Published<std::optional<GeneralDropdownOption>>& current,
                            sdk::Published<bool>& visible, QWidget* parent) {
    auto* view = new sdk::DropdownView(theme, 200, 32, "Not avaliable", sdk::Binding<OptionList>(options),
                                       sdk::Binding<std::optional<GeneralDropdownOption>>(current),
                                       sdk::Binding<bool>(visible), false, nullptr, 5, false, parent);
    view->setAccessibleName(name);
    return view;
}

// What the brightness-keys block says above its switch.
std::string brightnessKeysText(SettingsPageModel::BrightnessKeysState state) {
    switch (state) {
        case SettingsPageModel::BrightnessKeysState::needsX11:
            return "The brightness keys need an X11 session: in a Wayland session no program may take "
                   "another program's keys.";
        case SettingsPageModel::BrightnessKeysState::takenElsewhere:
            return "The brightness keys are held by another program of this desktop, so they cannot adjust "
                   "the external Kavo monitor until that program lets them go.";
        case SettingsPageModel::BrightnessKeysState::available:
            break;
    }
    return "Use this computer's brightness keys to adjust the screen brightness; the external Kavo monitor "
           "under the mouse pointer is the one adjusted.";
}

// The page's sentence about a failed installation; the channel's reason may lack its full stop. A new try
// waits for a check for updates, which only "Auto Update" makes: in "Manual" the sentence says to choose it.
std::string updateFailureText(const std::optional<std::string>& reason, bool automatic) {
    std::string text = "The update could not be installed";
    if (reason && !reason->empty()) {
        text += ": " + *reason;
    }
    if (text.back() != '.') {
        text += '.';
    }
    return text + (automatic ? " Update can be tried again after the next check for updates."
                             : " To try again, choose \u201C" + std::string(kUpdateOptionAuto) +
                                   "\u201D: it checks for updates at once.");
}

}  // namespace

SettingsPage::SettingsPage(std::shared_ptr<SettingsPageModel> model, sdk::ThemeEnvironment& theme,
                           QWidget* parent)
    : QWidget(parent), model_(std::move(model)), theme_(theme) {
    setFixedSize(1040, 788);
    build();
    connections_.push_back(theme_.observe([this] {
        for (QLabel* text : findChildren<QLabel*>()) {
            setTextColor(
                text, text->property("description").toBool() ? descriptionColor(theme_) : titleColor(theme_));
        }
        update();
    }));
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::build() {
    const QColor title = titleColor(theme_);
    const QColor description = descriptionColor(theme_);
    label(this, "Application Settings", 24, title, kLeading, 24);

    // Blocks from the bottom up, so that an open list of an earlier block lies over the later ones.
    const auto& blockY = kBlockTops;

    // 5: the service log.
    place(4, label(this, "Information log (for service use only)", 14, title, kLeading, blockY[4] + 16));
    place(4, label(this,
                   "You can save the current log to your desktop. This log records application details and "
                   "usage errors when they occur.",
                   13, description, kLeading, blockY[4] + 46));
    auto* download =
        new sdk::KitButton(theme_, "Download", std::make_unique<sdk::PrimaryButtonStyle>(120, 36, 16), this);
    download->move(kLeading + kLeadingSpacing, blockY[4] + 30);
    place(4, download);
    connect(download, &QAbstractButton::clicked, this, [this, download] {
        download->setEnabled(false);
        model_->packLogs();
    });
    // 4: the brightness keys.
    place(3, label(this, "Brightness control keys", 14, title, kLeading, blockY[3] + 16));
    auto* keysText = place(3, label(this, "", 13, description, kLeading, blockY[3] + 46));
    auto* keys = new sdk::SwitchButton(theme_, model_->brightnessKeysEnabled(), false, this);
    keys->setAccessibleName("Brightness control keys");
    const int trailing = theme_.currentTheme() == sdk::ThemeKey::qorTheme ? 7 : 0;
    // The row is the block's width, so the switch ends at its trailing edge.
    keys->move(kLeading + kBlockWidth - keys->width() - trailing, blockY[3] + 30);
    place(3, keys);
    // Read again after each toggle: turning the switch on is what finds the keys held elsewhere.
    const auto showKeysState = [this, keys, keysText] {
        const auto state = model_->brightnessKeysState();
        keysText->setText(sdk::toQString(brightnessKeysText(state)));
        keysText->resize(kLeadingSpacing, std::max(20, keysText->heightForWidth(kLeadingSpacing)));
        // A session where no program may take the keys gets no switch; keys held elsewhere keep theirs,
        // which takes them once they come free while on, and can be turned off.
        keys->setVisible(state != SettingsPageModel::BrightnessKeysState::needsX11);
        keys->setButtonState(model_->brightnessKeysEnabled());
        layoutBlocks();
    };
    showKeysState();
    connect(keys, &QAbstractButton::clicked, this, [this, showKeysState] {
        model_->toggleBrightnessKeys();
        showKeysState();
    });
    // 3, 2, 1: look, language, update.
    place(2, label(this, "Select Current Theme", 14, title, kLeading, blockY[2] + 16));
    auto* themes = dropdown(theme_, "Select Current Theme", model_->themeOptions, model_->currentThemeOption,
                            model_->isThemeDropdownVisible, this);
    themes->move(kLeading, blockY[2] + 46);
    place(2, themes);
    place(1, label(this, "Select Language", 14, title, kLeading, blockY[1] + 16));
    auto* languages = dropdown(theme_, "Select Language", model_->languageOptions,
                               model_->currentLanguageOption, model_->isLanguageDropdownVisible, this);
    languages->move(kLeading, blockY[1] + 46);
    place(1, languages);

    place(0, label(this, "App Version: " + model_->appVersion(), 14, title, kLeading, blockY[0] + 16));
    auto* updateVersion = place(0, label(this, "", 14, title, kLeading, blockY[0] + 40));
    auto* updates = dropdown(theme_, "Updates", model_->updateOptions, model_->currentUpdateOption,
                             model_->isUpdateDropdownVisible, this);
    updates->move(kLeading, blockY[0] + 72);
    place(0, updates);
    auto* updateButton =
        new sdk::KitButton(theme_, "Update", std::make_unique<sdk::PrimaryButtonStyle>(120, 36, 16), this);
    updateButton->move(kLeading + kLeadingSpacing, blockY[0] + 50);
    place(0, updateButton);
    // Beside the dropdown, under the version on offer: why the last try to install it failed.
    auto* failure =
        place(0, label(this, "", 13, description, kLeading + 220, blockY[0] + 70, kLeadingSpacing - 220));
    failure->setObjectName("updateFailure");
    if (const auto& channel = model_->updateChannel()) {
        auto refresh = [this, channel, updateVersion, updateButton, failure] {
            const auto& version = channel->updateVersion.get();
            updateVersion->setText(version ? sdk::toQString("Update Version: " + *version) : QString());
            const bool failed = channel->installFailedSinceCheck.get();
            // An installer no program opened is kept: the sentence says where, and Update stays offered.
            const auto& notOpened =
                channel->installerNotOpened.get() ? channel->installFailure.get() : std::nullopt;
            failure->setText(failed      ? sdk::toQString(updateFailureText(channel->installFailure.get(),
                                                                            channel->isAutoUpdateEnabled.get()))
                             : notOpened ? sdk::toQString(*notOpened)
                                         : QString());
            failure->resize(failure->width(), std::max(20, failure->heightForWidth(failure->width())));
            // The same package fails the same way again until a check has looked at the list anew.
            updateButton->setEnabled(channel->hasUpdate.get() && !failed);
            layoutBlocks();
        };
        refresh();
        connections_.push_back(channel->updateVersion.observe([refresh](const auto&) { refresh(); }));
        connections_.push_back(channel->hasUpdate.observe([refresh](const auto&) { refresh(); }));
        connections_.push_back(channel->installFailure.observe([refresh](const auto&) { refresh(); }));
        connections_.push_back(
            channel->installFailedSinceCheck.observe([refresh](const auto&) { refresh(); }));
        connections_.push_back(channel->isAutoUpdateEnabled.observe([refresh](const auto&) { refresh(); }));
        connections_.push_back(channel->installerNotOpened.observe([refresh](const auto&) { refresh(); }));
        connect(updateButton, &QAbstractButton::clicked, this, [channel] { channel->softwareUpdate(); });
    } else {
        updateButton->setEnabled(false);
    }
    model_->setPackingFinished([download] { download->setEnabled(true); });
    layoutBlocks();
}

template <typename Widget>
Widget* SettingsPage::place(int block, Widget* widget) {
    placed_.push_back({widget, block, widget->y() - kBlockTops[static_cast<std::size_t>(block)]});
    return widget;
}

void SettingsPage::layoutBlocks() {
    // A block is at least its drawn height; one whose texts run longer (a long path in a sentence)
    // grows, and the blocks under it move down by as much.
    int shift = 0;
    for (std::size_t block = 0; block < kBlockTops.size(); ++block) {
        int bottom = 0;
        for (const auto& [widget, index, offset] : placed_) {
            if (static_cast<std::size_t>(index) != block) continue;
            widget->move(widget->x(), kBlockTops[block] + shift + offset);
            if (!widget->isHidden()) bottom = std::max(bottom, widget->geometry().bottom() + 1);
        }
        dividers_[block] = std::max(kDividers[block] + shift, bottom + kTextToDivider);
        shift = dividers_[block] - kDividers[block];
    }
    update();
}

void SettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ensureAppeared();
}

void SettingsPage::ensureAppeared() {
    // A page is built anew for each showing, so it appears once.
    if (!appeared_) {
        appeared_ = true;
        model_->appear();
    }
}

void SettingsPage::mousePressEvent(QMouseEvent* event) {
    model_->tapBackground();
    QWidget::mousePressEvent(event);
}

void SettingsPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 3));
    const QColor divider = sdk::toQColor(theme_.themedColor(sdk::ColorAsset::pageSectionDivider));
    for (int y : dividers_) {
        painter.fillRect(QRect(kLeading, y, kBlockWidth, 1), divider);
    }
}

}  // namespace lumora::app
