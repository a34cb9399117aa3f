#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/clock.h"
#include "lumora/uikit/binding.h"
#include "pages/dropdown_new.h"

namespace lumora::presets {

class DisplayDeviceManager;
class MonitorWorkQueue;
class OrientationPollingService;

enum class DropdownType { colorTemp, gamma, backlight, inputRange, umbrex, autoRotation };

// One row of a dropdown's option table.
struct DropdownTableRow {
    std::string_view title;
    double vcpValue;
};

// The colour-temperature member a line uses.
enum class ColorTempMember { mainStream, gaming, velmor };
ColorTempMember colorTempMember(sdk::ProductLine line);

// The option table of a dropdown type (colour temperature: of the line's member).
std::span<const DropdownTableRow> dropdownTable(DropdownType type, sdk::ProductLine line);
// New options of a table, none selected; `deviceType` is the 1-based position.
std::vector<DropdownNewOption> makeOptions(std::span<const DropdownTableRow> table);

// The value follower: selects the first option of value v (compared as whole numbers) and shows its
// title; the last title becomes the current one either way.
void followValue(std::vector<DropdownNewOption>& options, TitleSetting& title, double v);

// The Velmor colour temperatures offered under the current picture mode (preset in the high byte).
std::vector<DropdownNewOption> velmorOfferedOptions(const std::vector<DropdownNewOption>& stored,
                                                    std::uint32_t presetModeValue,
                                                    std::string_view displayName, bool mModelP3Visible);
// A choice made in the offered list, carried into the stored one by title.
void velmorWriteBack(std::vector<DropdownNewOption>& stored, const std::vector<DropdownNewOption>& offered);

// One dropdown card's behaviour apart from drawing: its options, the follower of the model's value and
// the write of a user's pick. Only a pick writes: the follower moving the selection after a load, Reset
// or Compare never reaches the monitor. Writes and reads run on the monitor queue, their results come
// back on the main queue, where every method runs.
class DropdownCardController {
public:
    static constexpr std::chrono::seconds kRotationInterval{3};

    DropdownCardController(DropdownType type, sdk::ProductLine line, TavoUIModeControlSettings& settings,
                           sdk::LumoraDevicePtr device, MonitorWorkQueue& work, DisplayDeviceManager& manager,
                           sdk::MainAppServicePtr host, sdk::LoggerPtr logger,
                           OrientationPollingService* poller,
                           platform::Clock& clock = platform::systemClock());
    ~DropdownCardController();

    DropdownType type() const { return type_; }
    sdk::Published<SettingValue>& setting() const { return setting_; }
    sdk::Published<TitleSetting>& title() const { return title_; }
    // The rows the list offers (the Velmor colour temperatures: filtered by the picture mode).
    sdk::Binding<std::vector<DropdownNewOption>> offeredOptions();
    double rowNumber() const { return type_ == DropdownType::backlight ? 2 : 5; }

    sdk::Published<std::vector<DropdownNewOption>> options;  // every option of the table
    sdk::Published<bool> isDropdownVisible{false};
    // Rotation: whether the display can be turned here at all (else the choices are not offered), and
    // what the page says under the dropdown: why not, or what the desktop did with the last pick.
    bool offersChoices() const { return whyNoRotation_.empty(); }
    sdk::Published<std::string> note;

    // When the dropdown comes on screen.
    void appear();
    // When it leaves the screen (another page, the window hidden): the monitor's orientation is read
    // only while it shows.
    void disappear();
    // The user picked a row: the selected stored option is written.
    void picked();

private:
    bool hasMonitor() const { return device_ && device_->handle(); }
    void follow(double value);
    void setGainsEnabled(bool enabled);
    void readGains();
    void writeSetting(const DropdownNewOption& option);
    void rotate(const DropdownNewOption& option);
    void followRotationOutcomes();
    // The monitor as its row in the monitor list names it ("NK27QG (…2345)" beside a namesake).
    std::string monitorTitle() const;
    // Shows `degrees` (a rotation the desktop made or kept) in the rotation control.
    void showRotation(int degrees);

public:
    // `reason` with each "display <display>" in it named as `monitor`.
    static std::string namingMonitor(const std::string& reason, const std::string& display,
                                     const std::string& monitor);

private:

    DropdownType type_;
    sdk::ProductLine line_;
    TavoUIModeControlSettings& settings_;
    sdk::Published<SettingValue>& setting_;
    sdk::Published<TitleSetting>& title_;
    sdk::LumoraDevicePtr device_;
    MonitorWorkQueue& work_;
    DisplayDeviceManager& manager_;
    sdk::MainAppServicePtr host_;
    sdk::LoggerPtr logger_;
    OrientationPollingService* poller_;
    platform::Clock& clock_;
    double followedValue_ = 0;      // the setting's value the dropdown last followed
    bool autoBeforePick_ = false;   // the user picked an angle while Auto was chosen; no outcome yet
    std::uint64_t gainChoice_ = 0;  // counts the decisions on the gains; a read answers only its own
    sdk::Connection valueConnection_;
    std::string whyNoRotation_;
    std::optional<std::uint64_t> outcomeObserver_;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace lumora::presets
