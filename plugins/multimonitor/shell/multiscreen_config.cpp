/*
 * Turns the JSON text of the shared settings file into a MultiScreenConfig and back, one member at
 * a time, so that a bad value costs only its own member. decodeConfig and mergeConfig both walk
 * kConfigMemberPlaces, reading through readConfigMember and writing through memberValue.
 * loadConfigFile and writeUserConfig wrap them in the platform's shared file calls and use
 * decodeConfig as the test of whether the bytes on disk are usable. The remaining functions supply
 * the defaults, compare records, describe a record as text, and find or set the automatic
 * switching of a single monitor.
 */
#include "shell/multiscreen_config.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "frames/layout_geometry.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/shared_file.h"
#include "lumora/platform/stored_json.h"
#include "shell/text_match.h"

namespace lumora::multimonitor {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Where each member lives in the file.
struct MemberPlace {
    ConfigMember member;
    const char* section;
    const char* key;
};
// Decoding, merging and comparing all loop over this table, so a new member needs a row here as
// well as a case in readConfigMember and in memberValue. The array size must match the rows: a
// spare slot would be zero-filled, and decodeConfig would build a string from its null section.
constexpr std::array<MemberPlace, 8> kConfigMemberPlaces{{
    {ConfigMember::frameEnable, "multi_frame", "enable"},
    {ConfigMember::frameItems, "multi_frame", "selected_items"},
    {ConfigMember::pipEnable, "pip_pbp", "enable"},
    {ConfigMember::pipItem, "pip_pbp", "selected_items"},
    {ConfigMember::nimbleKVM, "kvm", "nimble_kvm"},
    {ConfigMember::hotkey, "kvm", "hotkey"},
    {ConfigMember::kvmMonitor, "kvm", "monitor"},
    {ConfigMember::nimbleKVMMonitors, "kvm", "nimble_kvm_monitors"},
}};

// Members an older file does not have: read as absent, not refused.
bool addedLater(ConfigMember member) {
    // Only absence is excused for these two; a value that is present but malformed is still
    // refused.
    return member == ConfigMember::kvmMonitor || member == ConfigMember::nimbleKVMMonitors;
}

// Gives nothing for a fraction, for a float such as 3.0, and for a number above the signed 64-bit
// maximum: 9223372036854775808 is refused instead of wrapping to a negative value.
std::optional<std::int64_t> configInteger(const json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    // The integer test above is also true for unsigned values, and the JSON library parses
    // non-negative numbers as unsigned: 12 takes this branch, -1 the return below.
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(raw);
    }
    return value.get<std::int64_t>();
}

// {"serial": …, "model": …, "display": n}: a monitor's identity, or a reason it is not one.
std::optional<std::string> readMonitor(const json& value, KVMMonitor& monitor) {
    // For a value that is not an object both iterators are end(), and the condition below tests
    // for the object first, so neither is dereferenced.
    const auto serial = value.is_object() ? value.find("serial") : value.end();
    const auto model = value.is_object() ? value.find("model") : value.end();
    if (!value.is_object() || serial == value.end() || !serial->is_string() || model == value.end() ||
        !model->is_string()) {
        return "not a monitor with a serial and a model";
    }
    // Display starts out unset, so a null display reads the same as an absent one. A bad display
    // returns after this assignment, with `monitor` already changed; callers therefore pass a
    // local and drop it on a reason.
    monitor = {serial->get<std::string>(), model->get<std::string>(), std::nullopt};
    if (const auto display = value.find("display"); display != value.end() && !display->is_null()) {
        monitor.display = configInteger(*display);
        if (!monitor.display) {
            return "a display number that is not an integer";
        }
    }
    return std::nullopt;
}

// The display key is left out when unset, which readMonitor reads back as no display.
ordered_json monitorValue(const KVMMonitor& monitor) {
    ordered_json value = {{"serial", monitor.serial}, {"model", monitor.model}};
    if (monitor.display) value["display"] = *monitor.display;
    return value;
}

// Reads one member into `config`; a reason when it cannot be used (the member then keeps its default).
std::optional<std::string> readConfigMember(const json& value, ConfigMember member,
                                            MultiScreenConfig& config) {
    // Each case checks the whole value before it touches `config`; that is what leaves the default
    // in place when a reason is returned.
    switch (member) {
        case ConfigMember::frameEnable:
        case ConfigMember::pipEnable:
        case ConfigMember::nimbleKVM: {
            if (!value.is_boolean()) {
                return "not a Boolean";
            }
            // The three flags share one check; the conditional below selects the field itself,
            // which is then assigned.
            const bool flag = value.get<bool>();
            (member == ConfigMember::frameEnable ? config.multi_frame.enable
             : member == ConfigMember::pipEnable ? config.pip_pbp.enable
                                                 : config.kvm.nimble_kvm) = flag;
            return std::nullopt;
        }
        case ConfigMember::frameItems: {
            if (!value.is_array()) {
                return "not an array of integers";
            }
            // A set collapses duplicates before the limit is applied: [1, 1, 2] counts as two
            // favourites.
            std::set<std::int64_t> items;
            for (const auto& item : value) {
                const auto number = configInteger(item);
                if (!number) {
                    return "not an array of integers";
                }
                // One index outside the table refuses the whole array; the other items are not
                // kept.
                if (*number < 0 || *number >= kSelectableLayoutCount) {
                    return "not layouts of the table (0 to 12)";
                }
                items.insert(*number);
            }
            // The page lets no more be chosen, and the overlay's panel has room for no more.
            if (items.size() > kMaximumFavourites) {
                return "more than three favourites";
            }
            config.multi_frame.selected_items = std::move(items);
            return std::nullopt;
        }
        case ConfigMember::pipItem: {
            const auto number = configInteger(value);
            if (!number) {
                return "not an integer";
            }
            // -1 is valid and means no layout. With a count of 7, index 6 is the last one accepted
            // and 7 is refused.
            if (*number < -1 || *number >= kPIPPBPLayoutCount) {
                return "not a layout of the table (-1 to 6)";
            }
            config.pip_pbp.selected_items = *number;
            return std::nullopt;
        }
        case ConfigMember::hotkey: {
            const auto number = configInteger(value);
            if (!number) {
                return "not an integer";
            }
            config.kvm.hotkey = *number;
            return std::nullopt;
        }
        case ConfigMember::kvmMonitor: {
            // memberValue writes null when no monitor is set, so null has to be read as a value
            // here and not as a fault in the file.
            if (value.is_null()) {
                config.kvm.monitor.reset();
                return std::nullopt;
            }
            KVMMonitor monitor;
            if (auto problem = readMonitor(value, monitor)) {
                return problem;
            }
            config.kvm.monitor = std::move(monitor);
            return std::nullopt;
        }
        case ConfigMember::nimbleKVMMonitors: {
            if (!value.is_array()) {
                return "not an array of monitors";
            }
            // Gathered aside, so one bad entry refuses the whole list. The record then keeps its
            // empty default list, and nimbleKVMFor answers with the section's single flag.
            std::vector<NimbleKVMMonitor> monitors;
            for (const auto& item : value) {
                NimbleKVMMonitor entry;
                if (auto problem = readMonitor(item, entry.monitor)) {
                    return problem;
                }
                const auto flag = item.find("nimble_kvm");
                if (flag == item.end() || !flag->is_boolean()) {
                    return "a monitor without its Boolean \"nimble_kvm\"";
                }
                entry.nimble_kvm = flag->get<bool>();
                monitors.push_back(std::move(entry));
            }
            config.kvm.nimble_kvm_monitors = std::move(monitors);
            return std::nullopt;
        }
    }
    // Reached only with a value outside the enumeration, as each named member returns from its own
    // case.
    return "unknown";
}

constexpr const platform::StoredJsonBounds& kConfigBounds = kConfigFileBounds;

// The inverse of readConfigMember: what is built here must pass the checks there, or the next load
// refuses the member.
ordered_json memberValue(const MultiScreenConfig& config, ConfigMember member) {
    switch (member) {
        case ConfigMember::frameEnable:
            return config.multi_frame.enable;
        case ConfigMember::frameItems: {
            // Made an array explicitly, so that an empty set is written as [] and not as null,
            // which the reader would refuse.
            ordered_json items = ordered_json::array();
            for (auto item : config.multi_frame.selected_items) items.push_back(item);
            return items;
        }
        case ConfigMember::pipEnable:
            return config.pip_pbp.enable;
        case ConfigMember::pipItem:
            return config.pip_pbp.selected_items;
        case ConfigMember::nimbleKVM:
            return config.kvm.nimble_kvm;
        case ConfigMember::hotkey:
            return config.kvm.hotkey;
        case ConfigMember::kvmMonitor:
            return config.kvm.monitor ? monitorValue(*config.kvm.monitor) : ordered_json(nullptr);
        case ConfigMember::nimbleKVMMonitors: {
            ordered_json monitors = ordered_json::array();
            for (const auto& entry : config.kvm.nimble_kvm_monitors) {
                ordered_json item = monitorValue(entry.monitor);
                item["nimble_kvm"] = entry.nimble_kvm;
                monitors.push_back(std::move(item));
            }
            return monitors;
        }
    }
    return nullptr;
}

}  // namespace

// An empty folder would give a path relative to the working folder, so loadConfigFile and
// writeUserConfig turn that case away before calling this.
std::filesystem::path configFilePath(const std::string& dataFolder) {
    return std::filesystem::path(dataFolder) / kConfigRelativePath;
}

// Only the favourites differ from the initialisers in the structs. decodeConfig starts from this
// record, so a change here also changes what a refused member falls back to.
MultiScreenConfig defaultConfig() {
    MultiScreenConfig config;
    config.multi_frame.selected_items = {0, 1, 12};
    return config;
}

// Built from the table on the first call and kept for the life of the process, so the returned
// reference stays valid.
const ConfigMembers& allConfigMembers() {
    static const ConfigMembers members = [] {
        ConfigMembers all;
        for (const auto& place : kConfigMemberPlaces) all.insert(place.member);
        return all;
    }();
    return members;
}

// Compares the JSON form of each member, so the one loop serves every type. The monitors' list is
// an array there, which means that the same entries in another order count as a change.
ConfigMembers changedMembers(const MultiScreenConfig& before, const MultiScreenConfig& after) {
    ConfigMembers changed;
    for (const auto& place : kConfigMemberPlaces) {
        if (memberValue(before, place.member) != memberValue(after, place.member)) {
            changed.insert(place.member);
        }
    }
    return changed;
}

// Gives nothing only when the text cannot be parsed within the bounds or is not an object. The
// text {} still gives a record: all defaults, with six members refused and the two later ones
// silently absent.
std::optional<ConfigReading> decodeConfig(const std::string& text) {
    // Refused unparsed when nested too deep: a merge would re-encode it recursively.
    const auto parsed = platform::parseStoredJson(text, kConfigBounds);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const json& root = *parsed;
    ConfigReading reading{defaultConfig(), {}, {}};
    for (const auto& place : kConfigMemberPlaces) {
        const std::string name = std::string(place.section) + "." + place.key;
        const auto section = root.find(place.section);
        std::optional<std::string> problem;
        if (addedLater(place.member) &&
            (section == root.end() || !section->is_object() || !section->contains(place.key))) {
            // An older file's hotkey names no monitor, and its Nimble KVM is one flag for all: read as
            // before.
        } else if (section == root.end() || !section->is_object()) {
            problem = "no \"" + std::string(place.section) + "\" object";
        } else if (const auto value = section->find(place.key); value == section->end()) {
            problem = "missing";
        } else {
            problem = readConfigMember(*value, place.member, reading.config);
        }
        // A hotkey stored as a string, for example, gives the line "kvm.hotkey: not an integer".
        // The `refused` set matters beyond the log, since mergeConfig overwrites the members in
        // it.
        if (problem) {
            reading.refused.insert(place.member);
            reading.reasons.push_back(name + ": " + *problem);
        }
    }
    return reading;
}

// Parses the text twice: into ordered_json, so that the keys keep the file's order, and through
// decodeConfig, to learn which members are unreadable. With {"kvm":{"hotkey":"x"}} on disk and
// only pipEnable in `members`, the hotkey and the four other missing required members are also
// written from `config`, while the absent monitor and monitors' list stay absent.
std::string mergeConfig(const std::string& onDisk, const MultiScreenConfig& config,
                        const ConfigMembers& members) {
    // Not even parsed when nested too deep: building and copying such a value recurses as deep.
    ordered_json root =
        platform::parseStoredJson<ordered_json>(onDisk, kConfigBounds).value_or(ordered_json());
    const auto reading = root.is_object() ? decodeConfig(onDisk) : std::nullopt;
    if (!reading) {
        root = ordered_json::object();
    }
    for (const auto& place : kConfigMemberPlaces) {
        // Without a reading every member counts as unreadable, so the fresh object receives all
        // eight.
        const bool unreadable = !reading || reading->refused.contains(place.member);
        if (!unreadable && !members.contains(place.member)) {
            continue;  // another writer's value, or one this process did not change
        }
        // Looking up an absent section creates it as null, and the test below turns that, or a
        // section of the wrong type, into an object. The reference is taken anew in each pass
        // because ordered_json keeps its members in a vector, where adding a section can move the
        // others.
        ordered_json& section = root[place.section];
        if (!section.is_object()) {
            section = ordered_json::object();
        }
        section[place.key] = memberValue(config, place.member);
    }
    return root.dump();
}

// Goes through mergeConfig so that a new file and a merged one share the same encoding.
std::string encodeConfig(const MultiScreenConfig& config) {
    return mergeConfig("", config, allConfigMembers());
}

namespace {

// Gives text such as ", nimble_kvm_monitors: [M1 S1: true, M2 S2: false]", with the leading comma
// included so that an empty list adds nothing to the dump.
std::string nimbleMonitorsText(const std::vector<NimbleKVMMonitor>& monitors) {
    if (monitors.empty()) return {};
    std::string text = ", nimble_kvm_monitors: [";
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const auto& entry = monitors[i];
        text += (i ? ", " : "") + entry.monitor.model + " " + entry.monitor.serial + ": " +
                (entry.nimble_kvm ? "true" : "false");
    }
    return text + "]";
}

}  // namespace

// The monitor part is left out when none is set, and a monitor without a display number shows
// "nil".
std::string describeConfig(const MultiScreenConfig& config) {
    auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
    return "MultiScreenConfig(multi_frame: MultiFrame(enable: " + flag(config.multi_frame.enable) +
           ", selected_items: " + describeSet(config.multi_frame.selected_items) +
           "), pip_pbp: PIPPBP(enable: " + flag(config.pip_pbp.enable) +
           ", selected_items: " + std::to_string(config.pip_pbp.selected_items) +
           "), kvm: KVM(nimble_kvm: " + flag(config.kvm.nimble_kvm) +
           ", hotkey: " + std::to_string(config.kvm.hotkey) +
           (config.kvm.monitor
                ? ", monitor: KVMMonitor(serial: " + config.kvm.monitor->serial +
                      ", model: " + config.kvm.monitor->model + ", display: " +
                      (config.kvm.monitor->display ? std::to_string(*config.kvm.monitor->display)
                                                   : std::string("nil")) +
                      ")"
                : std::string()) +
           nimbleMonitorsText(config.kvm.nimble_kvm_monitors) + "))";
}

// The order of the arguments matters, as only the stored serial decides which comparison is used.
// A stored serial ignores the display, so two displays giving that serial both match; an empty one
// ignores whatever serial the candidate gives.
bool sameKVMMonitor(const KVMMonitor& stored, const KVMMonitor& candidate) {
    // A monitor that gives no serial is known by its model and display number alone.
    return candidate.model == stored.model &&
           (stored.serial.empty() ? candidate.display == stored.display : candidate.serial == stored.serial);
}

// The first match stands unless a later one has the monitor's display number. With entries of one
// serial for display 1 (true) and display 2 (false), display 2 gets false, while display 3 falls
// back to the first entry and gets true.
bool nimbleKVMFor(const KVM& kvm, const KVMMonitor& monitor) {
    const NimbleKVMMonitor* match = nullptr;
    for (const auto& entry : kvm.nimble_kvm_monitors) {
        if (!sameKVMMonitor(entry.monitor, monitor)) continue;
        // Two monitors giving the same serial: the display number chooses.
        if (!match || entry.monitor.display == monitor.display) match = &entry;
    }
    return match ? match->nimble_kvm : kvm.nimble_kvm;
}

// Stricter than the lookup in nimbleKVMFor, which accepts a match on another display; here such a
// match is left alone and a new entry is added.
void setNimbleKVMFor(KVM& kvm, const KVMMonitor& monitor, bool nimble) {
    // The entry of this very monitor: a namesake on another display keeps its own.
    for (auto& entry : kvm.nimble_kvm_monitors) {
        if (sameKVMMonitor(entry.monitor, monitor) && entry.monitor.display == monitor.display) {
            entry.nimble_kvm = nimble;
            // Refreshes the identity too: an entry stored without a serial takes on the one the
            // monitor now gives.
            entry.monitor = monitor;
            return;
        }
    }
    kvm.nimble_kvm_monitors.push_back({monitor, nimble});
}

ConfigLoad loadConfigFile(const std::string& dataFolder, platform::Clock& clock) {
    ConfigLoad load;
    if (dataFolder.empty()) {
        return load;  // a relative path would read whatever the working folder holds
    }
    const auto path = configFilePath(dataFolder);
    // The first callback both keeps the record and reports whether the bytes were usable. Refused
    // members still count as usable, so a single bad value does not make the file a damaged one.
    platform::loadSharedFile(
        path, clock,
        [&load](const std::string& bytes) {
            load.reading = decodeConfig(bytes);
            return load.reading.has_value();
        },
        [&load](const std::string& line) { load.findings.push_back(line); }, kConfigBounds.bytes);
    return load;
}

// Drops the refusals and findings, so defaults standing in for refused members cannot be told
// apart here; loadConfigFile keeps them.
std::optional<MultiScreenConfig> readUserConfig(const std::string& dataFolder) {
    auto load = loadConfigFile(dataFolder, platform::systemClock());
    if (!load.reading) {
        return std::nullopt;
    }
    return load.reading->config;
}

std::optional<std::string> writeUserConfig(const MultiScreenConfig& config, const ConfigMembers& members,
                                           const std::string& dataFolder, platform::Clock& clock,
                                           std::vector<std::string>& findings,
                                           const ConfigFileWriter& writer) {
    if (dataFolder.empty()) {
        return std::nullopt;
    }
    const auto path = configFilePath(dataFolder);
    std::optional<std::string> onDisk;
    std::string text;
    // The first callback keeps the bytes it accepts, because the second one gets no argument and
    // has to merge into them. Merging into those bytes, and not into a record read earlier, is
    // what preserves another process's changes. If none were accepted, `onDisk` stays unset and
    // the merge writes a complete record.
    const bool written = platform::mergeIntoSharedFile(
        path, clock,
        [&onDisk](const std::string& bytes) {
            if (!decodeConfig(bytes)) return false;
            onDisk = bytes;
            return true;
        },
        [&] {
            text = mergeConfig(onDisk.value_or(""), config, members);
            return text;
        },
        [&findings](const std::string& line) { findings.push_back(line); }, writer, kConfigBounds.bytes);
    // `text` may already be filled when the write fails, so only the returned flag decides on
    // success.
    if (!written) {
        return std::nullopt;
    }
    return "Success to save JSON file to " + path.string() + ", String content: \n" + text;
}

}  // namespace lumora::multimonitor
