#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/dispatch.h"
#include "pages/card_rows.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

class QLabel;

namespace lumora::presets {

class DropdownNewView;
class MonitorWorkQueue;
class OrientationPollingService;

// What a card's rows need of the page: the model, the monitor, the queues and the host.
struct CardServices {
    sdk::ThemeEnvironment& theme;
    TavoUIModeControlSettings& settings;
    sdk::LumoraDevicePtr device;
    sdk::ProductLine line;
    MonitorWorkQueue& work;
    sdk::MainAppServicePtr host;
    sdk::LoggerPtr logger;
    platform::DispatchQueue& mainQueue;
    platform::Clock& clock;
};

// A dropdown card: its label and a setting's dropdown, following the model and writing a user's pick.
// The rotation card owns the poller that "Auto" starts. Main thread only.
class CardDropdownView : public QWidget {
public:
    static constexpr int kLabelWidth = 116;

    CardDropdownView(const CardServices& services, std::string_view label, DropdownType type, double height,
                     DropdownDirection direction, QWidget* parent = nullptr);
    ~CardDropdownView() override;

    DropdownCardController& controller() { return *controller_; }
    DropdownNewView* dropdown() const { return dropdown_; }
    OrientationPollingService* poller() const { return poller_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    std::unique_ptr<OrientationPollingService> poller_;
    std::unique_ptr<DropdownCardController> controller_;
    DropdownNewView* dropdown_ = nullptr;
    QLabel* note_ = nullptr;  // rotation: why it cannot turn, or what the desktop did with the pick
    int rowHeight_ = 0;
    sdk::Connection pickConnection_;
    sdk::Connection settingConnection_;
    sdk::Connection noteConnection_;
    sdk::Connection themeConnection_;
};

// One of the page's two cards, 478 x 396: a title bar of 42 and a scrolling column of rows built from
// its plan. Main thread only.
class PictureCardView : public QWidget {
public:
    enum class Card { image, color };
    static constexpr int kWidth = 478;
    static constexpr int kHeight = 396;
    static constexpr int kTitleHeight = 42;

    PictureCardView(const CardServices& services, Card card, double itemSpacing, QWidget* parent = nullptr);
    ~PictureCardView() override;

    // The rows as built, in plan order (headings included).
    const std::vector<QWidget*>& rows() const { return rows_; }
    const std::vector<CardRowPlan>& plan() const { return plan_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildColumn();
    void refreshHeadings();

    sdk::ThemeEnvironment& theme_;
    CardServices services_;
    Card card_;
    double itemSpacing_;
    std::vector<CardRowPlan> plan_;
    std::vector<QWidget*> rows_;
    std::vector<sdk::Connection> connections_;
};

}  // namespace lumora::presets
