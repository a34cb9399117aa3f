#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/monitor/display_manager.h"
#include "lumora/platform/clock.h"

namespace lumora::sdk {

// One monitor of the C interface's list.
struct MonitorData {
    std::uint32_t displayID = 0;
    std::optional<std::string> name;
    std::optional<std::string> serialNumber;
    std::shared_ptr<platform::I2CChannel> platformService;
};

// The C interface's monitor list: the maker's monitors of the profiler-form listing that are online
// and have a channel. Thread-safe: a rebuild replaces the list whole, lookups copy an entry out.
class MonitorList {
public:
    MonitorList(DisplayManager& manager, platform::Clock& clock, std::FILE* out);

    // The process's list, on DisplayManager::shared() and standard output.
    static MonitorList& shared();

    // Builds the list again from the listing, printing what it finds; returns the new list.
    std::vector<MonitorData> rebuild();
    // Builds the list again with the monitor of that display number only, when it is one of the
    // maker's with a channel: no other display is read or printed, and a display the listing gives
    // to another maker is not read either. Returns the monitor.
    std::optional<MonitorData> rebuildWith(std::uint32_t displayID);
    std::optional<MonitorData> find(std::uint32_t displayID) const;

    platform::Clock& clock() const;
    // For tests: the clock of the monitor traffic (nullptr: the one given at construction).
    void setClock(platform::Clock* clock);

    // "2560.0", "-1920.0", "0.5": a double as its shortest decimal text with at least one decimal.
    static std::string doubleText(double value);

private:
    // rebuild() for every display of the listing, or for the one display `only` names.
    std::vector<MonitorData> build(std::optional<std::uint32_t> only);

    // The model name and serial number a build read from a monitor's EDID over its channel. The next
    // build takes them again without the 50 ms read while the same channel object (the bus stayed
    // open) leads to a display the listing still names and numbers the same.
    struct EdidNames {
        std::shared_ptr<platform::I2CChannel> channel;
        std::string listedName;
        std::string listedSerial;
        std::pair<std::string, std::string> names;
    };

    DisplayManager& manager_;
    platform::Clock& defaultClock_;
    std::FILE* out_;
    mutable std::mutex mutex_;
    platform::Clock* clock_ = nullptr;
    std::vector<MonitorData> monitors_;
    std::vector<EdidNames> edidNames_;  // the last build's reads, guarded by rebuildMutex_
    std::mutex rebuildMutex_;
};

}  // namespace lumora::sdk
