/*
 * Drives the dropdown rows of the cards: fixed tables give each type its options, and a controller
 * keeps the selected option, the title and the bound setting in step. Values from the model flow
 * through follow() into the option list, while a user's choice flows from the list through
 * picked() to the monitor queue or, for rotation, to the host. Colour temperature also locks and
 * unlocks the three gains, with a counter that discards outdated gain reads. Rotation differs from
 * the rest: it can be polled, and the desktop's later answer can put the control back.
 */
#include "pages/dropdown_cards.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "lumora/contract/device_titles.h"
#include "lumora/monitor/vcp_retry.h"
#include "lumora/platform/application_notifications.h"
#include "model/device_groups.h"
#include "model/display_id.h"
#include "model/monitor_work_queue.h"
#include "model/orientation_polling.h"
#include "model/pellora_context.h"
#include "model/preset_catalogue.h"
#include "model/retry_limit.h"
#include "pages/slider_row_model.h"

namespace lumora::presets {

namespace {

// Matches the "User" row of the main stream and gaming tables. The Velmor table has no such row,
// which is why the gain locking below leaves that line out.
constexpr double kUserColorTemp = 11;

// Titles act as keys as well as labels in these tables: picks are checked against them by text, so
// a changed title must change wherever it is compared.
constexpr std::array<DropdownTableRow, 5> kGamma{
    {{"1.8", 20480}, {"2.0", 25600}, {"2.2", 30720}, {"2.4", 35840}, {"2.6", 40960}}};
constexpr std::array<DropdownTableRow, 2> kBacklight{{{"Normal Level", 0}, {"Deep Level", 1}}};
constexpr std::array<DropdownTableRow, 5> kInputRange{
    {{"Auto", 0}, {"Full", 1}, {"Limited 16-235", 2}, {"Limited 16-254", 3}, {"SDI Full", 4}}};
constexpr std::array<DropdownTableRow, 4> kUmbrex{
    {{"OFF", 0}, {"Level 1", 1}, {"Level 2", 2}, {"Level 3", 3}}};
// An angle's value is its quarter turns plus one, with 0 kept for Auto. showRotation() and
// rotate() compute with this rule instead of searching by title.
constexpr std::array<DropdownTableRow, 5> kRotation{
    {{"Auto", 0}, {"0", 1}, {"90", 2}, {"180", 3}, {"270", 4}}};
constexpr std::array<DropdownTableRow, 4> kMainStreamColorTemp{
    {{"Cool", 8}, {"Normal", 6}, {"Warm", 5}, {"User", 11}}};
constexpr std::array<DropdownTableRow, 8> kGamingColorTemp{{{"4000K", 3},
                                                            {"5000K", 4},
                                                            {"6500K", 5},
                                                            {"7500K", 6},
                                                            {"8200K", 7},
                                                            {"9300K", 8},
                                                            {"10000K", 9},
                                                            {"User", 11}}};
// The order matters: velmorOfferedOptions() offers the first four rows for many presets, so a row
// inserted among them changes that choice.
constexpr std::array<DropdownTableRow, 6> kVelmorColorTemp{
    {{"5000K", 4}, {"5500K", 14}, {"6500K", 5}, {"9300K", 8}, {"P3-Theater", 15}, {"M Model", 17}}};

// Drops the fraction and turns anything outside the 32-bit range, including negatives and NaN,
// into 0, since casting such a double would be undefined. So 11.9 gives 11 and -3 gives 0.
std::uint32_t whole(double value) {
    return value > 0 && value < 4294967296.0 ? static_cast<std::uint32_t>(value) : 0;
}

// The setting, its title record, its setter and its log text.
struct Member {
    sdk::Published<SettingValue>* setting;
    sdk::Published<TitleSetting>* title;
    VCPSetMethod setter;
    const char* logText;
};

// The pointers lead into the given settings object and are valid as long as it is. Rotation has a
// null setter because it is carried out by the host, not by a monitor command.
Member memberOf(DropdownType type, TavoUIModeControlSettings& s) {
    switch (type) {
        case DropdownType::colorTemp:
            return {&s.colorTemp, &s.colorTempTitle, &sdk::VCPAPI::SetColorPreset,
                    "[Pellora]Set Color Preset "};
        case DropdownType::gamma:
            return {&s.gamma, &s.gammaTitle, &sdk::VCPAPI::SetGamma, "[Pellora]Set Gamma "};
        case DropdownType::backlight:
            return {&s.backlight, &s.backlightTitle, &sdk::VCPAPI::SetBacklight, "[Pellora]Set Backlight "};
        case DropdownType::inputRange:
            return {&s.inputRange, &s.inputRangeTitle, &sdk::VCPAPI::SetVelmorInputRange,
                    "[Pellora]Set Input Range "};
        case DropdownType::umbrex:
            return {&s.umbrex, &s.umbrexTitle, &sdk::VCPAPI::SetUmbrex, "[Pellora]Set Umbrex "};
        case DropdownType::autoRotation:
            break;
    }
    return {&s.inputAutoRotation, &s.inputAutoRotationTitle, nullptr, ""};
}

// The result keeps the stored order, not the order of the titles, and a title missing from the
// stored list is skipped.
std::vector<DropdownNewOption> withTitles(const std::vector<DropdownNewOption>& stored,
                                          std::initializer_list<std::string_view> titles) {
    std::vector<DropdownNewOption> offered;
    for (const auto& option : stored) {
        if (std::find(titles.begin(), titles.end(), option.title()) != titles.end()) {
            offered.push_back(option);
        }
    }
    return offered;
}

// A gain that was not read must stay locked, so the flag is kept apart from a current value that
// may truly be 0.
struct GainRead {
    bool wasRead = false;
    double current = 0;
    double maximum = 0;
};

}  // namespace

// Lines without a colour temperature table of their own fall back to the main stream one.
ColorTempMember colorTempMember(sdk::ProductLine line) {
    switch (line) {
        case sdk::ProductLine::Gaming:
            return ColorTempMember::gaming;
        case sdk::ProductLine::Velmor:
            return ColorTempMember::velmor;
        case sdk::ProductLine::MainStream:
        case sdk::ProductLine::Portable:
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::LightBar:
            break;
    }
    return ColorTempMember::mainStream;
}

// The line matters for colour temperature alone. The returned span views a constant table, so
// callers may keep it.
std::span<const DropdownTableRow> dropdownTable(DropdownType type, sdk::ProductLine line) {
    switch (type) {
        case DropdownType::colorTemp:
            switch (colorTempMember(line)) {
                case ColorTempMember::gaming:
                    return kGamingColorTemp;
                case ColorTempMember::velmor:
                    return kVelmorColorTemp;
                case ColorTempMember::mainStream:
                    break;
            }
            return kMainStreamColorTemp;
        case DropdownType::gamma:
            return kGamma;
        case DropdownType::backlight:
            return kBacklight;
        case DropdownType::inputRange:
            return kInputRange;
        case DropdownType::umbrex:
            return kUmbrex;
        case DropdownType::autoRotation:
            break;
    }
    return kRotation;
}

// Each call gives the options new random identifiers, so two lists from one table match by title
// or value, not by identifier. Numbering starts at 1 and nothing is selected.
std::vector<DropdownNewOption> makeOptions(std::span<const DropdownTableRow> table) {
    std::vector<DropdownNewOption> options;
    for (std::size_t i = 0; i < table.size(); ++i) {
        options.emplace_back(sdk::Uuid::random(), std::string(table[i].title), false,
                             static_cast<std::int64_t>(i + 1), table[i].vcpValue);
    }
    return options;
}

// Compares whole numbers, so a model value of 5.0 selects the row with 5. A value without a row
// leaves the selection and the current title as they were; lastTitle is set to the current title
// either way.
void followValue(std::vector<DropdownNewOption>& options, TitleSetting& title, double v) {
    const auto found = std::find_if(options.begin(), options.end(), [v](const DropdownNewOption& o) {
        return whole(o.vcpValue()) == whole(v);
    });
    if (found != options.end()) {
        for (auto& option : options) {
            // Compares addresses, so exactly one option ends up selected even if two rows shared a
            // value.
            option.setIsSelected(&option == &*found);
        }
        title.curTitle = found->title();
    }
    title.lastTitle = title.curTitle;
}

// Narrows the Velmor list to what the picture mode allows. The preset is taken from above the low
// byte, so sub-mode bits do not affect the choice, and selection marks are copied along with the
// options.
std::vector<DropdownNewOption> velmorOfferedOptions(const std::vector<DropdownNewOption>& stored,
                                                    std::uint32_t presetModeValue,
                                                    std::string_view displayName, bool mModelP3Visible) {
    const auto firstFour = [&stored] {
        // The smaller of four and the list's size keeps the end iterator inside a shorter list.
        return std::vector<DropdownNewOption>(stored.begin(),
                                              stored.begin() + std::min<std::size_t>(4, stored.size()));
    };
    const auto preset = presetFromRaw<VelmorPreset>(presetModeValue >> 8);
    // With a preset value that is not recognised, the whole list is offered instead of an empty
    // one.
    if (!preset) {
        return stored;
    }
    switch (*preset) {
        case VelmorPreset::standard:
        case VelmorPreset::bt2020:
        case VelmorPreset::rec709:
        case VelmorPreset::userMode1:
        case VelmorPreset::userMode2:
        case VelmorPreset::userMode3:
            return firstFour();
        case VelmorPreset::dicom:
        case VelmorPreset::dicom0:
        case VelmorPreset::dicom100:
        case VelmorPreset::dicom300:
        case VelmorPreset::dicom500:
        case VelmorPreset::dicom50:
        case VelmorPreset::dicomAuto:
            // For the DICOM presets a display name ending in V leaves two temperatures; an empty
            // name counts as not ending so, and must be tested before back() is called.
            if (!displayName.empty() && displayName.back() == 'V') {
                return withTitles(stored, {"6500K", "9300K"});
            }
            return firstFour();
        case VelmorPreset::dciP3:
        case VelmorPreset::displayP3:
        case VelmorPreset::mModelP3:
            // "M Model" is offered only while that preset's own row is visible.
            return mModelP3Visible ? withTitles(stored, {"6500K", "P3-Theater", "M Model"})
                                   : withTitles(stored, {"6500K", "P3-Theater"});
        default:
            break;
    }
    return stored;
}

// Carries the selection from the narrowed list back to the full one by title. Options that were
// not offered are deselected: if "P3-Theater" is selected among the offered ones, a stored "5000K"
// loses its mark, so picked() cannot find an old choice first.
void velmorWriteBack(std::vector<DropdownNewOption>& stored, const std::vector<DropdownNewOption>& offered) {
    for (auto& option : stored) {
        const auto match = std::find_if(offered.begin(), offered.end(), [&](const DropdownNewOption& o) {
            return o.title() == option.title();
        });
        option.setIsSelected(match != offered.end() && match->isSelected());
    }
}

// setting_ and title_ are references into settings, which must therefore outlive the controller,
// as must the queue, the manager and the clock.
DropdownCardController::DropdownCardController(DropdownType type, sdk::ProductLine line,
                                               TavoUIModeControlSettings& settings,
                                               sdk::LumoraDevicePtr device, MonitorWorkQueue& work,
                                               DisplayDeviceManager& manager, sdk::MainAppServicePtr host,
                                               sdk::LoggerPtr logger, OrientationPollingService* poller,
                                               platform::Clock& clock)
    : options(makeOptions(dropdownTable(type, line))),
      type_(type),
      line_(line),
      settings_(settings),
      setting_(*memberOf(type, settings).setting),
      title_(*memberOf(type, settings).title),
      device_(std::move(device)),
      work_(work),
      manager_(manager),
      host_(std::move(host)),
      logger_(std::move(logger)),
      poller_(poller),
      clock_(clock) {
    if (type_ == DropdownType::autoRotation) {
        followRotationOutcomes();
    }
    // Rotation follows the model only when it comes on screen.
    if (type_ != DropdownType::autoRotation) {
        // Only a change of the value counts: the record also changes when the mode's row enables it,
        // and the gains must then keep what that row gave them.
        followedValue_ = setting_.get().curValue;
        valueConnection_ = setting_.observe([this](const SettingValue& value) {
            if (value.curValue == followedValue_) {
                return;
            }
            followedValue_ = value.curValue;
            follow(value.curValue);
            // A change made by the model unlocks the gains without reading them; reading them
            // belongs to the user's own pick in writeSetting().
            if (type_ == DropdownType::colorTemp && colorTempMember(line_) != ColorTempMember::velmor) {
                setGainsEnabled(value.curValue == kUserColorTemp && hasMonitor());
            }
        });
    }
}

// The notification handler captures this controller, so it has to be removed before the members
// go. There is none for the other types or when rotation had no display or host.
DropdownCardController::~DropdownCardController() {
    if (outcomeObserver_) {
        platform::applicationNotificationCenter().removeObserver(*outcomeObserver_);
    }
}

// Shows up front why rotation is unavailable, then listens for the answers to rotation requests.
// The listener is registered in either case.
void DropdownCardController::followRotationOutcomes() {
    const auto displayID = displayIdOf(device_.get());
    if (!displayID || !host_) {
        return;  // nothing would be turned
    }
    if (const auto why = host_->whyNoDisplayRotation(*displayID)) {
        whyNoRotation_ = *why;
        note.set("Rotation is not available here: " +
                 namingMonitor(*why, std::to_string(*displayID), monitorTitle()) + ".");
    }
    // The display number is kept both as a number, for asking the host, and as text, because the
    // notification carries strings.
    outcomeObserver_ = platform::applicationNotificationCenter().addObserver(
        platform::kDisplayRotationOutcomeNotification,
        [this, id = *displayID, display = std::to_string(*displayID)](const std::string&,
                                                                   const platform::NotificationUserInfo& info) {
            // A missing key reads as empty text, so a notification without a display number
            // matches no monitor and is dropped below.
            const auto value = [&info](const char* key) {
                const auto found = info.find(key);
                return found == info.end() ? std::string() : found->second;
            };
            if (value(platform::kDisplayIdKey) != display) {
                return;
            }
            const std::string outcome = value(platform::kRotationOutcomeKey);
            // The monitor as its row names it: the display number is the program's own.
            const std::string monitor = monitorTitle();
            const std::string reason = namingMonitor(value(platform::kRotationReasonKey), display, monitor);
            const std::string what = "The rotation of " + monitor + " to " + value(platform::kDegreesKey) + " degrees";
            if (outcome == "refused") {
                note.set(what + " was not made: " + reason + ".");
            } else if (outcome == "reverted") {
                note.set(what + " was undone: " + reason + ".");
            } else {
                // Any outcome other than the two failures clears the note, including one left by
                // an earlier attempt.
                note.set("");
            }
            const bool undone = outcome == "refused" || outcome == "reverted";
            // The flag is taken and cleared whatever the outcome, so an old Auto choice is
            // restored at most once and not by a later answer.
            const bool autoBefore = std::exchange(autoBeforePick_, false);
            if (undone && autoBefore) {
                // The user's last choice was Auto: the control shows it again and follows the monitor.
                modify(setting_, [](SettingValue& v) { v.curValue = 0; });
                follow(0);
                if (poller_) poller_->start(device_, host_, logger_, kRotationInterval);
            } else if (undone && whole(setting_.get().curValue) != 0) {
                // The control shows what the desktop kept, not the rotation it did not: as read with the
                // desktop's answer, and asked of the host only where the answer could not say.
                const std::string inForce = value(platform::kRotationInForceKey);
                // Digits alone and at most three of them keep std::stoi from throwing. "270"
                // passes, while an empty text or "-90" goes to the host instead; "999" passes but
                // showRotation() ignores it.
                if (!inForce.empty() && inForce.find_first_not_of("0123456789") == std::string::npos &&
                    inForce.size() <= 3) {
                    showRotation(std::stoi(inForce));
                } else if (host_) {
                    showRotation(host_->getDisplayRotation(id));
                }
            }
        });
}

// Most dropdowns bind straight to the stored options. The Velmor colour temperature gets a
// computed view: reading narrows the list, writing merges the selection back, so the full list
// survives a preset that hides some rows.
sdk::Binding<std::vector<DropdownNewOption>> DropdownCardController::offeredOptions() {
    if (type_ != DropdownType::colorTemp || colorTempMember(line_) != ColorTempMember::velmor) {
        return options;
    }
    return sdk::Binding<std::vector<DropdownNewOption>>(
        [this] {
            const auto& rows = settings_.context().presetRows();
            return velmorOfferedOptions(options.get(), whole(settings_.presetMode.get().curValue),
                                        device_ ? device_->displayName() : std::string{},
                                        rows.row(VelmorPreset::mModelP3)->isVisible);
        },
        [this](std::vector<DropdownNewOption> offered) {
            auto stored = options.get();
            velmorWriteBack(stored, offered);
            options.set(std::move(stored));
        },
        [this](std::function<void()> onChange) {
            // The offered list changes with the stored options and with the picture mode.
            auto both = std::make_shared<std::vector<sdk::Connection>>();
            both->push_back(options.observe([onChange](const auto&) { onChange(); }));
            both->push_back(settings_.presetMode.observe([onChange](const auto&) { onChange(); }));
            return sdk::Connection([both] { both->clear(); });
        });
}

// Empty without a device. The group's devices are passed along for the title; a device without a
// group is titled with an empty list.
std::string DropdownCardController::monitorTitle() const {
    if (!device_) return {};
    const auto group = manager_.getDeviceGroup(device_->deviceName());
    return sdk::deviceTitle(*device_, group ? group->devices() : std::vector<sdk::LumoraDevicePtr>{});
}

// Replaces the program's display number with the monitor's title. With display 71 titled "Desk",
// "display 71 and display 712" becomes "Desk and display 712". The search continues after each
// match in the source text, so a title that itself contains the phrase is not replaced again.
std::string DropdownCardController::namingMonitor(const std::string& reason, const std::string& display,
                                                  const std::string& monitor) {
    const std::string number = "display " + display;
    std::string named;
    std::size_t from = 0;
    for (auto at = reason.find(number); at != std::string::npos; at = reason.find(number, from)) {
        const auto end = at + number.size();
        // "display 71", not the start of "display 712".
        const bool whole = end == reason.size() || !std::isdigit(static_cast<unsigned char>(reason[end]));
        // Copies the text since the last match, and includes the match itself when it is only the
        // start of a longer number.
        named.append(reason, from, (whole ? at : end) - from);
        if (whole) named += monitor;
        from = end;
    }
    return named + reason.substr(from);
}

// Turns an angle into its option value: 270 gives 270 / 90 + 1 = 4. An angle that is no quarter
// turn, or one like 450 whose value 6 is not in the table, changes nothing.
void DropdownCardController::showRotation(int degrees) {
    const auto table = dropdownTable(DropdownType::autoRotation, line_);
    const double shown = static_cast<double>(degrees / 90 + 1);
    // Negative angles are refused first, since -90 would otherwise compute to 0 and show as Auto.
    if (degrees < 0 || degrees % 90 != 0 ||
        std::none_of(table.begin(), table.end(), [&](const auto& row) { return row.vcpValue == shown; })) {
        return;
    }
    modify(setting_, [&](SettingValue& v) { v.curValue = shown; });
    follow(shown);
}

// Updates what the control shows and sends nothing to the monitor. It works on copies, so
// observers see the finished title and list and no half-changed selection.
void DropdownCardController::follow(double value) {
    auto copy = options.get();
    TitleSetting title = title_.get();
    followValue(copy, title, value);
    title_.set(title);
    options.set(std::move(copy));
}

// Changes the enabled mark and leaves the gains' values alone.
void DropdownCardController::setGainsEnabled(bool enabled) {
    ++gainChoice_;  // a gain read still under way no longer speaks for the choice
    for (auto* gain : {&settings_.gainR, &settings_.gainG, &settings_.gainB}) {
        modify(*gain, [enabled](SettingValue& v) { v.isEnable = enabled; });
    }
}

// Brings the control in line with the model when it comes on screen. For rotation this is the
// point where polling starts or stops, as it runs for Auto alone; the other types may have
// followed changes already, and repeating that is harmless.
void DropdownCardController::appear() {
    const double value = setting_.get().curValue;
    if (type_ == DropdownType::autoRotation && poller_) {
        if (whole(value) == 0) {
            poller_->start(device_, host_, logger_, kRotationInterval);
        } else {
            poller_->stop();
        }
    }
    if (type_ == DropdownType::colorTemp && colorTempMember(line_) != ColorTempMember::velmor) {
        setGainsEnabled(whole(value) == whole(kUserColorTemp) && hasMonitor());
    }
    follow(value);
}

// Expects the new choice to be marked in options already, so the binding must be written before
// this is called. With nothing marked it does nothing.
void DropdownCardController::picked() {
    const auto all = options.get();
    const auto chosen = std::find_if(all.begin(), all.end(), [](const auto& o) { return o.isSelected(); });
    if (chosen == all.end()) {
        return;
    }
    if (type_ == DropdownType::autoRotation) {
        rotate(*chosen);
    } else {
        writeSetting(*chosen);
    }
}

void DropdownCardController::writeSetting(const DropdownNewOption& option) {
    const auto table = dropdownTable(type_, line_);
    // An option whose title is not in this type's table is dropped before anything is sent or any
    // gain is locked.
    if (std::none_of(table.begin(), table.end(),
                     [&](const auto& row) { return row.title == option.title(); })) {
        return;
    }
    const Member member = memberOf(type_, settings_);
    if (device_) {
        const auto setter = vcpSetter(clock_, member.setter);
        // The job holds the device itself, so it stays alive until the write has run. The manager
        // is held by a plain pointer and must outlive the queued work.
        work_.runWrite(alive_,
                       [device = device_, manager = &manager_, setter, value = whole(option.vcpValue()),
                        logger = logger_, message = member.logText + option.title()] {
                           manager->setColorSyncVCPFunction(*device, setter, value, logger.get(), message);
                       });
    }
    if (type_ != DropdownType::colorTemp || colorTempMember(line_) == ColorTempMember::velmor) {
        return;
    }
    // "User" makes adjustable only the gains whose values the monitor gave.
    setGainsEnabled(false);
    if (whole(option.vcpValue()) == whole(kUserColorTemp)) {
        readGains();
    }
}

// Reads the three gains on the queue and unlocks those that answered. It relies on writeSetting()
// having locked them all first.
void DropdownCardController::readGains() {
    // Without a monitor there are no gains to read, so none becomes adjustable.
    if (!hasMonitor()) {
        return;
    }
    using Reads = std::array<GainRead, 3>;
    // Remembers which choice the read belongs to; the result is used only if the counter still has
    // this value.
    const std::uint64_t choice = gainChoice_;
    work_.run<Reads>(
        alive_,
        [handle = device_->handle(), logger = logger_, clock = &clock_] {
            sdk::VCPAPI api(*clock);
            using Getter = bool (sdk::VCPAPI::*)(const sdk::MonitorHandle&, std::uint32_t&, std::uint32_t&);
            // The red, green, blue order must match the gains array in the result callback, as the
            // two are paired by index.
            const std::array<std::pair<Getter, const char*>, 3> getters{
                {{&sdk::VCPAPI::GetRed, "[Pellora]get gainR"},
                 {&sdk::VCPAPI::GetGreen, "[Pellora]get gainG"},
                 {&sdk::VCPAPI::GetBlue, "[Pellora]get gainB"}}};
            Reads reads;
            for (std::size_t i = 0; i < getters.size(); ++i) {
                GainRead& read = reads[i];
                const Getter getter = getters[i].first;
                sdk::GetVCPValue(
                    handle, kRetryLimit,
                    [&api, getter](const sdk::MonitorHandle& h, std::uint32_t& c, std::uint32_t& m) {
                        return (api.*getter)(h, c, m);
                    },
                    [&read](double c) {
                        read.wasRead = true;
                        read.current = c;
                    },
                    [&read](double m) { read.maximum = m; }, logger.get(), getters[i].second);
            }
            return reads;
        },
        [this, choice](Reads reads) {
            // Another colour temperature was chosen, or followed, while the gains were read: it locks them.
            if (choice != gainChoice_) {
                return;
            }
            sdk::Published<SettingValue>* gains[] = {&settings_.gainR, &settings_.gainG, &settings_.gainB};
            for (std::size_t i = 0; i < reads.size(); ++i) {
                // A gain without an answer keeps its old value and its lock, while the others
                // still become adjustable.
                if (!reads[i].wasRead) {
                    continue;
                }
                modify(*gains[i], [&](SettingValue& v) {
                    v.curValue = reads[i].current;
                    v.maxValue = reads[i].maximum;
                    v.isEnable = true;
                });
            }
        });
}

// Ends the polling when the row leaves the screen; appear() starts it again if Auto is still
// chosen.
void DropdownCardController::disappear() {
    if (type_ == DropdownType::autoRotation && poller_) {
        poller_->stop();
    }
}

// Carries out a rotation pick. Auto starts polling and asks the host for nothing; an angle stops
// polling and is requested from the host, whose outcome is handled in followRotationOutcomes().
void DropdownCardController::rotate(const DropdownNewOption& option) {
    const auto table = dropdownTable(DropdownType::autoRotation, line_);
    if (std::none_of(table.begin(), table.end(),
                     [&](const auto& row) { return row.title == option.title(); })) {
        return;
    }
    // An angle picked while Auto was chosen, which the desktop may refuse or undo: Auto is then shown again.
    autoBeforePick_ = option.title() != "Auto" && whole(setting_.get().curValue) == 0;
    // Must follow the line above, which needs the old value to tell whether Auto was chosen
    // before.
    modify(setting_, [&](SettingValue& v) { v.curValue = option.vcpValue(); });
    if (option.title() == "Auto") {
        if (poller_) {
            poller_->start(device_, host_, logger_, kRotationInterval);
        }
        return;
    }
    if (poller_) {
        poller_->stop();
    }
    // Undoes the table's rule: "90" has value 2 and gives (2 - 1) * 90 = 90. Auto would give -90,
    // but it has returned already.
    const int degrees = (static_cast<int>(whole(option.vcpValue())) - 1) * 90;
    const auto displayID = displayIdOf(device_.get());
    // Without a display or a host the choice stays shown and no rotation is requested.
    if (displayID && host_) {
        // The user's own pick: the desktop keeps it as its own settings keep theirs.
        host_->setChosenDisplayRotation(*displayID, degrees);
    }
}

}  // namespace lumora::presets
