#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumora/platform/stored_json.h"

namespace lumora::platform {
class Clock;
}

namespace lumora::multimonitor {

// The "multi_frame" section: window snapping and the favourite layouts.
struct MultiFrame {
    bool enable = false;
    std::set<std::int64_t> selected_items;
    friend bool operator==(const MultiFrame&, const MultiFrame&) = default;
};

// The PIP/PBP layouts of the table: indices 0 to 6 (VCP 0xF4 values 1 to 7).
inline constexpr std::int64_t kPIPPBPLayoutCount = 7;

// The "pip_pbp" section: PIP/PBP on and the chosen layout (-1: none).
struct PIPPBP {
    bool enable = false;
    std::int64_t selected_items = -1;
    friend bool operator==(const PIPPBP&, const PIPPBP&) = default;
};

// The monitor a switch hotkey belongs to: its EDID serial and model, and its display number as a hint
// between two monitors that give the same serial.
struct KVMMonitor {
    std::string serial;
    std::string model;
    std::optional<std::int64_t> display;
    friend bool operator==(const KVMMonitor&, const KVMMonitor&) = default;
};

// One monitor's automatic switching, as the file keeps it beside the monitor's identity.
struct NimbleKVMMonitor {
    KVMMonitor monitor;
    bool nimble_kvm = false;
    friend bool operator==(const NimbleKVMMonitor&, const NimbleKVMMonitor&) = default;
};

// The "kvm" section: automatic switching, the raw value of the switch hotkey and the monitor it was
// set for ("monitor", absent in files written before the hotkey named one). Automatic switching is
// each monitor's own ("nimble_kvm_monitors"); "nimble_kvm" is the flag of every monitor the list does
// not name, so a file written before the list reads as its one flag for all.
struct KVM {
    bool nimble_kvm = false;
    std::int64_t hotkey = 0;
    std::optional<KVMMonitor> monitor;
    std::vector<NimbleKVMMonitor> nimble_kvm_monitors;
    friend bool operator==(const KVM&, const KVM&) = default;
};

// Whether `candidate` is the monitor `stored` names: the same model and serial, or where the stored
// one gives no serial, the same model and display number.
bool sameKVMMonitor(const KVMMonitor& stored, const KVMMonitor& candidate);
// The monitor's automatic switching: its own entry, else the section's flag for all.
bool nimbleKVMFor(const KVM& kvm, const KVMMonitor& monitor);
// Sets the monitor's own entry, adding one when it has none.
void setNimbleKVMFor(KVM& kvm, const KVMMonitor& monitor, bool nimble);

// The file "Settings/multiscreen_config.json" of the data folder, shared by all monitors and written by
// every process that shows the page.
struct MultiScreenConfig {
    MultiFrame multi_frame;
    PIPPBP pip_pbp;
    KVM kvm;
    friend bool operator==(const MultiScreenConfig&, const MultiScreenConfig&) = default;
};

inline constexpr const char* kConfigRelativePath = "Settings/multiscreen_config.json";
// What the file may hold: no record nests deeper than three levels, nor holds more than a dozen values
// or a text longer than a monitor's name; a file far past that is damaged.
inline constexpr platform::StoredJsonBounds kConfigFileBounds{64 * 1024, 64, 1024, 1024};

std::filesystem::path configFilePath(const std::string& dataFolder);

// What the controllers start from: favourites {0, 1, 12}, everything off, no hotkey.
MultiScreenConfig defaultConfig();

// The members of the file, each read, refused and merged on its own; only the KVM monitor and the
// monitors' own Nimble KVM may be absent.
enum class ConfigMember {
    frameEnable,
    frameItems,
    pipEnable,
    pipItem,
    nimbleKVM,
    hotkey,
    kvmMonitor,
    nimbleKVMMonitors
};
using ConfigMembers = std::set<ConfigMember>;
const ConfigMembers& allConfigMembers();
// The members whose values differ between the two records.
ConfigMembers changedMembers(const MultiScreenConfig& before, const MultiScreenConfig& after);

// A file's record as read: members that are missing, of the wrong JSON type (Booleans are JSON
// Booleans, numbers integers of 64 bits) or outside their table (a PIP/PBP layout index other than -1
// to 6) take their default value and are listed in `refused`, each with a line in `reasons`.
struct ConfigReading {
    MultiScreenConfig config;
    ConfigMembers refused;
    std::vector<std::string> reasons;
};
// Nothing when the text is not a JSON object: a damaged file. Keys not listed are ignored.
std::optional<ConfigReading> decodeConfig(const std::string& text);
// One line of compact JSON holding all nine members.
std::string encodeConfig(const MultiScreenConfig& config);
// `onDisk` (the file's text, a JSON object) with `members` taken from `config`, and also every member the
// file lacks or holds unreadable; other keys and members stay as they are. One line of compact JSON.
std::string mergeConfig(const std::string& onDisk, const MultiScreenConfig& config,
                        const ConfigMembers& members);
// A readable dump for the load log line.
std::string describeConfig(const MultiScreenConfig& config);

// What the load found.
struct ConfigLoad {
    std::optional<ConfigReading> reading;  // nothing for a missing, damaged or unreadable file
    std::vector<std::string> findings;     // a damaged file kept aside, a file that cannot be read
};
// Reads the file of the data folder (waiting for its lock only when the file is damaged or unreadable);
// a damaged file is kept aside as "multiscreen_config.json.<UTC stamp>.damaged" so nothing writes over it.
ConfigLoad loadConfigFile(const std::string& dataFolder, platform::Clock& clock);
// The record loadConfigFile() finds (on the system clock): nothing when the file is missing or damaged.
std::optional<MultiScreenConfig> readUserConfig(const std::string& dataFolder);

// Writes `contents` to `target` in one piece; false when nothing was written.
using ConfigFileWriter =
    std::function<bool(const std::filesystem::path& target, const std::string& contents)>;

// Merges `members` of `config` into the file as it is on disk at that moment (mergeConfig()), under the
// file's lock, and writes it to a temporary file renamed over the old one; other writers' members are
// kept. A damaged file is kept aside first; one that cannot be read is not written over. Returns the
// success message "Success to save JSON file to <path>, String content: \n<json>"; nothing when it could
// not be written, with the reasons in `findings`. No folder is created.
std::optional<std::string> writeUserConfig(const MultiScreenConfig& config, const ConfigMembers& members,
                                           const std::string& dataFolder, platform::Clock& clock,
                                           std::vector<std::string>& findings,
                                           const ConfigFileWriter& writer = {});

}  // namespace lumora::multimonitor
