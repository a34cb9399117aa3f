/*
 * Reads a monitor's PIP/PBP mode, inputs and colours over VCP, turns them into list indices the
 * page can show, and turns edited choices back into VCP writes. A load reads the values, then
 * applyDeviceSettings settles the product line and the lists before it looks up indices in them.
 * Edits live in the temporary values: confirmSettings takes the dropdown choices into them, and
 * applyUserConfig copies them to the committed fields and posts the result of plannedWrites to the
 * monitor queue. Queued tasks work on copied handles and services, and a reading reaches the
 * fields only back on the main queue.
 */
#include "pippbp/pippbp_controller.h"

#include <array>
#include <cstdio>
#include <utility>

#include "lumora/monitor/vcp_api.h"
#include "lumora/monitor/vcp_retry.h"
#include "shell/capability_parser.h"

namespace lumora::multimonitor {

namespace {

// Passed to the retry helper for each single value, so a full read or a full apply can use this
// limit up to three times.
constexpr int kPipPbpRetryLimit = 10;

using Getter = bool (sdk::VCPAPI::*)(const sdk::MonitorHandle&, std::uint32_t&, std::uint32_t&);
using Setter = bool (sdk::VCPAPI::*)(const sdk::MonitorHandle&, std::uint32_t);

// The success callback stores the value in a local that is returned right after the helper call,
// so the helper has to run its callbacks before it returns. If the success callback does not run,
// the result stays -1, which the callers take as unread.
double readOne(const sdk::MonitorHandle& handle, sdk::VCPAPI& vcpAPI, Getter getter, sdk::ILogger* logger,
               const char* message) {
    double result = -1.0;
    sdk::GetVCPValue(
        handle, kPipPbpRetryLimit,
        [&vcpAPI, getter](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            return (vcpAPI.*getter)(h, current, max);
        },
        [&result](double current) { result = current; }, [](double) {}, logger, message);
    return result;
}

// Pairs the setter with its log message, so that a queued write needs to carry only a code and a
// value.
struct WriteTarget {
    Setter setter;
    const char* message;
};

// A code other than source or colour falls to the mode setter. plannedWrites produces only the
// three PIP/PBP codes; a fourth code added there needs its own case here, or its value would be
// written as a mode.
WriteTarget writeTargetOf(std::uint8_t code) {
    switch (code) {
        case sdk::vcp::kPIPPBPSource:
            return {&sdk::VCPAPI::SetPIPPBPSource, "Set PIP/PBP Input Source"};
        case sdk::vcp::kPIPPBPColorSetting:
            return {&sdk::VCPAPI::SetPIPPBPColorSetting, "Set PIP/PBP Color Setting"};
        default:
            return {&sdk::VCPAPI::SetPIPPBPMode, "Set PIP/PBP mode"};
    }
}

// An index of -1 counts as the first entry.
std::size_t entryIndex(std::int64_t index) { return index < 0 ? 0 : static_cast<std::size_t>(index); }

// Builds the dropdown entries for one window. Confirmed positions are later used as indices into
// `entries`, and the two agree only while no entry is skipped for lack of a name, so each list
// entry needs a row in its name table.
template <typename T>
std::vector<sdk::DropdownOption> optionsOf(const std::vector<T>& entries,
                                           const std::map<T, std::string>& names, std::int64_t indexA,
                                           std::int64_t indexB, bool isWindowB) {
    std::vector<sdk::DropdownOption> options;
    // If either window has no choice yet, both windows' lists select their first entry: with A at
    // 2 and B at -1, window A's list also shows entry 0.
    const bool firstSelected = indexA == -1 || indexB == -1;
    const std::int64_t chosen = isWindowB ? indexB : indexA;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto name = names.find(entries[i]);
        if (name == names.end()) {
            continue;
        }
        const bool selected = firstSelected ? i == 0 : static_cast<std::int64_t>(i) == chosen;
        options.emplace_back(sdk::Uuid::random(), name->second, selected, 1);
    }
    return options;
}

// The position of the last selected option, if any.
std::optional<std::int64_t> selectedPosition(const std::vector<sdk::DropdownOption>& options) {
    std::optional<std::int64_t> position;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].isSelected()) {
            position = static_cast<std::int64_t>(i);
        }
    }
    return position;
}

}  // namespace

// Without a handle nothing is asked, so all values stay -1 and `unansweredCode` stays empty: the
// caller then shows no notice about an unanswered code.
PIPPBPReadings readPIPPBPValues(const sdk::MonitorHandle& handle, sdk::VCPAPI& vcpAPI, sdk::ILogger* logger) {
    PIPPBPReadings readings;
    if (!handle) {
        return readings;
    }
    struct Read {
        std::uint8_t code;
        Getter getter;
        const char* message;
        double PIPPBPReadings::*value;
    };
    // The order decides what survives a partial reading. Mode comes first, so a monitor that
    // answers mode but not source still has its on/off state and layout taken over.
    static constexpr std::array<Read, 3> kReads{{
        {sdk::vcp::kPIPPBPMode, &sdk::VCPAPI::GetPIPPBPMode, "Get PIP/PBP mode", &PIPPBPReadings::mode},
        {sdk::vcp::kPIPPBPSource, &sdk::VCPAPI::GetPIPPBPSource, "Get PIP/PBP Input Source",
         &PIPPBPReadings::source},
        {sdk::vcp::kPIPPBPColorSetting, &sdk::VCPAPI::GetPIPPBPColorSetting, "Get PIP/PBP Color Setting",
         &PIPPBPReadings::colour},
    }};
    for (const auto& read : kReads) {
        readings.*read.value = readOne(handle, vcpAPI, read.getter, logger, read.message);
        // Comparing a double exactly works here because -1.0 is the literal start value in
        // readOne, not a computed number.
        if (readings.*read.value == -1.0) {
            readings.unansweredCode = read.code;
            break;
        }
    }
    return readings;
}

PIPPBPController::PIPPBPController(ControllerServices services) : services_(std::move(services)) {}

// Only the model name decides the line. Without a device the line is unknown, which has no colour
// modes, so no colour value is decoded or written.
ProductLine PIPPBPController::detectProductLine() const {
    if (!device) {
        return ProductLine::unknown;
    }
    services_.logDebug(std::string(kLogPrefix) + "modelName: " + device->deviceName());
    const ProductLine line = productLineOfModel(device->deviceName());
    services_.logDebug(std::string(kLogPrefix) + "product line: " + productLineLogName(line));
    return line;
}

// Both lists are replaced together because one index addresses the input in one and its code in
// the other. Missing capabilities empty both, and plannedWrites then leaves the input write out.
void PIPPBPController::parseInputSources(const std::optional<std::string>& capabilities) {
    auto list = parseInputSourceList(capabilities);
    supportInputSource_ = std::move(list.sources);
    supportInputSourceHex_ = std::move(list.codes);
}

void PIPPBPController::loadDeviceSettings(const std::optional<std::string>& capabilities) {
    const PIPPBPReadings readings =
        device ? readPIPPBPValues(device->handle(), *services_.vcpAPI, services_.logger.get())
               : PIPPBPReadings{};
    applyDeviceSettings(readings, capabilities);
}

void PIPPBPController::loadDeviceSettingsAsync(const std::optional<std::string>& capabilities,
                                               std::function<void()> done) {
    // Kept to recognise the monitor when the reading comes back, since `device` may have been
    // replaced by then.
    const sdk::LumoraDevicePtr readFor = device;
    const bool reads = readFor && readFor->handle();
    if (reads) {
        isReadingMonitor.set(true);
    }
    // A pending reading does not keep the controller alive; if it is gone, the result is dropped.
    // The controller must be owned by a shared_ptr, or this pointer is empty and nothing is
    // applied.
    std::weak_ptr<PIPPBPController> weak = weak_from_this();
    auto finish = [weak, readFor, capabilities, done = std::move(done),
                   reads](const PIPPBPReadings& readings) {
        auto self = weak.lock();
        // Values of one monitor must not be matched against another monitor's lists. When the
        // device differs, `done` is not called either.
        if (self && self->device == readFor) {
            self->applyDeviceSettings(readings, capabilities);
            if (done) done();
        }
        // Cleared for a dropped reading too, since the page takes no edits while the flag is set.
        if (self && reads) {
            self->isReadingMonitor.set(false);
        }
    };
    // With nothing to read, `finish` runs at once, so `done` may be called before this method
    // returns. The committed mode then comes from the saved section.
    if (!reads) {
        finish(PIPPBPReadings{});
        return;
    }
    // The task captures no `this`: it blocks the monitor queue with copies of the services and the
    // handle, and hands the readings back to the main queue, where the fields may be changed.
    services_.postMonitor(
        [services = services_.forMonitorTask(), handle = readFor->handle(), finish = std::move(finish)] {
            const PIPPBPReadings readings = readPIPPBPValues(handle, *services.vcpAPI, services.logger.get());
            services.postMain([finish, readings] { finish(readings); });
        });
}

void PIPPBPController::applyDeviceSettings(const PIPPBPReadings& readings,
                                           const std::optional<std::string>& capabilities) {
    std::string note;
    if (readings.unansweredCode && device) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", *readings.unansweredCode);
        note = (titleOf ? titleOf(*device) : device->deviceName()) + " did not answer VCP " + code +
               ": the page shows the choices last saved, and Apply writes them";
        services_.logWarning(std::string(kLogPrefix) + note);
    }
    // Set on every load, so a complete reading clears the notice left by an earlier one.
    readingNote.set(note);
    // The order matters: the colour list depends on the product line, and the index searches below
    // need the new line, input list and colour list.
    productLine_ = detectProductLine();
    parseInputSources(capabilities);
    tavrinType_ = tavrinTypeOf(productLine_);

    // An unread value (-1) or one with a zero byte gives no pair, and the indices keep what they
    // held. Example: 0x110F gives A = "0F" and B = "11"; with the codes {"0F", "11"} the indices
    // become 0 and 1.
    if (const auto pair = splitWindowPair(readings.source)) {
        const std::string codeA = hexByte(pair->windowA);
        const std::string codeB = hexByte(pair->windowB);
        for (std::size_t i = 0; i < supportInputSourceHex_.size(); ++i) {
            if (supportInputSourceHex_[i] == codeA)
                inputSourceSettings.typeAIndex = static_cast<std::int64_t>(i);
            if (supportInputSourceHex_[i] == codeB)
                inputSourceSettings.typeBIndex = static_cast<std::int64_t>(i);
        }
    }
    const auto colours = splitWindowPair(readings.colour);
    // Codes mean different modes on different lines, so they are decoded with the line set above.
    // A code the line does not know becomes the "Unknown" mode, which is in no line's list, so
    // that index is left alone.
    if (colours && tavrinType_ && !tavrinType_->tavrin.empty()) {
        const Tavrin modeA = tavrin(colours->windowA);
        const Tavrin modeB = tavrin(colours->windowB);
        const auto& list = tavrinType_->tavrin;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == modeA) tavrinSettings.typeAIndex = static_cast<std::int64_t>(i);
            if (list[i] == modeB) tavrinSettings.typeBIndex = static_cast<std::int64_t>(i);
        }
    }
    // The saved section is the fallback for a mode that was not read; with neither, PIP/PBP counts
    // as off with no layout chosen.
    std::int64_t item = -1;
    isPIPPBPEnable = false;
    if (userConfig) {
        isPIPPBPEnable = userConfig->enable;
        item = userConfig->selected_items;
    }
    // The file is shared by every monitor: where this monitor's mode reads, it says whether PIP/PBP
    // is on for it.
    if (readings.mode != -1.0) {
        item = static_cast<std::int64_t>(readings.mode) - 1;  // a monitor reporting 0 (off) gives -1
        isPIPPBPEnable = readings.mode != 0.0;
    }
    selectedItem = item;
}

// Works from the committed values only, so the temporary ones must be copied over first. Mode
// always leads; inputs and colours follow only when PIP/PBP is on and both windows have a usable
// entry.
std::vector<PIPPBPWrite> PIPPBPController::plannedWrites() const {
    if (!isPIPPBPEnable) {
        return {{sdk::vcp::kPIPPBPMode, 0}};
    }
    if (selectedItem < 0) {
        return {{sdk::vcp::kPIPPBPMode, 0}};  // no layout chosen: off, and nothing else
    }
    // Layouts count from 0 here and from 1 on the monitor, where 0 means off: item 2 is written as
    // 3, and applyDeviceSettings subtracts the 1 again.
    std::vector<PIPPBPWrite> writes{{sdk::vcp::kPIPPBPMode, static_cast<std::uint32_t>(selectedItem + 1)}};
    const std::size_t inputA = entryIndex(inputSourceSettings.typeAIndex);
    const std::size_t inputB = entryIndex(inputSourceSettings.typeBIndex);
    // One value carries both windows, so it is sent only if both indices fit the list. B's code
    // goes in front to land in the high byte: A "0F" and B "11" give "110F", or 0x110F.
    if (inputA < supportInputSourceHex_.size() && inputB < supportInputSourceHex_.size()) {
        const auto value = parseHexInteger(supportInputSourceHex_[inputB] + supportInputSourceHex_[inputA]);
        if (value && *value >= 0 && *value <= 0xFFFFFFFF) {
            writes.push_back({sdk::vcp::kPIPPBPSource, static_cast<std::uint32_t>(*value)});
        }
    }
    if (tavrinType_) {
        const auto& list = tavrinType_->tavrin;
        const std::size_t colourA = entryIndex(tavrinSettings.typeAIndex);
        const std::size_t colourB = entryIndex(tavrinSettings.typeBIndex);
        if (colourA < list.size() && colourB < list.size()) {
            const std::int64_t codeA = vcpValue(list[colourA]);
            const std::int64_t codeB = vcpValue(list[colourB]);
            // The same byte order as for inputs. On the gaming line, A = RTS (6) and B = FPS (7)
            // give 7 * 256 + 6 = 1798, or 0x0706.
            if (codeA != -1 && codeB != -1) {
                writes.push_back(
                    {sdk::vcp::kPIPPBPColorSetting, static_cast<std::uint32_t>(codeB * 256 + codeA)});
            }
        }
    }
    return writes;
}

// Does nothing unless `isUserConfigChanged` is set, so whoever edits a temporary value has to set
// that flag for the edit to be committed.
void PIPPBPController::applyUserConfig() {
    if (!isUserConfigChanged) {
        return;
    }
    isPIPPBPEnable = tempIsPIPPBPEnable.get();
    selectedItem = tempSelectedItem.get();
    inputSourceSettings = tempInputSourceSettings.get();
    tavrinSettings = tempTavrinSettings.get();
    // The section follows the commit: showing the page again starts from what was applied, and the
    // next save writes it, not what the file held when it was loaded.
    userConfig = PIPPBP{isPIPPBPEnable, selectedItem};
    // The writes are worked out here, on the calling queue and after the commit above, so later
    // edits cannot alter what this apply sends. Without a handle the choices are still committed,
    // but nothing is written.
    if (device && device->handle()) {
        services_.postMonitor([handle = device->handle(), vcpAPI = services_.vcpAPI,
                               logger = services_.logger, writes = plannedWrites()] {
            for (const auto& write : writes) {
                const WriteTarget target = writeTargetOf(write.code);
                sdk::SetVCPValue(
                    handle, kPipPbpRetryLimit,
                    [&vcpAPI, setter = target.setter](const sdk::MonitorHandle& h, std::uint32_t value) {
                        return ((*vcpAPI).*setter)(h, value);
                    },
                    write.value, logger.get(), target.message);
            }
        });
    }
    isUserConfigChanged = false;
}

// Works on copies and publishes each settings value once, after both windows are in. A list
// without a selected option leaves its index as it was.
void PIPPBPController::confirmSettings() {
    TavrinSettings tavrins = tempTavrinSettings.get();
    InputSourceSettings inputs = tempInputSourceSettings.get();
    const std::array<std::pair<const std::vector<sdk::DropdownOption>*, std::int64_t*>, 4> lists{{
        {&tavrinOptionsA.get(), &tavrins.typeAIndex},
        {&inpuSourceOptionsA.get(), &inputs.typeAIndex},
        {&tavrinOptionsB.get(), &tavrins.typeBIndex},
        {&inpuSourceOptionsB.get(), &inputs.typeBIndex},
    }};
    for (const auto& entry : lists) {
        if (const auto position = selectedPosition(*entry.first)) {
            *entry.second = *position;
            // Any selected option counts as a change, even if it equals the earlier choice, so the
            // next apply writes to the monitor again.
            isUserConfigChanged = true;
        }
    }
    tempTavrinSettings.set(tavrins);
    tempInputSourceSettings.set(inputs);
}

// Preselects from the temporary settings, so a reopened list shows edits that are not yet applied.
std::vector<sdk::DropdownOption> PIPPBPController::updateTavrinOptions(bool isWindowB) const {
    if (!tavrinType_ || tavrinType_->tavrin.empty()) {
        return {};
    }
    const auto& settings = tempTavrinSettings.get();
    return optionsOf(tavrinType_->tavrin, tavrinNames(), settings.typeAIndex, settings.typeBIndex, isWindowB);
}

std::vector<sdk::DropdownOption> PIPPBPController::updateInputSourceOptions(bool isWindowB) const {
    const auto& settings = tempInputSourceSettings.get();
    return optionsOf(supportInputSource_, inputSourceNames(), settings.typeAIndex, settings.typeBIndex,
                     isWindowB);
}

}  // namespace lumora::multimonitor
