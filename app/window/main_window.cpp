#include "lumora/app/main_window.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "lumora/app/device_selection_mark.h"
#include "lumora/app/settings_page.h"
#include "lumora/app/sidebar_button_look.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/uikit/theme_environment_qt.h"
#include "lumora/uikit/themed_button.h"
#include "lumora/update/software_update_information.h"

namespace lumora::app {
namespace {

// A monitor record as a dropdown option: the record itself, shared, so a mark reaches every holder.
class DeviceOption {
public:
    explicit DeviceOption(sdk::LumoraDevicePtr device) : device_(std::move(device)) {}
    const sdk::LumoraDevice* id() const { return device_.get(); }
    std::string title() const { return device_->deviceName(); }
    bool isSelected() const { return deviceIsSelected(*device_); }
    void setIsSelected(bool selected) { setDeviceIsSelected(*device_, selected); }
    const sdk::LumoraDevicePtr& device() const { return device_; }
    friend bool operator==(const DeviceOption& a, const DeviceOption& b) { return *a.device_ == *b.device_; }

private:
    sdk::LumoraDevicePtr device_;
};
static_assert(sdk::BaseDropdownOption<DeviceOption>);

QPixmap imageOf(const sdk::ImageRef& image) {
    const auto path = sdk::imagePath(image);
    return path ? QPixmap(QString::fromStdString(path->string())) : QPixmap();
}

// A feature button of the sidebar, 240 x 48.
class SidebarItemButton : public sdk::ThemedButton {
public:
    SidebarItemButton(sdk::ThemeEnvironment& theme, const sdk::FeatureInfo& feature, bool selected,
                      QWidget* parent)
        : ThemedButton(theme, sdk::toQString(feature.featureName), parent),
          icons_(feature.themedFeatureIconSet),
          selected_(selected) {
        setFixedSize(240, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const SidebarItemLook look = sidebarItemLook(configuration(), selected_);
        const QRectF box(0, 0, 240, 48);
        painter.fillRect(box, horizontal(theme().themedGradient(look.background), box));
        painter.fillRect(QRectF(0, 0, 3, 48), sdk::toQColor(theme().themedColor(look.indicator)));
        const QRectF iconBox(23, 12, 24, 24);
        const auto set =
            sdk::iconSetForLook(icons_, theme().currentTheme(), std::shared_ptr<sdk::SidebarButtonIconSet>());
        const QPixmap icon =
            set ? imageOf(look.selectedIcon ? set->selectedIcon.get() : set->defaultIcon.get()) : QPixmap();
        painter.setPen(sdk::toQColor(theme().themedColor(look.foreground)));
        if (!icon.isNull()) {
            painter.drawPixmap(iconBox.toRect(), icon);
        } else {  // the fallback "xmark" symbol
            painter.drawLine(iconBox.topLeft() + QPointF(5, 5), iconBox.bottomRight() - QPointF(5, 5));
            painter.drawLine(iconBox.topRight() + QPointF(-5, 5), iconBox.bottomLeft() + QPointF(5, -5));
            if (look.selectedIcon) painter.drawRoundedRect(iconBox.adjusted(1, 1, -1, -1), 4, 4);
        }
        painter.setFont(sdk::kitFont(14));
        painter.drawText(QRectF(63, 0, 177, 48), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static QLinearGradient horizontal(const sdk::Gradient& gradient, const QRectF& box) {
        QLinearGradient result = sdk::verticalGradient(gradient, box);
        result.setStart(box.topLeft());
        result.setFinalStop(box.topRight());
        return result;
    }

    std::vector<sdk::ThemedIconSet> icons_;
    bool selected_;
};

// A fixed button of the sidebar, 240 x 49.
class SidebarFixedButton : public sdk::ThemedButton {
public:
    SidebarFixedButton(sdk::ThemeEnvironment& theme, const QString& label,
                       std::vector<sdk::ThemedFixedIconSet> icons, QWidget* parent)
        : ThemedButton(theme, label, parent), icons_(std::move(icons)) {
        setFixedSize(240, 49);
    }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        static const auto fallback = std::make_shared<sdk::SidebarFixedButtonIconSet>(
            sdk::ImageRef{"questionmark", nullptr}, sdk::ImageRef{"questionmark", nullptr},
            sdk::ImageRef{"questionmark", nullptr}, sdk::ImageRef{"questionmark", nullptr},
            sdk::ImageRef{"questionmark", nullptr});
        const auto set = sdk::iconSetForLook(icons_, theme().currentTheme(), fallback);
        const SidebarFixedLook look = sidebarFixedLook(configuration(), selected_, *set);
        const QPixmap icon = imageOf(look.icon);
        painter.setPen(sdk::toQColor(theme().themedColor(look.foreground)));
        double x = 8;
        if (!icon.isNull()) {
            painter.drawPixmap(QPointF(x, (49 - icon.height()) / 2.0), icon);
            x += icon.width();
        } else {
            painter.setFont(sdk::kitFont(16));
            painter.drawText(QRectF(x, 0, 32, 49), Qt::AlignCenter, "?");
            x += 32;
        }
        painter.setFont(sdk::kitFont(14));
        painter.drawText(QRectF(x, 0, 240 - x, 49), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    std::vector<sdk::ThemedFixedIconSet> icons_;
    bool selected_ = false;
};

std::vector<sdk::ThemedFixedIconSet> fixedIcons(const std::string& stem) {
    std::vector<sdk::ThemedFixedIconSet> sets;
    for (const auto& [key, folder] :
         {std::pair{sdk::ThemeKey::velmorTheme, "velmor/"}, std::pair{sdk::ThemeKey::qorTheme, "qor/"},
          std::pair{sdk::ThemeKey::standardTheme, "standard/"}}) {
        auto image = [&](const char* state) {
            return sdk::ImageRef{std::string(folder) + "kavo_qnc_sidebar_icon_" + stem + "_" + state,
                                 nullptr};
        };
        sets.push_back({key, std::make_shared<sdk::SidebarFixedButtonIconSet>(
                                 image("n"), image("s"), image("p"), image("h"), image("n"))});
    }
    return sets;
}

// The busy overlay: black at half opacity with the spinner turning one degree every 10 ms.
class BusyOverlay : public QWidget {
public:
    BusyOverlay(sdk::ThemeEnvironment& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        setGeometry(0, 0, MainWindow::kWindowWidth, MainWindow::kWindowHeight);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            rotateDegree_ += 1;
            if (rotateDegree_ >= 360) rotateDegree_ = 0;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }  // the angle stays for the next showing
    void mousePressEvent(QMouseEvent*) override {}           // the overlay takes every click
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
        const auto& key = theme_.currentTheme();
        const char* name = key == sdk::ThemeKey::velmorTheme ? "velmor/loading"
                           : key == sdk::ThemeKey::qorTheme  ? "qor/loading"
                                                             : "standard/loading";
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(rotateDegree_);
        const QPixmap image = imageOf({name, nullptr});
        if (!image.isNull()) {
            painter.drawPixmap(QRectF(-32, -32, 64, 64), image, image.rect());
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(-28, -28, 56, 56), 0, 270 * 16);
        }
    }

private:
    sdk::ThemeEnvironment& theme_;
    QTimer timer_;
    double rotateDegree_ = 0;
};

}  // namespace

MainWindow::MainWindow(MainWindowParts parts, QWidget* parent) : QWidget(parent) {
    sdk::ThemeEnvironment& theme = *parts.themeProvider;
    if (!parts.desktop.showAccessibilityPrompt) {
        parts.desktop.showAccessibilityPrompt = [this] {
            QMessageBox box(QMessageBox::Warning, "", "Accessibility Permission Not Enabled",
                            QMessageBox::NoButton, this);
            box.setInformativeText(
                "Please go to 'System Preferences' > 'Privacy & Security' > 'Accessibility' and allow this "
                "app.");
            QPushButton* settings = box.addButton("Go to Settings", QMessageBox::AcceptRole);
            box.addButton("Close", QMessageBox::RejectRole);
            box.exec();
            if (box.clickedButton() == static_cast<QAbstractButton*>(settings)) {
                QTimer::singleShot(1000, this, [this] {
                    QMessageBox::information(this, "",
                                             "Restart Required\n\nAfter enabling Accessibility permissions, "
                                             "please restart the app "
                                             "for the changes to take effect.");
                });
            }
        };
    }
    model_ = MainWindowModel::create(std::move(parts));
    setFixedSize(kWindowWidth, kWindowHeight);
    setWindowTitle("Kavo Lumora Center");
    sdk::withThemeEnvironment(*this, theme);
    const MainWindowParts& p = model_->parts();

    sidebar_ = new QWidget(this);
    sidebar_->setGeometry(0, 0, kMenuWidth, kWindowHeight);
    auto* logo = new QLabel("KAVO", sidebar_);
    logo->setFont(sdk::kitFont(22));
    logo->setAlignment(Qt::AlignCenter);
    logo->setGeometry(0, 16, kMenuWidth, 40);

    auto devices = p.devicesList;
    auto manager = p.pluginManager;
    sdk::Binding<std::vector<DeviceOption>> options(
        [devices] {
            std::vector<DeviceOption> list;
            for (const auto& device : devices->deviceList.get()) list.emplace_back(device);
            return list;
        },
        [](std::vector<DeviceOption>) {},  // the marks are written into the shared records themselves
        [devices](std::function<void()> changed) {
            return devices->deviceList.observe([changed](const auto&) { changed(); });
        });
    sdk::Binding<std::optional<DeviceOption>> selected(
        [manager]() -> std::optional<DeviceOption> {
            if (const auto& device = manager->currentDevice.get()) return DeviceOption(device);
            return std::nullopt;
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
    dropdown_ = dropdown;

    featureList_ = new QWidget(sidebar_);
    featureList_->setGeometry(0, 72 + 32 + 29, kMenuWidth, 400);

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

    pageArea_ = new QWidget(this);
    pageArea_->setGeometry(kMenuWidth, 0, kContainerWidth, kWindowHeight);
    overlay_ = new BusyOverlay(theme, this);
    overlay_->hide();
    dropdown->raise();

    auto refresh = [this] {
        rebuildFeatureButtons();
        rebuildPage();
    };
    connections_.push_back(manager->featureTable.observe([refresh](const auto&) { refresh(); }));
    connections_.push_back(manager->currentFeature.observe([refresh](const auto&) { refresh(); }));
    connections_.push_back(manager->currentFixedbutton.observe([refresh](const auto&) { refresh(); }));
    connections_.push_back(manager->currentDevice.observe([this](const auto&) { rebuildPage(); }));
    connections_.push_back(devices->deviceList.observe(
        [dropdown, devices](const auto&) { dropdown->setEnabled(!devices->deviceList.get().empty()); }));
    dropdown->setEnabled(!devices->deviceList.get().empty());
    connections_.push_back(
        p.applicationSetting->isShowingBusyView.observe([this](const auto&) { syncOverlay(); }));
    // Pages follow the look themselves; rebuilding one here would replace a page in the middle of its
    // own look change.
    connections_.push_back(theme.observe([this] { update(); }));
    if (const auto& channel = p.softwareUpdateInformation) {
        connections_.push_back(
            channel->showDownloadProgress.observe([this](const auto&) { syncDownloadDialog(); }));
        connections_.push_back(channel->downloadProgress.observe([this](double progress) {
            if (download_) download_->setProgress(progress);
        }));
    }
    rebuildFeatureButtons();
    rebuildPage();
}

MainWindow::~MainWindow() {
    // The children hold bindings to this window's fields and the model: they go first.
    connections_.clear();
    const QObjectList children = this->children();
    qDeleteAll(children);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->appear();
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    sdk::ThemeEnvironment& theme = *model_->parts().themeProvider;
    const auto& key = theme.currentTheme();
    // The page background; the Qor look shows its picture through a clear page.
    if (key == sdk::ThemeKey::velmorTheme) {
        painter.fillRect(rect(), Qt::black);
    } else if (key == sdk::ThemeKey::qorTheme) {
        const QPixmap background = imageOf({"LCX_BG", nullptr});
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

void MainWindow::rebuildFeatureButtons() {
    for (QWidget* button : featureButtons_) button->deleteLater();
    featureButtons_.clear();
    sdk::ThemeEnvironment& theme = *model_->parts().themeProvider;
    int y = 0;
    for (const sdk::FeatureInfo& feature : model_->listedFeatures()) {
        auto* button =
            new SidebarItemButton(theme, feature, model_->isFeatureSelected(feature), featureList_);
        button->move(0, y);
        button->show();
        y += 48;
        connect(button, &QAbstractButton::clicked, this, [this, feature] { model_->tapFeature(feature); });
        featureButtons_.push_back(button);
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
    switch (model_->currentPage()) {
        case WindowPage::feature: {
            std::unique_ptr<QWidget> view = p.pluginManager->featureView(
                p.pluginManager->currentDevice.get(), *p.pluginManager->currentFeature.get(), theme);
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
        case WindowPage::applicationSettings: {
            SettingsPageParts parts;
            parts.userPreferences = p.userPreferences;
            parts.softwareUpdateInformation = p.softwareUpdateInformation;
            parts.themeProvider = &theme;
            parts.defaults = p.defaults;
            parts.mainQueue = p.mainQueue;
            parts.setBrightnessTapEnabled = p.desktop.setBrightnessTapEnabled;
            parts.isProcessTrusted = p.desktop.isProcessTrusted;
            parts.dataFolder = p.pluginManager->appDataManager()
                                   ? p.pluginManager->appDataManager()->appBaseUrl()
                                   : std::filesystem::path();
            parts.showAlert = [this](const PackingAlert& alert) {
                QMessageBox box(alert.critical ? QMessageBox::Critical : QMessageBox::Information, "",
                                sdk::toQString(alert.message), QMessageBox::Ok, this);
                box.setInformativeText(sdk::toQString(alert.informativeText));
                box.exec();
            };
            page_ = new SettingsPage(SettingsPageModel::create(parts, p.pluginManager->currentDevice.get()),
                                     theme);
            break;
        }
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

void MainWindow::syncOverlay() {
    overlay_->setVisible(model_->parts().applicationSetting->isShowingBusyView.get());
    if (overlay_->isVisible()) overlay_->raise();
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
        }
        download_->show();
        download_->raise();
    } else if (download_) {
        download_->hide();
        download_->deleteLater();
        download_ = nullptr;
    }
}

bool saveWindowScreenshot(QWidget& window, const QString& file) { return window.grab().save(file, "PNG"); }

}  // namespace lumora::app
