#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/platform/stored_json.h"

namespace lumora::platform {
class Clock;
}

namespace lumora::sdk {

// The simulated monitors' settings kept between processes, as real monitors keep theirs:
// "Simulation/SimulatedMonitorState.json" in the data folder,
//   { "<definition source>|<monitor path>": { "10": { "current": 70, "maximum": 100 }, ... }, ... }
// with codes in hexadecimal.
using SimulatedCodes = std::map<std::uint8_t, platform::SimulatedVcpValue>;
using SimulatedStateTable = std::map<std::string, SimulatedCodes>;

// What the file may hold: every code of a few dozen simulated monitors, keyed by their definition's
// path, with room. A file past it is damaged.
inline constexpr platform::StoredJsonBounds kSimulatedStateBounds{1024 * 1024, platform::kStoredJsonNestingLimit,
                                                                  32 * 1024, 8 * 1024};

struct SimulatedStateFile {
    SimulatedStateTable monitors;
    std::vector<std::string> refused;  // the entries left out, each with its reason
};

// The file's bytes; nothing when they are not a JSON object (a damaged file). Monitors whose entry is
// not an object, codes that are not 0-FF in hexadecimal and values that are not whole numbers 0-65535
// are left out, each with its reason in `refused`.
std::optional<SimulatedStateFile> parseSimulatedState(std::string_view bytes);

// The file's text for the table. Never throws: keys come from simulatedStateKey().
std::string simulatedStateText(const SimulatedStateTable& table);

// "<source>|<path>" as UTF-8. Bytes that are not UTF-8 (a file name in another encoding) are taken as
// Latin-1 characters, so the key is the same in every run and the JSON can carry it.
std::string simulatedStateKey(const std::string& source, const std::string& path);

// The state file of one data folder. Threads and processes take turns through a lock file beside it;
// each writes only the code it changed, merged into what is on disk at that moment, atomically.
class SimulatedStateStore {
public:
    using Log = std::function<void(const std::string&)>;

    // `log` receives one line per finding (default: standard error).
    SimulatedStateStore(std::filesystem::path file, platform::Clock& clock, Log log = {});

    static std::filesystem::path fileIn(const std::filesystem::path& dataFolder);

    // What the file holds. A damaged file is kept aside ("<name>.<UTC stamp>.damaged") with a log line
    // and nothing is returned for it; refused entries are logged and left out.
    SimulatedStateTable load();

    // Merges one code of one monitor into the file. False, with a log line, when it cannot be written.
    bool store(const std::string& key, std::uint8_t code, platform::SimulatedVcpValue value);

private:
    void log(const std::string& line) const;

    std::filesystem::path file_;
    platform::Clock& clock_;
    Log log_;
};

// Reads `store` on a thread of its own and applies what it holds for the monitors of `source` (their
// definitions' folder) with SimulatedMonitor::setVcp(), each monitor's DDC/CI exchanges held until then,
// so the caller's thread goes on at once. Every VCP set a monitor then takes from the wire is saved
// through `store`; `onSaveFailure` (may be empty) runs for each save that fails. The future is ready
// once the stored values are applied.
std::shared_future<void> useStoredSimulatedState(
    std::shared_ptr<SimulatedStateStore> store, const std::string& source,
    std::vector<std::shared_ptr<platform::SimulatedMonitor>> monitors,
    std::function<void()> onSaveFailure = {});

}  // namespace lumora::sdk
