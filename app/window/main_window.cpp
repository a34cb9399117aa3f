#include "lumora/app/main_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <utility>

#include "busy_overlay.h"
#include "lumora/app/device_selection_mark.h"
#include "lumora/app/feature_view.h"
#include "lumora/app/settings_page.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/stored_file_notices.h"
#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/dialog_sheet.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/uikit/theme_environment_qt.h"
#include "lumora/uikit/themed_button.h"
#include "lumora/update/software_update_information.h"
#include "sidebar_buttons.h"
#include "window_image.h"

namespace lumora::app {
namespace {

// A monitor record as a dropdown option: the record itself, shared, so a mark reaches every holder.
class DeviceOption {
public:
    // The title is the record's row text within its list (deviceTitles), which tells namesakes apart.
    DeviceOption(sdk::LumoraDevicePtr device, std::string title, bool simulated)
        : device_(std::move(device)), title_(std::move(title)), simulated_(simulated) {}
    const sdk::LumoraDevice* id() const { return device_.get(); }
    std::string title() const { return title_ + (simulated_ ? " (simulated)" : ""); }
    bool isSelected() const { return deviceIsSelected(*device_); }
    void setIsSelected(bool selected) { setDeviceIsSelected(*device_, selected); }
    const sdk::LumoraDevicePtr& device() const { return device_; }
    // Only the dropdown's option concept asks for it, at compile time.
    [[maybe_unused]] friend bool operator==(const DeviceOption& a, const DeviceOption& b) {
        return *a.device_ == *b.device_;
    }

private:
    sdk::LumoraDevicePtr device_;
    std::string title_;
    bool simulated_ = false;
};
static_assert(sdk::BaseDropdownOption<DeviceOption>);

// The stored files' and simulated monitors' notice, inset in the sidebar as its divider is.
constexpr int kSidebarNoticeLeft = 20;
constexpr int kSidebarNoticeWidth = MainWindow::kMenuWidth - 2 * kSidebarNoticeLeft;

}  // namespace

MainWindow::MainWindow(MainWindowParts parts, QWidget* parent) : QWidget(parent) {
    sdk::ThemeEnvironment& theme = *parts.themeProvider;
    if (!parts.desktop.showAccessibilityPrompt) {
        parts.desktop.showAccessibilityPrompt = [this] { showAccessibilityPrompt(); };
    }
    model_ = MainWindowModel::create(std::move(parts));
    setFixedSize(kWindowWidth, kWindowHeight);
    setWindowTitle("Kavo Lumora Center");
    sdk::withThemeEnvironment(*this, theme);

    buildSidebar(theme);
    pageArea_ = new QWidget(this);
    pageArea_->setGeometry(kMenuWidth, 0, kContainerWidth, kWindowHeight);
    overlay_ = new BusyOverlay(theme, this);
    sdk::setFocusCover(*overlay_);
    overlay_->hide();
    dropdown_->raise();
    observeModel(theme);
    rebuildFeatureButtons();
    rebuildPage();
    // The settings page used to stand under the start's overlay, and its appearing applied the stored
    // choices, the update mode's first check among them: its model still appears with the window.
    if (pageKind_ == WindowPage::searching) launchSettings_ = makeSettingsPageModel();
    syncOverlay();  // the start may already wait for the finders
    // A stored file kept aside or not saved after the window showed is told as it happens.
    model_->storedFileNotices().setOnChange(
        [this, alive = std::weak_ptr<int>(alive_), queue = model_->parts().mainQueue] {
            queue->post([this, alive] {
                if (alive.lock()) rebuildNotice();
            });
        });
    // Files are read on threads of their own: one told of while the window was built is shown now.
    if (model_->storedFileNotices().lines() != storedLinesShown_) rebuildNotice();
}

void MainWindow::showAccessibilityPrompt() {
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    "Accessibility Permission Not Enabled", QMessageBox::NoButton, this);
    box.setInformativeText(
        "Please go to 'System Preferences' > 'Privacy & Security' > 'Accessibility' and allow this app.");
    QPushButton* settings = box.addButton("Go to Settings", QMessageBox::AcceptRole);
    box.addButton("Close", QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == static_cast<QAbstractButton*>(settings)) {
        QTimer::singleShot(1000, this, [this] {
            QMessageBox::information(this, QGuiApplication::applicationDisplayName(),
                                     "Restart Required\n\nAfter enabling Accessibility permissions, please "
                                     "restart the app for the changes to take effect.");
        });
    }
}

// The sidebar: the logo, the monitor dropdown, the feature list and the two fixed buttons below the
// divider.
void MainWindow::buildSidebar(sdk::ThemeEnvironment& theme) {
    sidebar_ = new QWidget(this);
    sidebar_->setGeometry(0, 0, kMenuWidth, kWindowHeight);
    auto* logo = new QLabel(sidebar_);
    logo->setObjectName("Logo");
    logo->setPixmap(imageOf(windowImage("Logo")));
    logo->setAlignment(Qt::AlignCenter);
    logo->setGeometry(0, 16, kMenuWidth, 40);
    // Made here, between the logo and the feature list, as it stands in the sidebar's focus order.
    buildDeviceDropdown(theme);

    // The feature list scrolls once it holds more buttons than fit above the divider. Its content stays
    // one widget: a tap rebuilds the buttons from within a button's own click.
    auto* scroll = new sdk::CustomScrollView(
        theme, [this] { return featureList_ = new QWidget; }, kMenuWidth, kFeatureListHeight, Qt::transparent,
        sidebar_);
    scroll->setGeometry(0, kFeatureListTop, kMenuWidth, kFeatureListHeight);
    featureScroll_ = scroll;

    buildSimulationNotice();

    auto* line = new QWidget(sidebar_);
    line->setGeometry(20, kWindowHeight - 160 - 16 - 1, 200, 1);
    line->setObjectName("sidebarDivider");
    auto* settingsButton =
        new SidebarFixedButton(theme, "Application Settings", fixedIcons("application_setting"), sidebar_);
    settingsButton->move(0, kWindowHeight - 160 + 31);
    auto* helpButton = new SidebarFixedButton(theme, "Help", fixedIcons("faq"), sidebar_);
    helpButton->move(0, kWindowHeight - 160 + 31 + 49);
    fixedButtons_ = {settingsButton, helpButton};
    connect(settingsButton, &QAbstractButton::clicked, this, [this] { model_->tapApplicationSettings(); });
    connect(helpButton, &QAbstractButton::clicked, this, [this] { model_->tapHelp(); });
}

// Simulated monitors shown for want of a real one, or settings that cannot be saved: the lines that say
// so and why stand above the divider, where the feature list gives up the room they take.
void MainWindow::buildSimulationNotice() {
    sdk::ThemeEnvironment& theme = *model_->parts().themeProvider;
    storedLinesShown_ = model_->storedFileNotices().lines();
    const auto lines = model_->noticeLines();
    if (lines.empty()) return;
    QString text;
    for (const auto& line : lines) text += (text.isEmpty() ? "" : "\n") + QString::fromStdString(line);
    auto* notice = new QLabel(text, sidebar_);
    notice->setObjectName("SimulationNotice");
    notice->setWordWrap(true);
    notice->setFont(sdk::kitFont(11));
    notice->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    const auto recolour = [notice, &theme] {
        QPalette palette = notice->palette();
        palette.setColor(QPalette::WindowText,
                         sdk::toQColor(theme.themedColor(sdk::ColorAsset::sidebarForegroundColorDefault)));
        notice->setPalette(palette);
    };
    recolour();
    noticeConnections_.push_back(theme.observe(recolour));
    notice_ = notice;
    // The room the notice may take at most, its text at the bottom; fitted to the text once the window
    // is on screen. Measuring text loads the font database, a start's largest single cost, which the
    // window's first frame pays anyway: measured before the window shows, a damaged file's notice held
    // every other part of the start back by that much.
    placeNotice(kFeatureListHeight / 2);
    if (windowHandle() && windowHandle()->isExposed()) fitNotice();
}

void MainWindow::placeNotice(int height) {
    constexpr int kBottom = kWindowHeight - 160 - 16 - 1 - 12;
    notice_->setGeometry(kSidebarNoticeLeft, kBottom - height, kSidebarNoticeWidth, height);
    featureScroll_->setGeometry(0, kFeatureListTop, kMenuWidth, kBottom - height - 12 - kFeatureListTop);
}

void MainWindow::fitNotice() {
    if (notice_) placeNotice(std::min(notice_->heightForWidth(kSidebarNoticeWidth), kFeatureListHeight / 2));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Before the expose paints the window: the notice gets its height in the first frame.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        fitNotice();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showSimulationNotice(std::vector<std::string> lines) {
    model_->setSimulationNotice(std::move(lines));
    rebuildNotice();
}

void MainWindow::rebuildNotice() {
    noticeConnections_.clear();
    delete notice_;
    notice_ = nullptr;
    featureScroll_->setGeometry(0, kFeatureListTop, kMenuWidth, kFeatureListHeight);
    buildSimulationNotice();
    if (notice_) notice_->show();
}

// The monitor dropdown: its options are the shared records, its selection the current device.
void MainWindow::buildDeviceDropdown(sdk::ThemeEnvironment& theme) {
    auto devices = model_->parts().devicesList;
    auto manager = model_->parts().pluginManager;
    // Read at each listing: the window may learn after it showed that its monitors are simulated.
    const auto simulatedNow = [model = std::weak_ptr<MainWindowModel>(model_)] {
        const auto held = model.lock();
        return held && !held->parts().simulationNotice.empty();
    };
    sdk::Binding<std::vector<DeviceOption>> options(
        [devices, simulatedNow] {
            const bool simulated = simulatedNow();
            const auto& records = devices->deviceList.get();
            const auto titles = deviceTitles(records);
            std::vector<DeviceOption> list;
            for (std::size_t i = 0; i < records.size(); ++i)
                list.emplace_back(records[i], titles[i], simulated);
            return list;
        },
        [](std::vector<DeviceOption>) {},  // the marks are written into the shared records themselves
        [devices](std::function<void()> changed) {
            return devices->deviceList.observe([changed](const auto&) { changed(); });
        });
    sdk::Binding<std::optional<DeviceOption>> selected(
        [manager, devices, simulatedNow]() -> std::optional<DeviceOption> {
            const bool simulated = simulatedNow();
            const auto& device = manager->currentDevice.get();
            if (!device) return std::nullopt;
            const auto& records = devices->deviceList.get();
            const auto titles = deviceTitles(records);
            for (std::size_t i = 0; i < records.size(); ++i) {
                if (records[i] == device) return DeviceOption(device, titles[i], simulated);
            }
            return DeviceOption(device, device->deviceName(), simulated);
        },
        [manager](std::optional<DeviceOption> option) {
            manager->currentDevice.set(option ? option->device() : nullptr);
        },
        [manager](std::function<void()> changed) {
            return manager->currentDevice.observe([changed](const auto&) { changed(); });
        });
    auto* dropdown =
        new sdk::DropdownView(theme, 200, 32, "No supported display", options, selected,
                              sdk::Binding<bool>(isDropdownVisible_), false, nullptr, 5, true, sidebar_);
    dropdown->move(20, 72);
    dropdown->setAccessibleName("Monitor");
    dropdown_ = dropdown;
}

// What the window follows: the feature table and selections, the device list, the busy flag, the
// look and the update download.
void MainWindow::observeModel(sdk::ThemeEnvironment& theme) {
    const MainWindowParts& p = model_->parts();
    auto devices = p.devicesList;
    auto manager = p.pluginManager;
    auto refresh = [this] {
        rebuildFeatureButtons();
        pageMayHaveChanged();
    };
    connections_.push_back(manager->featureTable.observe([refresh](const auto&) { refresh(); }));
    connections_.push_back(manager->currentFeature.observe([refresh](const auto&) { refresh(); }));
    connections_.push_back(manager->currentFixedbutton.observe([refresh](const auto&) { refresh(); }));
    connections_.push_back(manager->currentDevice.observe([this](const auto&) { pageMayHaveChanged(); }));
    QWidget* dropdown = dropdown_;
    connections_.push_back(devices->deviceList.observe(
        [dropdown, devices](const auto&) { dropdown->setEnabled(!devices->deviceList.get().empty()); }));
    dropdown->setEnabled(!devices->deviceList.get().empty());
    connections_.push_back(p.applicationSetting->isShowingBusyView.observe([this](const auto&) {
        syncOverlay();
        checkPageNextTurn();
    }));
    connections_.push_back(devices->hasFinderReport.observe([this](bool) { checkPageNextTurn(); }));
    // Pages follow the look themselves; rebuilding one here would replace a page in the middle of its
    // own look change.
    connections_.push_back(theme.observe([this] { update(); }));
    connections_.push_back(model_->unopenedAddress.observe([this, &theme](const auto& address) {
        if (address) sdk::showUnopenedAddress(*this, theme, *address);
    }));
    if (const auto& channel = p.softwareUpdateInformation) {
        connections_.push_back(
            channel->showDownloadProgress.observe([this](const auto&) { syncDownloadDialog(); }));
        connections_.push_back(channel->downloadProgress.observe([this](double progress) {
            if (download_) download_->setProgress(progress);
        }));
        // The file is checked after its last byte: the dialog says so instead of "100 %".
        connections_.push_back(channel->isVerifying.observe([this](bool verifying) {
            if (download_) download_->setVerifying(verifying);
        }));
    }
}

MainWindow::~MainWindow() {
    model_->storedFileNotices().setOnChange({});
    alive_.reset();
    // The children hold bindings to this window's fields and the model: they go first.
    connections_.clear();
    const QObjectList children = this->children();
    qDeleteAll(children);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWindow* handle = windowHandle(); handle && !std::exchange(exposeWatched_, true)) {
        handle->installEventFilter(this);
    }
    // The window itself holds the focus at first, so that the first Tab goes to the first control drawn
    // (Qt would give it to the first one made).
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
    model_->appear();
    if (launchSettings_ && !std::exchange(launchSettingsAppeared_, true)) launchSettings_->appear();
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    sdk::ThemeEnvironment& theme = *model_->parts().themeProvider;
    const auto& key = theme.currentTheme();
    // The page background; the Qor look shows its picture through a clear page.
    if (key == sdk::ThemeKey::velmorTheme) {
        painter.fillRect(rect(), Qt::black);
    } else if (key == sdk::ThemeKey::qorTheme) {
        const QPixmap background = imageOf(windowImage("LCX_BG"));
        if (!background.isNull()) {
            painter.drawPixmap(0, 0, background);
        } else {
            QLinearGradient fill(0, 0, kWindowWidth, kWindowHeight);
            fill.setColorAt(0, QColor(18, 20, 30));
            fill.setColorAt(1, QColor(40, 12, 24));
            painter.fillRect(rect(), fill);
        }
    } else {
        painter.fillRect(rect(), QColor(241, 243, 247));
    }
    const QRectF side(0, 0, kMenuWidth, kWindowHeight);
    painter.fillRect(
        side, sdk::verticalGradient(theme.themedGradient(sdk::GradientAsset::sidebarBaseBackground), side));
    const QColor divider = sdk::toQColor(theme.themedColor(sdk::ColorAsset::sidebarDivider));
    painter.fillRect(QRect(241, 0, 1, kWindowHeight), divider);
    painter.fillRect(QRect(20, kWindowHeight - 160 - 16 - 1, 200, 1), divider);
}

bool MainWindow::focusNextPrevChild(bool next) { return sdk::focusNextInDrawingOrder(*this, next); }

void MainWindow::rebuildFeatureButtons() {
    // The buttons are made anew on each choice, from a button's own click or key: the focus stays on
    // the button in the same place.
    std::optional<std::size_t> focused;
    for (std::size_t i = 0; i < featureButtons_.size(); ++i) {
        if (featureButtons_[i]->hasFocus()) focused = i;
    }
    for (QWidget* button : featureButtons_) button->deleteLater();
    featureButtons_.clear();
    sdk::ThemeEnvironment& theme = *model_->parts().themeProvider;
    int y = kFeatureListPadding;
    for (const sdk::FeatureInfo& feature : model_->listedFeatures()) {
        auto* button =
            new SidebarItemButton(theme, feature, model_->isFeatureSelected(feature), featureList_);
        button->move(0, y);
        button->show();
        y += 48;
        connect(button, &QAbstractButton::clicked, this, [this, feature] { model_->tapFeature(feature); });
        featureButtons_.push_back(button);
    }
    featureList_->setMinimumHeight(y);
    if (focused && !featureButtons_.empty()) {
        featureButtons_[std::min(*focused, featureButtons_.size() - 1)]->setFocus(Qt::OtherFocusReason);
    }
    const auto fixed = model_->parts().pluginManager->currentFixedbutton.get();
    static_cast<SidebarFixedButton*>(fixedButtons_[0])
        ->setSelected(fixed == FixedButtonSelection::applicationSetting);
    static_cast<SidebarFixedButton*>(fixedButtons_[1])->setSelected(fixed == FixedButtonSelection::help);
}

void MainWindow::rebuildPage() {
    if (page_) {
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    const MainWindowParts& p = model_->parts();
    sdk::ThemeEnvironment& theme = *p.themeProvider;
    pageKind_ = model_->currentPage();
    switch (pageKind_) {
        case WindowPage::feature: {
            std::unique_ptr<QWidget> view =
                featureView(*p.pluginManager, p.pluginManager->currentDevice.get(),
                            *p.pluginManager->currentFeature.get(), theme);
            page_ = view.release();
            break;
        }
        case WindowPage::userCenter:
        case WindowPage::help: {
            auto* text =
                new QLabel(model_->currentPage() == WindowPage::help ? "FAQ / User Manual" : "userCenter");
            text->setAlignment(Qt::AlignCenter);
            page_ = text;
            break;
        }
        case WindowPage::applicationSettings:
            page_ = makeSettingsPage();
            break;
        case WindowPage::searching:
            page_ = new QWidget;
            break;
    }
    if (!page_) {
        page_ = new QLabel("Plugin not found");
    }
    page_->setParent(pageArea_);
    page_->setGeometry(0, 0, kContainerWidth, kWindowHeight);
    page_->show();
    if (auto* settings = dynamic_cast<SettingsPage*>(page_); settings && isVisible()) {
        settings->ensureAppeared();
    }
    overlay_->raise();
    dropdown_->raise();
    if (overlay_->isVisible()) overlay_->raise();
}

// While the page area waits for the finders, their first answer changes the monitors, the current
// one, its features and the fixed button in turn: the page is built once, when they have all changed,
// rather than a settings page for each step in between.
void MainWindow::pageMayHaveChanged() {
    if (pageKind_ == WindowPage::searching) {
        checkPageNextTurn();
    } else {
        rebuildPage();
    }
}

void MainWindow::checkPageNextTurn() {
    if (std::exchange(pageCheckQueued_, true)) return;
    platform::queueOrMain(model_->parts().mainQueue)->post([window = QPointer<MainWindow>(this)] {
        if (!window) return;
        window->pageCheckQueued_ = false;
        const bool searching = window->model_->currentPage() == WindowPage::searching;
        if (searching != (window->pageKind_ == WindowPage::searching)) window->rebuildPage();
    });
}

SettingsPage* MainWindow::makeSettingsPage() {
    return new SettingsPage(makeSettingsPageModel(), *model_->parts().themeProvider);
}

std::shared_ptr<SettingsPageModel> MainWindow::makeSettingsPageModel() {
    const MainWindowParts& p = model_->parts();
    SettingsPageParts parts;
    parts.userPreferences = p.userPreferences;
    parts.softwareUpdateInformation = p.softwareUpdateInformation;
    parts.themeProvider = p.themeProvider;
    parts.defaults = p.defaults;
    parts.mainQueue = p.mainQueue;
    parts.afterStartUp = [manager =
                              std::weak_ptr<PluginManager>(p.pluginManager)](std::function<void()> task) {
        if (const auto held = manager.lock()) held->whenPluginsLoaded(std::move(task));
    };
    parts.setBrightnessTapEnabled = p.desktop.setBrightnessTapEnabled;
    parts.isProcessTrusted = p.desktop.isProcessTrusted;
    parts.brightnessKeysTakenElsewhere = p.desktop.brightnessKeysTakenElsewhere;
    parts.dataFolder = p.pluginManager->appDataManager() ? p.pluginManager->appDataManager()->appBaseUrl()
                                                         : std::filesystem::path();
    parts.showAlert = [this](const PackingAlert& alert) {
        // A box's title is its X window's WM_NAME as it is: an empty one leaves the box unnamed there.
        QMessageBox box(alert.critical ? QMessageBox::Critical : QMessageBox::Information,
                        QGuiApplication::applicationDisplayName(), sdk::toQString(alert.message),
                        QMessageBox::Ok, this);
        box.setInformativeText(sdk::toQString(alert.informativeText));
        box.exec();
    };
    return SettingsPageModel::create(parts, p.pluginManager->currentDevice.get());
}

void MainWindow::syncOverlay() {
    overlay_->setVisible(model_->parts().applicationSetting->isShowingBusyView.get());
    if (overlay_->isVisible()) {
        overlay_->raise();
        // The keys reach the page no more than the pointer does while it waits.
        if (QWidget* focused = focusWidget(); focused && pageArea_->isAncestorOf(focused)) {
            setFocus(Qt::OtherFocusReason);
        }
    }
}

void MainWindow::syncDownloadDialog() {
    const auto& channel = model_->parts().softwareUpdateInformation;
    if (channel->showDownloadProgress.get()) {
        if (!download_) {
            std::weak_ptr<sdk::SoftwareUpdateInformation> weak = channel;
            download_ = new sdk::DownloadProgressView(
                *model_->parts().themeProvider, channel->showDownloadProgress,
                channel->downloadProgress.get(),
                [weak] {
                    if (auto c = weak.lock()) c->cancelInstallation();
                },
                this);
            download_->move((kWindowWidth - sdk::DownloadProgressView::kWidth) / 2,
                            (kWindowHeight - sdk::DownloadProgressView::kHeight) / 2);
            download_->setVerifying(channel->isVerifying.get());
            sdk::setFocusLayer(*download_);
        }
        download_->show();
        download_->raise();
        sdk::enterFocusLayer(*download_);
    } else if (download_) {
        sdk::leaveFocusLayer(*download_);
        download_->hide();
        download_->deleteLater();
        download_ = nullptr;
    }
}

bool saveWindowScreenshot(QWidget& window, const QString& file) { return window.grab().save(file, "PNG"); }

}  // namespace lumora::app
