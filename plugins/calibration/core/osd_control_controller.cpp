/*
 * Turns key presses, pad holds and dial turns into monitor commands, and reads, shows and saves
 * the functions of two shortcut keys. State is kept on the main queue; exchanges are posted to the
 * monitor queue, and results that matter come back with the monitor they were made for, so those
 * of a monitor left meanwhile are dropped. Saving needs a finished load, because it uses both the
 * offered list and the assignment read. Repeats start from main-queue timers and share two atomics
 * with the queued steps: one allows a single waiting repeat, the other voids it after a release.
 */
#include "osd_control_controller.h"

#include <algorithm>

#include "capability_list.h"
#include "log_text.h"

namespace lumora::calibration {
namespace {

using Op = sdk::VCPAPI::OSDOperate;
using std::chrono::milliseconds;

constexpr milliseconds kPadRepeatDelay{400};
constexpr milliseconds kFastInterval{10};
constexpr milliseconds kDialSlowDelay{100};
constexpr milliseconds kDialSlowInterval{100};
constexpr milliseconds kDialFastDelay{400};

constexpr const char* kAssignmentNotRead = "The shortcut assignment could not be read from the monitor.";
constexpr const char* kAssignmentNotSaved = "The shortcut assignment could not be saved to the monitor.";

// One set bit of the buttons' mask per key; the rest have no entry.
std::optional<ShortcutFuntions> buttonKey(int value) {
    switch (value) {
        case 1:
            return ShortcutFuntions::zelvo;
        case 2:
            return ShortcutFuntions::input;
        case 4:
            return ShortcutFuntions::shortcut2;
        case 8:
            return ShortcutFuntions::shortcut1;
        case 16:
            return ShortcutFuntions::exit;
        default:
            return std::nullopt;
    }
}

// Matches exact values: up and right together, 2 + 4 = 6, give no operation rather than one of the
// two.
std::optional<Op> padOperation(int value) {
    switch (value) {
        case 1:
            return Op::Enter;
        case 2:
            return Op::Up;
        case 4:
            return Op::Right;
        case 8:
            return Op::Down;
        case 16:
            return Op::Left;
        default:
            return std::nullopt;
    }
}

}  // namespace

OSDControlController::OSDControlController(sdk::BundlePtr bundle, sdk::LoggerPtr logger,
                                           std::weak_ptr<sdk::IMainAppService> host,
                                           std::shared_ptr<HIDManager> hidManager,
                                           std::shared_ptr<VCPManager> vcpManager,
                                           const ChromasetServices& services)
    : MonitorPageController(std::move(bundle), std::move(logger), std::move(host), std::move(hidManager),
                            std::move(vcpManager), services),
      dPadDebounceTask_(services.mainQueue),
      dPadTimer_(services.mainQueue),
      dialDebounceTask_(services.mainQueue),
      dialTimer_(services.mainQueue),
      repeatDialValueTask_(services.mainQueue) {}

std::string dropdownIconName(ThemeManager theme, Shortcuts shortcut) {
    return "STD_kavo_qnc_icon_osd_control_" + std::string(shortcutIconWord(shortcut)) +
           (theme == ThemeManager::Standard ? "_m" : "_n");
}

void OSDControlController::setDevice(sdk::LumoraDevicePtr device) {
    // Compared before the move below replaces device_. A new handle to the same monitor is taken
    // over too, but keeps the assignment and any pending save.
    const bool other = !isSameMonitor(device, device_);
    device_ = std::move(device);
    if (other) {
        // Nothing is saved over the new monitor's assignment before it was read.
        shortcuts_.reset();
        // A write still queued for the old monitor is ignored when it reports back, so the pending
        // value and the saving flag have to be cleared here.
        pendingShortcuts_.reset();
        isSavingShortcuts.set(false);
        shortcutProblem.set(std::nullopt);
        isInitCompleted.set(false);
    }
}

void OSDControlController::loadCapabilities(ThemeManager theme) {
    const std::string dataFolder = beginMonitorRead(theme);
    // Weak, so a waiting read does not keep the controller alive. The step gets its own copies of
    // the manager, queue and monitor and leaves the controller's members to the main queue.
    std::weak_ptr<OSDControlController> weak = weak_from_this();
    services_.monitorQueue->post([weak, vcp = vcpManager_, main = services_.mainQueue, dataFolder,
                                  monitor = device_] {
        // The three exchanges share one queued step, so no key command or save posted to this
        // queue runs between them.
        std::string capabilities = vcp->capabilities(monitor, dataFolder);
        const auto shortcuts = vcp->getShortcuts(monitor);
        const bool tookControl = vcp->takeControl(monitor);
        main->post([weak, monitor, capabilities = std::move(capabilities), shortcuts, tookControl]() mutable {
            if (const auto self = weak.lock()) {
                self->completeInit(monitor, std::move(capabilities), shortcuts, tookControl);
            }
        });
    });
}

void OSDControlController::completeInit(const sdk::LumoraDevicePtr& monitor, std::string capabilities,
                                        std::optional<std::uint32_t> shortcuts, bool tookControl) {
    // Read for a monitor the user has left: the page of the one chosen since has its own read queued.
    if (!isSameMonitor(monitor, device_)) {
        // This load showed the overlay in beginMonitorRead, so its dropped result still has to end
        // it.
        endMonitorRead();
        return;
    }
    deviceCapabilities_ = std::move(capabilities);
    // The order matters: the selection is an index into the parsed options, the clamp corrects
    // that index, and the dropdown rows are marked from the corrected one.
    parseShortcutOptions();
    shortcuts_ = shortcuts;
    applyShortcutSelection();
    // Both keys point into the offered list, also with fewer offers than the defaults assume.
    if (const int count = static_cast<int>(shortcutOptions.get().size()); count > 0) {
        // With a single offer the second key's default of 1 becomes 0. An empty list is left out
        // because clamp requires an upper bound that is not below the lower one.
        selectedItem1.set(std::clamp(selectedItem1.get(), 0, count - 1));
        selectedItem2.set(std::clamp(selectedItem2.get(), 0, count - 1));
    }
    buildShortcutDropdownOptions();
    // With no functions offered there is nothing to assign, so a missing assignment counts as a
    // problem only beside a non-empty list.
    const bool unread = !shortcuts_ && !shortcutOptions.get().empty();
    shortcutProblem.set(unread ? std::optional<std::string>(kAssignmentNotRead) : std::nullopt);
    // Set even when the assignment is unknown: it says that the read has ended, while the empty
    // shortcuts_ is what keeps saveShortcuts from writing.
    isInitCompleted.set(true);
    if (unread && logger_) {
        logger_->logInformation(std::string(kLogPrefix) +
                                " The shortcut assignment could not be read; the shortcut settings stay "
                                "disabled until the next load");
    }
    // A failed takeover is only logged; the accessory is switched to on-screen-display control all
    // the same.
    if (!tookControl && logger_) {
        logger_->logInformation(std::string(kLogPrefix) + " Failed to take control from the MCU");
    }
    hidManager_->configureInterface(DeviceMode::osd_control);
    endMonitorRead();
}

// Keeps the order of the capability string and skips pieces that are no number or no known
// function. The position in this list is what selectedItem1 and selectedItem2 store.
void OSDControlController::parseShortcutOptions() {
    std::vector<Shortcuts> options;
    for (const auto& piece : capabilityList(deviceCapabilities_, "FB")) {
        const auto code = hexNumber(piece);
        // The sign is tested before the cast, which would turn -1 into 4294967295.
        if (code && *code >= 0) {
            if (const auto shortcut = shortcutFromCode(static_cast<std::uint32_t>(*code))) {
                options.push_back(*shortcut);
            }
        }
    }
    shortcutOptions.set(std::move(options));
}

// An unknown assignment, or a code without a function in either half, leaves both selections as
// they are. A known function that is not offered leaves only its own key's selection unchanged.
void OSDControlController::applyShortcutSelection() {
    if (!shortcuts_) {
        return;
    }
    // The first key sits in the low byte and the second above it: 0x0302 gives 2 for the first and
    // 3 for the second. The shifted part is not masked, so higher bits would stay in the second
    // code.
    const auto first = shortcutFromCode(*shortcuts_ & 0xFF);
    const auto second = shortcutFromCode(*shortcuts_ >> 8);
    if (!first || !second) {
        return;
    }
    const auto& options = shortcutOptions.get();
    const auto indexOf = [&options](Shortcuts shortcut) -> std::optional<int> {
        const auto found = std::find(options.begin(), options.end(), shortcut);
        return found == options.end() ? std::nullopt
                                      : std::optional<int>(static_cast<int>(found - options.begin()));
    };
    if (const auto index = indexOf(*first)) {
        selectedItem1.set(*index);
    }
    if (const auto index = indexOf(*second)) {
        selectedItem2.set(*index);
    }
}

void OSDControlController::buildShortcutDropdownOptions() {
    std::vector<OSDDropdownOption> first;
    std::vector<OSDDropdownOption> second;
    const auto& options = shortcutOptions.get();
    // Without an assignment read no row is chosen: the default indexes are no function of the monitor.
    const bool known = shortcuts_.has_value();
    // Both dropdowns list the same functions in the same order, so a row's index equals the value
    // its selected item stores; only the chosen mark differs. Rows get new random ids at each
    // build, so an id does not identify a function across builds.
    for (std::size_t i = 0; i < options.size(); ++i) {
        const sdk::ImageRef icon{iconName(options[i]), bundle_};
        const std::string title(shortcutTitle(options[i]));
        const int index = static_cast<int>(i);
        first.emplace_back(sdk::Uuid::random(), title, icon, known && index == selectedItem1.get(),
                           std::any{});
        second.emplace_back(sdk::Uuid::random(), title, icon, known && index == selectedItem2.get(),
                            std::any{});
    }
    shortcutDropdwonOptions1.set(std::move(first));
    shortcutDropdwonOptions2.set(std::move(second));
}

void OSDControlController::saveShortcuts() {
    const auto& options = shortcutOptions.get();
    const int first = selectedItem1.get();
    const int second = selectedItem2.get();
    const int count = static_cast<int>(options.size());
    // An empty list gives a count of 0 and fails here for every index, which keeps the two lookups
    // below inside the list.
    if (first < 0 || first >= count || second < 0 || second >= count) {
        return;
    }
    // Unknown assignment (the read failed): a write would replace the other key's real function.
    if (!shortcuts_) {
        if (logger_) {
            logger_->logInformation(std::string(kLogPrefix) +
                                    " The shortcut assignment could not be read, so the choice is not saved");
        }
        return;
    }
    // The shift binds tighter than the bitwise or, so only the second code moves up: codes 2 and 3
    // give 0x0302. This is the layout applyShortcutSelection takes apart. The results are used
    // directly, so each offered function must have a code.
    const std::uint32_t value = *codeFromShortcut(options[static_cast<std::size_t>(first)]) |
                                *codeFromShortcut(options[static_cast<std::size_t>(second)]) << 8;
    // Compared with what the monitor holds once the writes already queued have run, so that a choice
    // taken back before its write ran is written back too.
    if (value == pendingShortcuts_.value_or(*shortcuts_)) {
        return;
    }
    pendingShortcuts_ = value;
    isSavingShortcuts.set(true);
    std::weak_ptr<OSDControlController> weak = weak_from_this();
    services_.monitorQueue->post(
        [weak, vcp = vcpManager_, main = services_.mainQueue, value, monitor = device_] {
            const bool written = vcp->setShortcuts(monitor, value);
            main->post([weak, monitor, value, written] {
                if (const auto self = weak.lock()) {
                    self->shortcutsWritten(monitor, value, written);
                }
            });
        });
}

void OSDControlController::shortcutsWritten(const sdk::LumoraDevicePtr& monitor, std::uint32_t value,
                                            bool written) {
    // The write went to a monitor the user has left; what this controller holds is the new one's.
    if (!isSameMonitor(monitor, device_)) {
        return;
    }
    if (written) {
        // Taken over even when a later choice is queued, since the monitor holds this value until
        // that write succeeds. It is also what a failed later write falls back to.
        shortcuts_ = value;
    } else if (logger_) {
        logger_->logInformation(std::string(kLogPrefix) +
                                " Saving the shortcut assignment failed; the monitor " +
                                "keeps its previous one");
    }
    // With 0x0402 and then 0x0502 queued, the first result finds 0x0502 pending and leaves the
    // saving flag, the message and the selection for the second to settle.
    if (pendingShortcuts_ != value) {
        return;  // a later choice is on its way
    }
    pendingShortcuts_.reset();
    isSavingShortcuts.set(false);
    shortcutProblem.set(written ? std::nullopt : std::optional<std::string>(kAssignmentNotSaved));
    if (!written) {
        // The page shows what the monitor holds, not the choice it refused.
        applyShortcutSelection();
        buildShortcutDropdownOptions();
    }
}

void OSDControlController::sendOSDOperation(Op operation) {
    services_.monitorQueue->post(
        [vcp = vcpManager_, operation, monitor = device_] { vcp->sendOSDOperation(monitor, operation); });
}

void OSDControlController::sendRepeat(Op operation) {
    // The exchange claims the single waiting place, and a tick that finds it taken is dropped.
    // Were an exchange to last longer than the 10 ms between ticks, steps would otherwise pile up.
    if (repeatWaiting_->exchange(true)) {
        return;
    }
    // Noted at queueing time. If a release raises the count from 7 to 8 before the step runs, the
    // step sends nothing.
    const std::uint64_t generation = inputGeneration_->load();
    services_.monitorQueue->post([vcp = vcpManager_, waiting = repeatWaiting_, current = inputGeneration_,
                                  generation, operation, monitor = device_] {
        // Freed before sending, so the next tick can queue while this exchange runs, and freed
        // also when the step is skipped; otherwise no later repeat could be queued.
        waiting->store(false);
        if (current->load() == generation) {
            vcp->sendOSDOperation(monitor, operation);
        }
    });
}

void OSDControlController::handleInput(InputType type, int value) {
    // Zero is a release and is handled before any decoding. Buttons have nothing to stop, because
    // a press sends at most one command.
    if (value == 0) {
        if (type == InputType::dial) {
            cancelDialRepeatingTimer();
        } else if (type == InputType::d_pad) {
            cancelPadRepeat();
        }
        return;
    }
    switch (type) {
        case InputType::button: {
            const auto key = buttonKey(value);
            // A press of zelvo is recognised but sends nothing from here.
            if (key && *key != ShortcutFuntions::zelvo) {
                services_.monitorQueue->post(
                    [vcp = vcpManager_, k = *key, monitor = device_] { vcp->setOSDInstruction(monitor, k); });
            }
            return;
        }
        case InputType::d_pad: {
            const auto operation = padOperation(value);
            if (!operation) {
                return;
            }
            sendOSDOperation(*operation);
            // Only up and down repeat while held: one step at once, then after 400 ms a tick every
            // 10 ms until the release. Enter, left and right stay single steps.
            if (*operation == Op::Up || *operation == Op::Down) {
                const Op held = *operation;
                dPadDebounceTask_.once(kPadRepeatDelay, [this, held] {
                    dPadTimer_.repeat(kFastInterval, [this, held] { sendRepeat(held); });
                });
            }
            return;
        }
        case InputType::dial:
            break;
    }
    // A further report of the same value sends no step itself; it only schedules the fast phase
    // again.
    if (currentDialValue_ && *currentDialValue_ == value) {
        scheduleDialRepeat();
        return;
    }
    if (currentDialValue_) {
        // The direction changed without a release between. This stops the old timers and voids a
        // waiting repeat; it also clears currentDialValue_, so it must come before the new value
        // is stored.
        cancelDialRepeatingTimer();
    }
    currentDialValue_ = value;
    scheduleDialRepeat();
    // Any non-zero value other than 1 counts as down, here and in the repeats.
    sendOSDOperation(value == 1 ? Op::Up : Op::Down);
    // A new turn sends one step at once, starts the 100 ms timer after 100 ms, and the task
    // scheduled above sets the same timer to 10 ms after 400 ms.
    dialDebounceTask_.once(kDialSlowDelay, [this] { startDialRepeatingTimer(kDialSlowInterval); });
}

void OSDControlController::scheduleDialRepeat() {
    repeatDialValueTask_.once(kDialFastDelay, [this] { startDialRepeatingTimer(kFastInterval); });
}

void OSDControlController::startDialRepeatingTimer(std::chrono::milliseconds interval) {
    if (logger_) {
        logger_->logDebug("[" + std::string(kPluginName) +
                          "] =========== startDialRepeatingTimer ===========");
    }
    // The direction is read at each tick. An empty value would compare unequal to 1 and mean down,
    // so the value and the timer have to be cleared together, as cancelDialRepeatingTimer does.
    dialTimer_.repeat(interval, [this] { sendRepeat(currentDialValue_ == 1 ? Op::Up : Op::Down); });
}

void OSDControlController::cancelDialRepeatingTimer() {
    if (logger_) {
        logger_->logDebug("[" + std::string(kPluginName) +
                          "] =========== cancelDialRepeatingTimer ===========");
    }
    currentDialValue_.reset();
    // Both delayed tasks are cancelled along with the timer, since either one would start it again
    // after the release.
    dialDebounceTask_.cancel();
    repeatDialValueTask_.cancel();
    dialTimer_.cancel();
    ++*inputGeneration_;
}

void OSDControlController::cancelPadRepeat() {
    dPadDebounceTask_.cancel();
    dPadTimer_.cancel();
    // The count is shared with the dial, so a pad release can also void a dial repeat already
    // waiting; the dial's next tick queues a new one.
    ++*inputGeneration_;
}

void OSDControlController::stopRepeats() {
    cancelPadRepeat();
    cancelDialRepeatingTimer();
}

void OSDControlController::cancelInput() {
    stopRepeats();
    currentType.reset();
}

}  // namespace lumora::calibration
