#include "layout/screen_layout_setting_view.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "layout/custom_mode_view.h"
#include "layout/layout_editors.h"
#include "layout/layout_mode_button.h"
#include "lumora/platform/desktop_capabilities.h"
#include "lumora/uikit/dialog_sheet.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/ipd_adjustment_window.h"
#include "pages/settings_look.h"

namespace lumora::veyra {
namespace {

constexpr const char* kTitle = "Virtual Screen Setting";
constexpr const char* kLogTag = "VeyraUserInterfacePlugin";
constexpr const char* kSubtitle =
    "Edit and arrange your virtual screen layout, and then click 'Apply' to implement the changes.";

// The kit's basic dialog at its smallest.
constexpr double kWelcomeWidth = 484;
constexpr double kWelcomeHeight = 284;

QLabel* pageLabel(const char* text, double fontSize, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setFont(sdk::kitFont(fontSize));
    return label;
}

std::unique_ptr<LayoutModeButtonStyle> layoutButtonStyle(const LayoutModeButtonInfo& button,
                                                         const sdk::ThemeKey& key,
                                                         const sdk::BundlePtr& bundle, bool selected) {
    const std::string base = std::string(layoutImageFolder(key)) + "/" + button.image;
    return std::make_unique<LayoutModeButtonStyle>(sdk::ImageRef{base + "_normal", bundle},
                                                   sdk::ImageRef{base + "_selected", bundle}, selected);
}

}  // namespace

AlertPresenter messageBoxAlerts(QWidget* parent) {
    return [page = QPointer<QWidget>(parent)](const PageAlert& alert) {
        // A child of the window, not of the page: the window may build its page anew while the alert's
        // loop runs, and would delete an alert of the page's under it.
        QPointer<QMessageBox> box = new QMessageBox(page ? page->window() : nullptr);
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QGuiApplication::applicationDisplayName());
        box->setText(QString::fromStdString(alert.message));
        box->setInformativeText(QString::fromStdString(alert.informativeText));
        // The answer is the button the user pressed. A close (the window manager's, or a quit closing
        // every window) presses none, though the box then names its escape button as clicked: a lone
        // button is that, so a quit would answer a one-button alert with it. The cancel button takes
        // the reject role, so that the box can be closed at all, and a close means it.
        int answer = -1;
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            const bool cancel = static_cast<int>(i) == alert.cancelButton;
            QPushButton* button = box->addButton(QString::fromStdString(alert.buttons[i]),
                                                 cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
            QObject::connect(button, &QAbstractButton::clicked, box,
                             [&answer, i] { answer = static_cast<int>(i); });
        }
        box->exec();
        if (!box) {
            return -1;  // the window went meanwhile
        }
        delete box.data();
        return answer < 0 && alert.cancelButton >= 0 ? alert.cancelButton : answer;
    };
}

SheetPresenter windowSheets(QWidget* page, sdk::ThemeEnvironment& theme) {
    return [page = QPointer<QWidget>(page), &theme](const PageAlert& alert, std::function<void(int)> answered) {
        if (!page) {
            return;  // nothing to show it in: unanswered
        }
        // The first press answers; the answer is let go of then, not only once the sheet is deleted.
        auto answer = std::make_shared<std::function<void(int)>>(std::move(answered));
        auto sheet = std::make_shared<QPointer<sdk::WindowSheet>>();
        std::vector<sdk::DialogButtonModel> buttons;
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            const int position = static_cast<int>(i);
            buttons.emplace_back(
                alert.buttons[i],
                [answer, sheet, position] {
                    if (*sheet) (*sheet)->dismiss();
                    if (auto run = std::exchange(*answer, nullptr)) run(position);
                },
                position == alert.cancelButton ? sdk::DialogButtonType::secondary : sdk::DialogButtonType::primary);
        }
        // Over the window, not the page: the window may build its page anew while the sheet is open.
        *sheet = new sdk::WindowSheet(*page, new sdk::BasicDialogView(theme, alert.message, std::nullopt,
                                                                      {alert.informativeText}, std::move(buttons),
                                                                      kWelcomeWidth, kWelcomeHeight));
    };
}

std::string sessionNote(const platform::DesktopCapabilities& desktop) {
    std::vector<std::string> missing;
    if (!desktop.addsVirtualDisplays) missing.emplace_back("virtual screens");
    if (!desktop.capturesDisplays) missing.emplace_back("the desktop's picture");
    if (missing.empty()) return {};
    return "Not shown in this session: " + missing.front() + (missing.size() > 1 ? " and " + missing.back() : "") +
           ".";
}

std::string sessionNoteReasons(const platform::DesktopCapabilities& desktop) {
    std::string reasons = "Not shown in this session:";
    if (!desktop.addsVirtualDisplays) reasons += " virtual screens, as " + desktop.whyNoVirtualDisplays + ";";
    if (!desktop.capturesDisplays) reasons += " the desktop's picture, as " + desktop.whyNoCapture + ";";
    reasons.back() = '.';
    return reasons;
}

const char* layoutImageFolder(const sdk::ThemeKey& key) {
    if (key == sdk::ThemeKey::velmorTheme) {
        return "velmor";
    }
    if (key == sdk::ThemeKey::qorTheme) {
        return "qor";
    }
    return "kavo";
}

ScreenLayoutSettingView::ScreenLayoutSettingView(const PageContext& context, AlertPresenter alerts,
                                                 QWidget* parent)
    : QWidget(parent), context_(context) {
    if (!context_.bundle) {
        context_.bundle = ownResourceBundle();
    }
    ScreenLayoutServices services;
    services.settings = context_.settings;
    services.channel = context_.channel;
    services.mainQueue = platform::queueOrMain(context_.mainQueue);
    services.device = context_.device;
    services.logger = context_.logger;
    services.invokeVeyra = context_.invokeVeyra;
    services.enterExtendMode = context_.enterExtendMode;
    services.displays = context_.displays;
    services.alerts = alerts ? std::move(alerts) : messageBoxAlerts(this);
    services.sheets = windowSheets(this, *context_.themeProvider);
    services.openIpdAdjustmentWindow = [ipdContext = context_] { openIpdAdjustmentWindow(ipdContext, true); };
    controller_ = std::make_shared<ScreenLayoutSetting>(std::move(services));

    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 24, kWidth - 36 - kContentWidth, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // The title's row also says what the glasses cannot show in this session, by what the desktop's
    // services can do: beside the title, so the page's rows keep the frame's height and the editor's
    // Preview and Apply stay whole. The reasons are the log's, not the page's.
    title_ = pageLabel(kTitle, 24, this);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(24);
    titleRow->addWidget(title_, 0, Qt::AlignLeft | Qt::AlignBottom);
    titleRow->addStretch(1);
    const auto desktop = platform::desktopCapabilities();
    const std::string note = sessionNote(desktop);
    if (!note.empty()) {
        if (context_.logger) {
            context_.logger->log(sdk::LoggerLevel::Information, kLogTag, sessionNoteReasons(desktop));
        }
        sessionLimits_ = pageLabel("", 14, this);
        const int room = kContentWidth - title_->sizeHint().width() - titleRow->spacing();
        const QString full = QString::fromStdString(note);
        const QString shown = sessionLimits_->fontMetrics().elidedText(full, Qt::ElideRight, room);
        sessionLimits_->setText(shown);
        if (shown != full) sessionLimits_->setToolTip(full);
        sessionLimits_->setMaximumWidth(room);
        titleRow->addWidget(sessionLimits_, 0, Qt::AlignRight | Qt::AlignBottom);
    }
    column->addLayout(titleRow);
    column->addSpacing(24);
    subtitle_ = pageLabel(kSubtitle, 16, this);
    column->addWidget(subtitle_);
    column->addSpacing(16);

    auto* row = new QWidget(this);
    row->setFixedWidth(kContentWidth);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    for (const auto& button : layoutModeButtons()) {
        auto* view = new LayoutModeButton(
            *context_.themeProvider, QString::fromUtf8(button.title),
            layoutButtonStyle(button, context_.themeProvider->currentTheme(), context_.bundle, false), row);
        const LayoutMode mode = button.mode;
        connect(view, &QAbstractButton::clicked, this, [this, mode] { press(mode); });
        rowLayout->addWidget(view);
        buttons_[mode] = view;
    }
    rowLayout->addStretch(1);
    column->addWidget(row);
    column->addSpacing(24);

    description_ = pageLabel("", 16, this);
    description_->setFixedWidth(kContentWidth);
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(description_);
    column->addSpacing(12);

    slot_ = new QWidget(this);
    slot_->setFixedWidth(kContentWidth);
    slot_->setMinimumHeight(kEditorHeight);
    auto* slotLayout = new QVBoxLayout(slot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(slot_);
    column->addStretch(1);

    editorMode_ = controller_->selectedMode();
    editor_ = makeEditor(editorMode_);
    slotLayout->addWidget(editor_);
    modeConnection_ = context_.settings->observe(GlassesKey::selectedLayoutMode, [this] { sync(); });
    themeConnection_ = followTheme(*context_.themeProvider, [this] { applyTheme(); });
}

ScreenLayoutSettingView::~ScreenLayoutSettingView() = default;

LayoutModeButton* ScreenLayoutSettingView::modeButton(LayoutMode mode) const {
    const auto found = buttons_.find(mode);
    return found == buttons_.end() ? nullptr : found->second;
}

void ScreenLayoutSettingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->pageShown();
}

void ScreenLayoutSettingView::press(LayoutMode mode) {
    // The "Confirm Leaving" alert may outlast this page: the controller stays for its answer, and the
    // page is brought up to date only if it is still there.
    const std::shared_ptr<ScreenLayoutSetting> controller = controller_;
    const QPointer<ScreenLayoutSettingView> page(this);
    if (controller->selectMode(mode) && page) {
        sync();
    }
}

void ScreenLayoutSettingView::sync() {
    const LayoutMode mode = controller_->selectedMode();
    const sdk::ThemeKey& key = context_.themeProvider->currentTheme();
    for (const auto& button : layoutModeButtons()) {
        buttons_[button.mode]->setButtonStyle(
            layoutButtonStyle(button, key, context_.bundle, button.mode == mode));
    }
    description_->setText(QString::fromUtf8(layoutModeDescription(mode)));
    if (mode == editorMode_) {
        return;
    }
    // A new editor over the shared flags; the old one goes with everything it had not applied.
    QWidget* old = editor_;
    editorMode_ = mode;
    editor_ = makeEditor(mode);
    slot_->layout()->replaceWidget(old, editor_);
    old->hide();
    old->deleteLater();
    editor_->show();
}

void ScreenLayoutSettingView::applyTheme() {
    const sdk::ThemeEnvironment& theme = *context_.themeProvider;
    const QColor primary = sdk::toQColor(theme.themedColor(sdk::ColorAsset::textPrimaryColor));
    setTextColor(*title_, primary);
    // The page lies on the window's own ground; Qor's secondary colour is nearly that ground.
    const QColor ground = pageBackgroundColor(settingsLook(theme));
    setSecondaryTextColor(*subtitle_, theme, ground);
    setSecondaryTextColor(*description_, theme, ground);
    if (sessionLimits_) setSecondaryTextColor(*sessionLimits_, theme, ground);
    sync();
}

QWidget* ScreenLayoutSettingView::makeEditor(LayoutMode mode) {
    const auto& flags = controller_->flags();
    QWidget* editor = nullptr;
    switch (mode) {
        case LayoutMode::extendMode:
        case LayoutMode::cloneMode:
            editor = makeSystemManagedLayoutModeView(context_);
            break;
        case LayoutMode::workMode:
            editor = makeWorkModeView(context_, flags);
            break;
        case LayoutMode::gameMode:
            editor = makeGameModeView(context_, flags);
            break;
        case LayoutMode::unlimitedMode:
            editor = makeUnlimitedModeView(context_, flags);
            break;
        case LayoutMode::customMode1:
            editor = makeCustomModeView(context_, 1, flags);
            break;
        case LayoutMode::customMode2:
            editor = makeCustomModeView(context_, 2, flags);
            break;
    }
    editor->setParent(slot_);
    return editor;
}

}  // namespace lumora::veyra
