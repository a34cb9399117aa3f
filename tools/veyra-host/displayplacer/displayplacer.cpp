// displayplacer: the display-arrangement tool as the display-services bundle runs it, over the
// simulated screens of LUMORA_SIM_SCREENS. "list" prints each screen; arguments such as
// "id:2 res:1920x1080 origin:(1920,0)" move and resize screens, kept in the data folder's
// Simulation/DisplayPlacement.json for the next runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lumora/platform/paths.h"
#include "lumora/platform/sim/simulated_screens.h"

namespace {

struct Placement {
    double x = 0, y = 0, width = 0, height = 0;
};

std::filesystem::path placementFile() {
    return lumora::platform::Paths::dataFolder() / "Simulation" / "DisplayPlacement.json";
}

std::map<std::uint32_t, Placement> readPlacements() {
    std::map<std::uint32_t, Placement> placements;
    std::ifstream in(placementFile());
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_object()) {
        return placements;
    }
    for (const auto& [id, value] : json.items()) {
        if (value.is_array() && value.size() == 4 &&
            std::all_of(value.begin(), value.end(), [](const auto& v) { return v.is_number(); })) {
            placements[static_cast<std::uint32_t>(std::strtoul(id.c_str(), nullptr, 10))] = {
                value[0].get<double>(), value[1].get<double>(), value[2].get<double>(),
                value[3].get<double>()};
        }
    }
    return placements;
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
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [id, p] : readPlacements()) {
        stored[std::to_string(id)] = {p.x, p.y, p.width, p.height};
    }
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
        stored[std::to_string(id)] = {placement.x, placement.y, placement.width, placement.height};
        std::printf("screen %u placed at (%.0f,%.0f), %.0fx%.0f\n", id, placement.x, placement.y,
                    placement.width, placement.height);
    }
    std::filesystem::create_directories(placementFile().parent_path());
    if (!lumora::platform::writeFileAtomically(placementFile(), stored.dump(2) + "\n")) {
        std::fprintf(stderr, "displayplacer: cannot write %s\n", placementFile().c_str());
        return 1;
    }
    return 0;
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
