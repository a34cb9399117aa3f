#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/monitor/vcp_retry.h"
#include "lumora/uikit/binding.h"
#include "model/device_groups.h"

namespace lumora::sdk {
class SwitchButton;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::presets {

class CustomText;
class MonitorWorkQueue;

// The colour-sync row of the page: the switch of the monitor's device group, shown only while the
// group holds more than one monitor (it appears when a second monitor of the model arrives, without
// a new page). Flipping it writes nothing; later writes fan out by it. Main thread only.
class ColorSyncSwitchView : public QWidget {
public:
    ColorSyncSwitchView(sdk::ThemeEnvironment& theme, DisplayDeviceManager& manager,
                        sdk::LumoraDevicePtr device, const std::string& labelText, bool isEnable,
                        QWidget* parent = nullptr);

    const DeviceGroupPtr& deviceGroup() const { return group_; }
    sdk::SwitchButton* switchButton() const { return switch_; }
    void press();

private:
    DisplayDeviceManager& manager_;
    sdk::LumoraDevicePtr device_;
    DeviceGroupPtr group_;
    sdk::SwitchButton* switch_;
    sdk::Connection onConnection_;
    sdk::Connection visibleConnection_;
};

// An on/off setting row of the image card, 430 x 20: its label and the switch. A press flips the bound
// state and writes 1 or 0 through the colour-sync fan-out on the monitor queue; when no monitor took
// the write the switch returns to its former position. Main thread only.
class SwitchButtonView : public QWidget {
public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 20;
    static constexpr int kLabelWidth = 116;

    SwitchButtonView(sdk::ThemeEnvironment& theme, const std::string& labelText, sdk::VCPSetFunction vcpFunc,
                     sdk::LumoraDevicePtr device, sdk::Binding<bool> isButtonClicked, bool isEnable,
                     bool isVisible, MonitorWorkQueue& work, DisplayDeviceManager& manager,
                     sdk::LoggerPtr logger, QWidget* parent = nullptr);

    sdk::SwitchButton* switchButton() const { return switch_; }
    void setEnable(bool enable);
    void press();

private:
    std::string labelText_;
    sdk::VCPSetFunction vcpFunc_;
    sdk::LumoraDevicePtr device_;
    sdk::Binding<bool> isButtonClicked_;
    MonitorWorkQueue& work_;
    DisplayDeviceManager& manager_;
    sdk::LoggerPtr logger_;
    sdk::SwitchButton* switch_;
    sdk::Connection stateConnection_;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace lumora::presets
