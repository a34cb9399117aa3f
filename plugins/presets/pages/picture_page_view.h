#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "lumora/contract/bundle.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/clock.h"
#include "model/picture_settings.h"

namespace lumora::sdk {
class KitButton;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::presets {

class ColorSyncSwitchView;
struct CardServices;
class MonitorWorkQueue;
class PelloraContext;
class PicturePageController;
class PictureCardView;
class PresetChangeController;
class PresetSelectModeView;
class SubModeRowView;

// The main picture page of one monitor: title, colour-sync row, preset strip, the mode row with the
// sub-mode buttons, Reset and Compare, and the two cards; the "Functionality Restricted" popup when
// the monitor fails the support check. It only lays these out: what the page reads and does is its
// controller's. Main thread only.
class TavrinPage : public QWidget {
public:
    static constexpr const char* kPopupTitle = "Functionality Restricted";
    static const char* const kPopupMessage;
    // Under the strip, after the page's last change or read: the monitor answered none of it, it
    // stopped answering part way, or it answered and did not take the change.
    static constexpr const char* kNoAnswerMessage =
        "The monitor did not answer. Check that DDC/CI is on in its OSD settings, then try again.";
    static constexpr const char* kStoppedAnsweringMessage =
        "The monitor stopped answering. Check that it is on and connected, then try again.";
    static constexpr const char* kNotTakenMessage = "The monitor did not take the change.";
    static constexpr const char* kCapabilitiesCutMessage =
        "The monitor's capabilities could not be read whole, so its settings are not shown. Reset and "
        "Compare are off.";

    TavrinPage(sdk::ThemeEnvironment& theme, std::shared_ptr<PelloraContext> context, MonitorWorkQueue& work,
               sdk::LumoraDevicePtr device, sdk::BundlePtr bundle, sdk::LoggerPtr logger,
               sdk::MainAppServicePtr host, platform::Clock& clock = platform::systemClock(),
               QWidget* parent = nullptr);
    ~TavrinPage() override;

    PicturePageController& controller() { return *controller_; }
    PresetSelectModeView* strip() const { return strip_; }
    PictureCardView* imageCard() const { return imageCard_; }
    PictureCardView* colorCard() const { return colorCard_; }
    ColorSyncSwitchView* colorSyncRow() const { return colorSync_; }
    sdk::KitButton* resetButton() const { return reset_; }
    sdk::KitButton* compareButton() const { return compare_; }
    SubModeRowView* hdrRow() const { return hdrRow_; }
    SubModeRowView* p3Row() const { return p3Row_; }
    QString title() const;
    QString modeRowLabel() const;
    // The no-answer message, shown or hidden.
    QWidget* noAnswerMessage() const { return noAnswer_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Compare follows the press and release on the button itself: a held pointer that leaves the button
    // and comes back is still one press.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page's parts, top to bottom; each sets the members it holds.
    QLayout* buildHeader(const CardServices& services);
    QWidget* buildNoAnswer(sdk::ThemeEnvironment& theme);
    QLayout* buildModeRow(const CardServices& services);
    QLayout* buildCards(const CardServices& services);
    // Shows what the settings and the monitor's support say now, and follows them.
    void followModel(TavoUIModeControlSettings& settings);
    void refreshSupport();
    void showNotice(MonitorNotice notice);

    std::unique_ptr<PicturePageController> controller_;
    std::unique_ptr<PresetChangeController> change_;
    std::shared_ptr<PelloraContext> context_;
    bool appeared_ = false;
    QWidget* titleLabel_ = nullptr;
    QWidget* rowLabel_ = nullptr;
    ColorSyncSwitchView* colorSync_ = nullptr;
    PresetSelectModeView* strip_ = nullptr;
    QWidget* noAnswer_ = nullptr;
    SubModeRowView* hdrRow_ = nullptr;
    SubModeRowView* p3Row_ = nullptr;
    sdk::KitButton* reset_ = nullptr;
    // The last exchange's notice, and the page's monitor, whose silence the transport keeps.
    MonitorNotice notice_ = MonitorNotice::none;
    sdk::LumoraDevicePtr device_;
    sdk::KitButton* compare_ = nullptr;
    PictureCardView* imageCard_ = nullptr;
    PictureCardView* colorCard_ = nullptr;
    std::vector<sdk::Connection> connections_;
};

// The view the plug-in hands the host for its feature: a frame around one TavrinPage that builds the
// page anew when the monitor behind it changes its serial number. Main thread only.
class ContentView : public QWidget {
public:
    ContentView(sdk::ThemeEnvironment& theme, std::shared_ptr<PelloraContext> context, MonitorWorkQueue& work,
                sdk::LumoraDevicePtr device, std::int64_t identifier, sdk::BundlePtr bundle,
                sdk::LoggerPtr logger, sdk::MainAppServicePtr host,
                platform::Clock& clock = platform::systemClock(), QWidget* parent = nullptr);
    ~ContentView() override;

    TavrinPage* page() const { return page_; }
    std::int64_t identifier() const { return identifier_; }
    // A monitor of another serial number rebuilds the page; the same serial number changes nothing.
    void setDevice(sdk::LumoraDevicePtr device);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPage();

    sdk::ThemeEnvironment& theme_;
    std::shared_ptr<PelloraContext> context_;
    MonitorWorkQueue& work_;
    sdk::LumoraDevicePtr device_;
    std::int64_t identifier_;
    sdk::BundlePtr bundle_;
    sdk::LoggerPtr logger_;
    sdk::MainAppServicePtr host_;
    platform::Clock& clock_;
    TavrinPage* page_ = nullptr;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::presets
