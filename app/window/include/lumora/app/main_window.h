#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumora/app/main_window_model.h"
#include "lumora/contract/observable.h"

namespace lumora::sdk {
class CustomScrollView;
class DownloadProgressView;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::app {

class SettingsPage;
class SettingsPageModel;

// The application's one window, 1280 x 788: the sidebar with the monitor dropdown, the feature buttons
// and the fixed buttons, the page area, the busy overlay and the download dialog. Everything it shows
// follows the model's shared objects; it redraws when they change. Tab walks its controls in drawing
// order, the sidebar first, the page area beside it, and never the page under the busy overlay. Main
// thread only.
class MainWindow : public QWidget {
public:
    static constexpr int kWindowWidth = 1280;
    static constexpr int kWindowHeight = 788;
    static constexpr int kMenuWidth = 240;
    static constexpr int kContainerWidth = 1040;
    // The feature list: below the monitor dropdown, down to the divider above the fixed buttons.
    static constexpr int kFeatureListTop = 72 + 32;
    static constexpr int kFeatureListHeight = kWindowHeight - 160 - 16 - 1 - kFeatureListTop;
    static constexpr int kFeatureListPadding = 29;

    explicit MainWindow(MainWindowParts parts, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowModel& model() { return *model_; }
    QWidget* page() const { return page_; }
    QWidget* busyOverlay() const { return overlay_; }
    QWidget* deviceDropdown() const { return dropdown_; }
    // The lines saying the monitors are simulated and why; null when they are real or asked for.
    QWidget* simulationNotice() const { return notice_; }
    // Says so from now on: the window switched to simulated monitors after it showed, as no real one
    // answered.
    void showSimulationNotice(std::vector<std::string> lines);
    // The scroll view of the feature list and its buttons, in the sidebar's order.
    sdk::CustomScrollView* featureScroll() const { return featureScroll_; }
    const std::vector<QWidget*>& featureButtons() const { return featureButtons_; }
    // "Application Settings" and "Help", below the divider.
    const std::vector<QWidget*>& fixedButtons() const { return fixedButtons_; }
    sdk::DownloadProgressView* downloadDialog() const { return download_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSidebar(sdk::ThemeEnvironment& theme);
    void buildDeviceDropdown(sdk::ThemeEnvironment& theme);
    void buildSimulationNotice();
    // The notice `height` high above the divider, the feature list above it.
    void placeNotice(int height);
    // The notice as high as its text, up to half the feature list's room.
    void fitNotice();
    // Builds the notice again from the model's lines.
    void rebuildNotice();
    void observeModel(sdk::ThemeEnvironment& theme);
    void showAccessibilityPrompt();
    SettingsPage* makeSettingsPage();
    std::shared_ptr<SettingsPageModel> makeSettingsPageModel();
    void rebuildFeatureButtons();
    void rebuildPage();
    void pageMayHaveChanged();
    void checkPageNextTurn();
    void syncOverlay();
    void syncDownloadDialog();

    std::shared_ptr<MainWindowModel> model_;
    QWidget* sidebar_ = nullptr;
    sdk::CustomScrollView* featureScroll_ = nullptr;
    QWidget* featureList_ = nullptr;
    std::vector<QWidget*> featureButtons_;
    std::vector<QWidget*> fixedButtons_;
    QWidget* pageArea_ = nullptr;
    QWidget* page_ = nullptr;
    WindowPage pageKind_ = WindowPage::searching;
    bool pageCheckQueued_ = false;
    std::shared_ptr<SettingsPageModel> launchSettings_;  // appears with the window, see the constructor
    bool launchSettingsAppeared_ = false;
    QWidget* overlay_ = nullptr;
    QWidget* dropdown_ = nullptr;
    QWidget* notice_ = nullptr;
    bool exposeWatched_ = false;  // the native window's expose is watched, see eventFilter()
    sdk::DownloadProgressView* download_ = nullptr;
    sdk::Published<bool> isDropdownVisible_{false};
    std::vector<sdk::Connection> connections_;
    std::vector<sdk::Connection> noticeConnections_;
    // Alive as long as the window: a change of the stored files' notices, heard on any thread, is
    // shown on the main queue only while it is.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // The stored files' lines the notice was last built from.
    std::vector<std::string> storedLinesShown_;
};

// Renders the window as it is now into a PNG file; false when the file could not be written.
bool saveWindowScreenshot(QWidget& window, const QString& file);

}  // namespace lumora::app
