#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/app/log_packing.h"
#include "lumora/app/user_preferences.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/contract/uuid.h"
#include "lumora/platform/desktop_capabilities.h"

namespace lumora::platform {
class DispatchQueue;
class UserDefaults;
}  // namespace lumora::platform

namespace lumora::sdk {
class SoftwareUpdateInformation;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::app {

// One entry of the settings page's dropdowns; its title is also the value stored in the setting.
// Equal when all three fields are equal.
class GeneralDropdownOption {
public:
    GeneralDropdownOption(sdk::Uuid id, std::string title, bool isSelected)
        : id_(id), title_(std::move(title)), isSelected_(isSelected) {}
    explicit GeneralDropdownOption(std::string title, bool isSelected = false)
        : GeneralDropdownOption(sdk::Uuid::random(), std::move(title), isSelected) {}

    const sdk::Uuid& id() const { return id_; }
    const std::string& title() const { return title_; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }

    friend bool operator==(const GeneralDropdownOption&, const GeneralDropdownOption&) = default;

private:
    sdk::Uuid id_;
    std::string title_;
    bool isSelected_;
};

using OptionList = std::vector<GeneralDropdownOption>;

// The "Information log" and alert texts the page shows after packing.
struct PackingAlert {
    std::string message;
    std::string informativeText;
    bool critical = false;
};

// What the settings page needs; the window hands in its own objects.
struct SettingsPageParts {
    std::shared_ptr<UserPreferences> userPreferences;
    std::shared_ptr<sdk::SoftwareUpdateInformation> softwareUpdateInformation;
    sdk::ThemeEnvironment* themeProvider = nullptr;
    platform::UserDefaults* defaults = nullptr;          // none: the standard user defaults
    std::shared_ptr<platform::DispatchQueue> mainQueue;  // none: the process's main queue
    // Runs a task on the main queue once the application's start-up work is done (its plug-ins loaded),
    // at once after it; none: one more turn of the main queue.
    std::function<void(std::function<void()>)> afterStartUp;
    std::function<void(bool enabled)> setBrightnessTapEnabled;  // none: no tap
    std::function<bool()> isProcessTrusted;                     // none: trusted
    std::function<bool()> brightnessKeysTakenElsewhere;         // none: by nobody
    std::function<platform::DesktopCapabilities()> desktopCapabilities;  // none: the process's
    std::filesystem::path dataFolder;                           // what "Download" packs
    std::function<std::filesystem::path()> desktopFolder;       // none: Paths::desktopFolder()
    std::shared_ptr<LogPacker> logPacker;                       // none: a packer of its own
    std::function<void(const PackingAlert&)> showAlert;         // none: nothing is shown
    std::string appVersion;                                     // empty: the main bundle's
};

// The application settings page apart from drawing: the update mode, language and look lists with
// what a pick stores and switches, the brightness-keys switch and the log packing. Created anew
// each time the page is built; its state starts from the stored settings. Main thread only; hold it
// in a std::shared_ptr.
class SettingsPageModel : public std::enable_shared_from_this<SettingsPageModel> {
public:
    // What the brightness-keys block tells besides its switch.
    enum class BrightnessKeysState { available, needsX11, takenElsewhere };
    BrightnessKeysState brightnessKeysState() const;
    static std::shared_ptr<SettingsPageModel> create(SettingsPageParts parts, sdk::LumoraDevicePtr device);

    sdk::Published<OptionList> updateOptions;
    sdk::Published<std::optional<GeneralDropdownOption>> currentUpdateOption;
    sdk::Published<OptionList> languageOptions;
    sdk::Published<std::optional<GeneralDropdownOption>> currentLanguageOption;
    sdk::Published<OptionList> themeOptions;
    sdk::Published<std::optional<GeneralDropdownOption>> currentThemeOption;
    sdk::Published<bool> isUpdateDropdownVisible{false};
    sdk::Published<bool> isLanguageDropdownVisible{false};
    sdk::Published<bool> isThemeDropdownVisible{false};

    // Each time the page comes on screen: marks the stored choices. Until the first call, a selection
    // changes nothing stored: the dropdowns' own first-appearance selection (Qt shows children before
    // their parent) must not store over the values this call has yet to load.
    void appear();
    // A tap on the page that no control takes closes every open list.
    void tapBackground();
    void toggleBrightnessKeys();
    bool brightnessKeysEnabled() const {
        return parts_.userPreferences->isMediaKeyBrightnessControlEnabled();
    }
    // "Download": packs the data folder onto the Desktop off the GUI thread, then shows the alert.
    void packLogs();
    bool isPacking() const { return packing_; }

    // "App Version: " and its value.
    std::string appVersion() const { return parts_.appVersion; }
    const sdk::LumoraDevicePtr& device() const { return device_; }
    const std::shared_ptr<sdk::SoftwareUpdateInformation>& updateChannel() const {
        return parts_.softwareUpdateInformation;
    }
    // Called on the main queue after each packing, before its alert.
    void setPackingFinished(std::function<void()> finished) { packingFinished_ = std::move(finished); }

private:
    SettingsPageModel(SettingsPageParts parts, sdk::LumoraDevicePtr device);
    void connect();
    void updateModeChanged(const OptionList& options);
    void runUpdateMode(const std::string& title);
    void languageChanged(const OptionList& options);
    void lookChanged(const std::optional<GeneralDropdownOption>& option);
    platform::UserDefaults& defaults() const;

    SettingsPageParts parts_;
    sdk::LumoraDevicePtr device_;
    bool packing_ = false;
    bool loaded_ = false;  // appear() has marked the stored choices
    std::function<void()> packingFinished_;
    std::vector<sdk::Connection> connections_;
};

}  // namespace lumora::app
