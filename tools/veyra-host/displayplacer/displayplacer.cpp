// displayplacer: the display-arrangement tool as the display-services bundle runs it, over the
// simulated screens of LUMORA_SIM_SCREENS. "list" prints each screen; arguments such as
// "id:2 res:1920x1080 origin:(1920,0)" move and resize screens, kept in the data folder's
// Simulation/DisplayPlacement.json for the next runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/shared_file.h"
#include "lumora/platform/sim/simulated_screens.h"
#include "lumora/platform/stored_json.h"

namespace {

struct Placement {
    double x = 0, y = 0, width = 0, height = 0;
};

std::filesystem::path placementFile() {
    return lumora::platform::Paths::dataFolder() / "Simulation" / "DisplayPlacement.json";
}

using Placements = std::map<std::uint32_t, Placement>;

void logLine(const std::string& line) { std::fprintf(stderr, "displayplacer: %s\n", line.c_str()); }

// The placements of the file's bytes; nothing for a file that is not an object of them.
std::optional<Placements> parsePlacements(const std::string& bytes) {
    const auto json = lumora::platform::parseStoredJson(bytes);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    Placements placements;
    for (const auto& [id, value] : json->items()) {
        if (value.is_array() && value.size() == 4 &&
            std::all_of(value.begin(), value.end(), [](const auto& v) { return v.is_number(); })) {
            placements[static_cast<std::uint32_t>(std::strtoul(id.c_str(), nullptr, 10))] = {
                value[0].get<double>(), value[1].get<double>(), value[2].get<double>(),
                value[3].get<double>()};
        }
    }
    return placements;
}

std::string placementsText(const Placements& placements) {
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [id, p] : placements) {
        stored[std::to_string(id)] = {p.x, p.y, p.width, p.height};
    }
    return stored.dump(2) + "\n";
}

// As every stored file: a damaged one is kept aside, and anything that is not a file of ours (a pipe, a
// link) is neither waited on nor trusted.
Placements readPlacements() {
    std::optional<Placements> placements;
    lumora::platform::loadSharedFile(
        placementFile(), lumora::platform::systemClock(),
        [&placements](const std::string& bytes) {
            placements = parsePlacements(bytes);
            return placements.has_value();
        },
        logLine);
    return placements.value_or(Placements{});
}

std::vector<lumora::platform::SimulatedScreen> screens() {
    std::vector<lumora::platform::SimulatedScreen> result;
    if (const char* file = std::getenv("LUMORA_SIM_SCREENS"); file != nullptr && *file != '\0') {
        result = lumora::platform::loadSimulatedScreens(file);
    }
    const auto placements = readPlacements();
    for (auto& screen : result) {
        if (auto found = placements.find(screen.displayId); found != placements.end()) {
            screen.bounds = {found->second.x, found->second.y, found->second.width, found->second.height};
        }
    }
    return result;
}

int list() {
    const auto all = screens();
    if (all.empty()) {
        std::fprintf(stderr, "displayplacer: no simulated screens (set LUMORA_SIM_SCREENS)\n");
        return 1;
    }
    for (const auto& screen : all) {
        const auto& b = screen.bounds;
        std::printf("Persistent screen id: 00000000-0000-0000-0000-%012u\n", screen.displayId);
        std::printf("Contextual screen id: %u\n", screen.displayId);
        std::printf("Type: simulated screen\n");
        std::printf("Resolution: %.0fx%.0f\n", b.width, b.height);
        std::printf("Hertz: 60\n");
        std::printf("Origin: (%.0f,%.0f)%s\n", b.x, b.y, b.x == 0 && b.y == 0 ? " - main display" : "");
        std::printf("Rotation: 0\n\n");
    }
    return 0;
}

// "id:<n> res:<w>x<h> origin:(<x>,<y>)", each part but the id optional.
bool parsePlacement(const std::string& argument, std::uint32_t& id, Placement& placement) {
    std::istringstream parts(argument);
    std::string part;
    bool haveId = false;
    while (parts >> part) {
        long long a = 0, b = 0;
        char tail = 0;
        if (std::sscanf(part.c_str(), "id:%lld%c", &a, &tail) == 1 && a >= 0) {
            id = static_cast<std::uint32_t>(a);
            haveId = true;
        } else if (std::sscanf(part.c_str(), "res:%lldx%lld%c", &a, &b, &tail) == 2 && a > 0 && b > 0) {
            placement.width = static_cast<double>(a);
            placement.height = static_cast<double>(b);
        } else if (std::sscanf(part.c_str(), "origin:(%lld,%lld)%c", &a, &b, &tail) == 2) {
            placement.x = static_cast<double>(a);
            placement.y = static_cast<double>(b);
        } else {
            return false;
        }
    }
    return haveId;
}

int place(const std::vector<std::string>& arguments) {
    auto all = screens();
    Placements changed;
    for (const auto& argument : arguments) {
        std::uint32_t id = 0;
        auto screen = std::find_if(all.begin(), all.end(), [&](const auto& s) {
            Placement ignored;
            return parsePlacement(argument, id, ignored) && s.displayId == id;
        });
        if (screen == all.end()) {
            std::fprintf(stderr, "displayplacer: no screen for \"%s\"\n", argument.c_str());
            return 1;
        }
        Placement placement{screen->bounds.x, screen->bounds.y, screen->bounds.width, screen->bounds.height};
        parsePlacement(argument, id, placement);
        changed[id] = placement;
        std::printf("screen %u placed at (%.0f,%.0f), %.0fx%.0f\n", id, placement.x, placement.y,
                    placement.width, placement.height);
    }
    std::error_code error;
    std::filesystem::create_directories(placementFile().parent_path(), error);
    // Another run may place other screens at the same time: only the screens placed here are merged
    // into what the file holds now, under its lock.
    Placements onDisk;
    const bool written = lumora::platform::mergeIntoSharedFile(
        placementFile(), lumora::platform::systemClock(),
        [&onDisk](const std::string& bytes) {
            auto parsed = parsePlacements(bytes);
            onDisk = parsed.value_or(Placements{});
            return parsed.has_value();
        },
        [&] {
            for (const auto& [id, placement] : changed) {
                onDisk[id] = placement;
            }
            return placementsText(onDisk);
        },
        logLine);
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: displayplacer list | \"id:<n> [res:<w>x<h>] [origin:(<x>,<y>)]\" ...\n"
            "A stand-in over the simulated screens of LUMORA_SIM_SCREENS.\n");
        return argc < 2 ? 1 : 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        return list();
    }
    return place(std::vector<std::string>(argv + 1, argv + argc));
}
