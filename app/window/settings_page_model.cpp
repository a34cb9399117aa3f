/*
 * Backs the settings page by loading stored choices into observable option lists and turning later
 * changes into stored values and effects. create() builds the model and connects its observers,
 * which do nothing until appear() sets loaded_. From then on a change to the update list, the
 * language list or the current theme option reaches its handler, which writes the user defaults
 * and, for updates and themes, drives the update channel or the theme provider. The brightness
 * keys and log packing are separate actions that work through the callbacks and helpers in parts_.
 */
#include "lumora/app/settings_page_model.h"

#include <algorithm>

#include "lumora/app/stored_options.h"
#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/update/bundle_version.h"
#include "lumora/update/software_update_information.h"

namespace lumora::app {
namespace {

// Marks the first option with `title` (or the first option when none has it) and returns it.
std::optional<GeneralDropdownOption> markStored(OptionList& options, const std::string& title) {
    if (options.empty()) {
        return std::nullopt;
    }
    auto found = std::find_if(options.begin(), options.end(),
                              [&](const GeneralDropdownOption& option) { return option.title() == title; });
    if (found == options.end()) {
        // A stored title that is not in the list falls back to the first option, which for updates
        // and themes is the automatic one.
        found = options.begin();
    }
    found->setIsSelected(true);
    // Returned as a copy, so the choice stays usable after the caller has moved the list away.
    return *found;
}

// Points into `options`, so the result is good only while that list lives; null means nothing is
// marked, which the callers take as no choice.
const GeneralDropdownOption* firstMarked(const OptionList& options) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [](const GeneralDropdownOption& option) { return option.isSelected(); });
    return found == options.end() ? nullptr : &*found;
}

}  // namespace

// Observers are connected after construction because weak_from_this(), which the update handler
// uses, works only once a shared_ptr owns the model.
std::shared_ptr<SettingsPageModel> SettingsPageModel::create(SettingsPageParts parts,
                                                             sdk::LumoraDevicePtr device) {
    std::shared_ptr<SettingsPageModel> model(new SettingsPageModel(std::move(parts), std::move(device)));
    model->connect();
    return model;
}

SettingsPageModel::SettingsPageModel(SettingsPageParts parts, sdk::LumoraDevicePtr device)
    : updateOptions(
          OptionList{GeneralDropdownOption(kUpdateOptionAuto), GeneralDropdownOption(kUpdateOptionManual)}),
      languageOptions(OptionList{GeneralDropdownOption(kLanguageOptionEnglish, true)}),
      themeOptions(
          OptionList{GeneralDropdownOption(kThemeOptionAuto, true), GeneralDropdownOption(kThemeOptionGaming),
                     GeneralDropdownOption(kThemeOptionVelmor), GeneralDropdownOption(kThemeOptionStandard)}),
      parts_(std::move(parts)),
      device_(std::move(device)) {
    // Comes first, since the default afterStartUp and the default log packer below both copy this
    // queue.
    parts_.mainQueue = platform::queueOrMain(parts_.mainQueue);
    // Parts left empty get a working default here, so the methods can call them without a check.
    // Without a start-up hook, a task simply takes its turn on the main queue.
    if (!parts_.afterStartUp) {
        parts_.afterStartUp = [queue = parts_.mainQueue](std::function<void()> task) {
            queue->post(std::move(task));
        };
    }
    if (!parts_.setBrightnessTapEnabled) {
        parts_.setBrightnessTapEnabled = [](bool) {};
    }
    // With nobody to ask, the process counts as trusted, and switching the brightness keys on then
    // also asks for the tap.
    if (!parts_.isProcessTrusted) {
        parts_.isProcessTrusted = [] { return true; };
    }
    if (!parts_.desktopFolder) {
        parts_.desktopFolder = [] { return platform::Paths::desktopFolder(); };
    }
    if (!parts_.logPacker) {
        LogPacker::Parts packing;
        packing.mainQueue = parts_.mainQueue;
        parts_.logPacker = std::make_shared<LogPacker>(std::move(packing));
    }
    if (parts_.appVersion.empty()) {
        // The update channel's reading of the main bundle, so that both show the same version.
        parts_.appVersion = sdk::mainBundleVersionText();
    }
}

void SettingsPageModel::connect() {
    connections_.push_back(
        updateOptions.observe([this](const OptionList& options) { updateModeChanged(options); }));
    connections_.push_back(
        languageOptions.observe([this](const OptionList& options) { languageChanged(options); }));
    // The theme is followed through the current option and not through the list, so setting
    // themeOptions alone changes no theme.
    connections_.push_back(currentThemeOption.observe(
        [this](const std::optional<GeneralDropdownOption>& option) { lookChanged(option); }));
}

platform::UserDefaults& SettingsPageModel::defaults() const {
    return parts_.defaults ? *parts_.defaults : platform::standardUserDefaults();
}

// Puts the stored choices into the lists and current options. Setting them goes through the same
// observers as a user's pick, so the stored update mode and theme also take effect here, and a
// title that fell back to the first option is written back as that option.
void SettingsPageModel::appear() {
    // Has to precede the set() calls below, as the handlers ignore changes while this is false.
    loaded_ = true;
    OptionList update = updateOptions.get();
    const auto updateChoice = markStored(update, storedUpdateOption(defaults()));
    currentUpdateOption.set(updateChoice);
    updateOptions.set(std::move(update));

    OptionList looks = themeOptions.get();
    // The constructor marks the automatic theme, so without this step a stored gaming theme would
    // leave two options marked.
    for (auto& option : looks) {
        option.setIsSelected(false);
    }
    const auto lookChoice = markStored(looks, storedThemeOption(defaults()));
    themeOptions.set(std::move(looks));
    // This is the set that applies the theme; the list already carries the new mark by then.
    currentThemeOption.set(lookChoice);

    OptionList languages = languageOptions.get();
    for (auto& option : languages) {
        option.setIsSelected(false);
    }
    const std::string storedLanguage =
        defaults().stringValue(kLanguageOptionKey).value_or(kLanguageOptionEnglish);
    const auto languageChoice = markStored(languages, storedLanguage);
    languageOptions.set(std::move(languages));
    currentLanguageOption.set(languageChoice);
}

void SettingsPageModel::tapBackground() {
    isUpdateDropdownVisible.set(false);
    isLanguageDropdownVisible.set(false);
    isThemeDropdownVisible.set(false);
}

// Handles a change of the update list by queueing the work for the marked option. A list without a
// mark, or one set before appear(), is ignored.
void SettingsPageModel::updateModeChanged(const OptionList& options) {
    const GeneralDropdownOption* marked = firstMarked(options);
    if (!marked || !loaded_) {
        return;
    }
    // A task on the main thread, as a pick's consequences follow the redraw.
    std::weak_ptr<SettingsPageModel> weak = weak_from_this();
    // The title is copied into the task because `marked` points into a list that may be gone when
    // the task runs. The weak pointer lets a task that outlives the model end without doing
    // anything.
    parts_.mainQueue->post([weak, title = marked->title()] {
        if (auto self = weak.lock()) {
            self->runUpdateMode(title);
        }
    });
}

// Stores the mode and brings the update channel in line with it. The choice is stored even without
// a channel, and a title that is neither of the two options changes nothing.
void SettingsPageModel::runUpdateMode(const std::string& title) {
    const std::shared_ptr<sdk::SoftwareUpdateInformation>& channel = parts_.softwareUpdateInformation;
    if (title == kUpdateOptionAuto) {
        defaults().setString(kUpdateOptionKey, kUpdateOptionAuto);
        if (!channel) {
            return;
        }
        channel->isAutoUpdateEnabled.set(true);
        // Picking the automatic mode again while a periodic check exists must not begin a second
        // one.
        if (!channel->periodicCheckTask.get()) {
            // After the start-up's work (and one more turn of the main queue): the check then starts
            // after the tasks queued while the window was built and after the plug-ins' loading, so
            // loading the transfer library on the check's thread does not hold the loader while the
            // plug-ins load on the UI thread. The channel outlives the page; the daily check starts once
            // this check has ended.
            std::weak_ptr<sdk::SoftwareUpdateInformation> weakChannel = channel;
            parts_.afterStartUp([weakChannel] {
                auto c = weakChannel.lock();
                // Asked again because time has passed since the task was handed over: the user may
                // have switched to manual, or a periodic check may have begun.
                if (!c || !c->isAutoUpdateEnabled.get() || c->periodicCheckTask.get()) {
                    return;
                }
                c->checkUpdateAsync([weakChannel] {
                    if (auto checked = weakChannel.lock()) {
                        checked->startPeriodicCheck(sdk::SoftwareUpdateInformation::kDailyInterval);
                    }
                });
            });
        }
    } else if (title == kUpdateOptionManual) {
        defaults().setString(kUpdateOptionKey, kUpdateOptionManual);
        if (channel) {
            channel->isAutoUpdateEnabled.set(false);
            channel->stopPeriodicCheck();
        }
    }
}

void SettingsPageModel::languageChanged(const OptionList& options) {
    if (const GeneralDropdownOption* marked = firstMarked(options); marked && loaded_) {
        defaults().setString(kLanguageOptionKey, marked->title());
    }
}

// Stores the picked theme and selects it. The three named themes map directly, with the gaming
// option giving qorTheme; without a theme provider the choice is stored all the same.
void SettingsPageModel::lookChanged(const std::optional<GeneralDropdownOption>& option) {
    if (!loaded_) {
        return;
    }
    const std::string title = option ? option->title() : std::string();
    sdk::ThemeEnvironment* theme = parts_.themeProvider;
    auto select = [theme](const sdk::ThemeKey& key) {
        if (theme) {
            theme->selectTheme(key);
        }
    };
    if (title == kThemeOptionStandard || title == kThemeOptionVelmor || title == kThemeOptionGaming) {
        defaults().setString(kThemeOptionKey, title);
        select(title == kThemeOptionStandard ? sdk::ThemeKey::standardTheme
               : title == kThemeOptionVelmor ? sdk::ThemeKey::velmorTheme
                                             : sdk::ThemeKey::qorTheme);
        return;
    }
    // Reached for the automatic option, for no option and for a title not named above, all of
    // which are stored as automatic. The monitor's name then decides, so a name beginning with
    // "KR" selects velmorTheme; without a device the current theme stays.
    defaults().setString(kThemeOptionKey, kThemeOptionAuto);
    if (device_) {
        select(themeForMonitorName(device_->deviceName()));
    }
}

// The desktop is asked first, so one that does not take the keys reports needsX11 even when
// something else holds them.
SettingsPageModel::BrightnessKeysState SettingsPageModel::brightnessKeysState() const {
    const auto desktop =
        parts_.desktopCapabilities ? parts_.desktopCapabilities() : platform::desktopCapabilities();
    if (!desktop.takesBrightnessKeys) {
        return BrightnessKeysState::needsX11;
    }
    if (parts_.brightnessKeysTakenElsewhere && parts_.brightnessKeysTakenElsewhere()) {
        return BrightnessKeysState::takenElsewhere;
    }
    return BrightnessKeysState::available;
}

// The preference records the user's wish, while the tap also needs a trusted process: switching on
// without trust stores the preference as enabled but passes false to the tap. userPreferences gets
// no default in the constructor, so it must be supplied.
void SettingsPageModel::toggleBrightnessKeys() {
    UserPreferences& preferences = *parts_.userPreferences;
    if (preferences.isMediaKeyBrightnessControlEnabled()) {
        preferences.setIsMediaKeyBrightnessControlEnabled(false);
        parts_.setBrightnessTapEnabled(false);
    } else {
        preferences.setIsMediaKeyBrightnessControlEnabled(true);
        parts_.setBrightnessTapEnabled(parts_.isProcessTrusted());
    }
}

void SettingsPageModel::packLogs() {
    if (packing_) {
        return;  // one archive at a time; the button is disabled meanwhile
    }
    // Set before pack() is called, so that a callback arriving during that call is not overwritten
    // afterwards.
    packing_ = true;
    std::weak_ptr<SettingsPageModel> weak = weak_from_this();
    // Copied out of parts_ so the result can still be shown when the model is gone by the time
    // packing ends.
    auto showAlert = parts_.showAlert;
    parts_.logPacker->pack(parts_.dataFolder, parts_.desktopFolder(), [weak, showAlert](bool succeeded) {
        if (auto self = weak.lock()) {
            // Cleared before packingFinished_ runs, so a handler that reads the state or starts
            // another archive finds the model idle.
            self->packing_ = false;
            if (self->packingFinished_) {
                self->packingFinished_();
            }
        }
        if (!showAlert) {
            return;
        }
        showAlert(succeeded
                      ? PackingAlert{"Log packing successful", "The log file is ready on your desktop", false}
                      : PackingAlert{"Log packing failed", "The log file is failed to pack", true});
    });
}

}  // namespace lumora::app
