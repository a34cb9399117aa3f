// displayplacer: the display-arrangement tool as the display-services bundle runs it. "list" prints
// each screen; arguments such as "id:2 res:1920x1080 origin:(1920,0)" move screens. In a GNOME
// session (the desktop's services chosen as the application chooses them) the screens are GNOME's
// monitors, placed for the session through its display configuration and read back from it; in KDE
// Plasma on Wayland they are KWin's outputs, through KDE's output-device and output-management
// protocols; in another X11 session they are RandR's outputs, placed for the X session through RandR;
// otherwise the simulated screens of LUMORA_SIM_SCREENS, moved and resized in the data folder's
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
#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/kde/kde_output_devices.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/shared_file.h"
#include "lumora/platform/sim/simulated_screens.h"
#include "lumora/platform/stored_json.h"
#include "lumora/platform/x11/x11_randr_configuration.h"

namespace {

struct Placement {
    double x = 0, y = 0, width = 0, height = 0;
};

std::filesystem::path placementFile() {
    return lumora::platform::Paths::dataFolder() / "Simulation" / "DisplayPlacement.json";
}

using Placements = std::map<std::uint32_t, Placement>;

// What the file may hold: four numbers for each of a few dozen screens, with room.
constexpr lumora::platform::StoredJsonBounds kPlacementBounds{64 * 1024, lumora::platform::kStoredJsonNestingLimit,
                                                              1024, 256};

void logLine(const std::string& line) { std::fprintf(stderr, "displayplacer: %s\n", line.c_str()); }

// The placements of the file's bytes; nothing for a file that is not an object of them.
std::optional<Placements> parsePlacements(const std::string& bytes) {
    const auto json = lumora::platform::parseStoredJson(bytes, kPlacementBounds);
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
        logLine, kPlacementBounds.bytes);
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

// `why`: the reason the desktop's own arrangement was not chosen, said where there is nothing to list.
int list(const std::string& why) {
    const auto all = screens();
    if (all.empty()) {
        std::fprintf(stderr, "displayplacer: no screens to list: %s\n", why.c_str());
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
        logLine, {}, kPlacementBounds.bytes);
    return written ? 0 : 1;
}

class PlacerLog final : public lumora::platform::SystemLog {
public:
    // What the display configuration says of a placement; the choice of backends is the host's to log.
    void write(lumora::platform::SystemLogType, const std::string& category, const std::string& message) override {
        if (category == "DisplayConfiguration") logLine(message);
    }
};

void printScreen(std::uint32_t id, const lumora::platform::DisplayBounds& b, const std::string& type,
                 int rotation) {
    std::printf("Persistent screen id: 00000000-0000-0000-0000-%012u\n", id);
    std::printf("Contextual screen id: %u\n", id);
    std::printf("Type: %s\n", type.c_str());
    std::printf("Resolution: %.0fx%.0f\n", b.width, b.height);
    std::printf("Hertz: 60\n");
    std::printf("Origin: (%.0f,%.0f)%s\n", b.x, b.y, b.x == 0 && b.y == 0 ? " - main display" : "");
    std::printf("Rotation: %d\n\n", rotation);
}

// The host keeps its main display at (0,0) and places the others about it, left and above at negative
// places; GNOME keeps its layout's top left corner at (0,0) instead. So places here are relative to
// GNOME's primary monitor, the host's main display.
std::pair<double, double> primaryOrigin(const std::vector<lumora::platform::MutterDisplays::PlacedScreen>& screens) {
    for (const auto& placed : screens) {
        if (placed.primary) return {placed.screen.bounds.x, placed.screen.bounds.y};
    }
    return {0, 0};
}

lumora::platform::DisplayBounds aboutPrimary(lumora::platform::DisplayBounds bounds, std::pair<double, double> primary) {
    bounds.x -= primary.first;
    bounds.y -= primary.second;
    return bounds;
}

int listGnome(lumora::platform::MutterDisplays& gnome) {
    const auto screens = gnome.placedScreens();
    if (!screens || screens->empty()) {
        logLine("GNOME's display configuration shows no monitors");
        return 1;
    }
    const auto primary = primaryOrigin(*screens);
    for (const auto& [id, screen, isPrimary] : *screens) {
        printScreen(id, aboutPrimary(screen.bounds, primary), "GNOME monitor " + screen.name, screen.rotationDegrees);
    }
    return 0;
}

// GNOME keeps each monitor's mode here: a size is taken only where it is the monitor's size now.
int placeGnome(lumora::platform::MutterDisplays& gnome, const std::vector<std::string>& arguments) {
    const auto before = gnome.placedScreens();
    if (!before) {
        logLine("GNOME's display configuration does not answer");
        return 1;
    }
    const auto primary = primaryOrigin(*before);
    std::map<std::uint32_t, std::pair<int, int>> origins;
    for (const auto& argument : arguments) {
        std::uint32_t id = 0;
        Placement wanted{-1e9, -1e9, 0, 0};
        if (!parsePlacement(argument, id, wanted)) {
            std::fprintf(stderr, "displayplacer: no placement in \"%s\"\n", argument.c_str());
            return 1;
        }
        const auto screen = std::find_if(before->begin(), before->end(), [id](const auto& s) { return s.displayID == id; });
        if (screen == before->end()) {
            std::fprintf(stderr, "displayplacer: no screen for \"%s\"\n", argument.c_str());
            return 1;
        }
        const auto& bounds = screen->screen.bounds;
        if (wanted.width != 0 && (wanted.width != bounds.width || wanted.height != bounds.height)) {
            std::fprintf(stderr, "displayplacer: screen %u stays %.0fx%.0f: GNOME's monitors keep their modes here\n",
                         id, bounds.width, bounds.height);
            return 1;
        }
        origins[id] = wanted.x == -1e9 ? std::pair<int, int>{int(bounds.x), int(bounds.y)}
                                       : std::pair<int, int>{int(wanted.x + primary.first), int(wanted.y + primary.second)};
    }
    if (const auto reason = gnome.place(origins); !reason.empty()) {
        std::fprintf(stderr, "displayplacer: the screens were not placed: %s\n", reason.c_str());
        return 1;
    }
    // As GNOME shows them now, about its primary monitor as it is now.
    const auto after = gnome.placedScreens().value_or(std::vector<lumora::platform::MutterDisplays::PlacedScreen>{});
    const auto primaryAfter = primaryOrigin(after);
    for (const auto& [id, screen, isPrimary] : after) {
        if (origins.count(id) == 0) continue;
        const auto b = aboutPrimary(screen.bounds, primaryAfter);
        std::printf("screen %u placed at (%.0f,%.0f), %.0fx%.0f\n", id, b.x, b.y, b.width, b.height);
    }
    return 0;
}

// KWin keeps its layout's top-left corner at (0,0); places here are about the host's main display,
// KWin's primary output (kdeHostLayout), as GNOME's are about its primary monitor.
std::pair<double, double> primaryOrigin(lumora::platform::KdeOutputDevices& kde,
                                        const std::vector<lumora::platform::ArrangedScreen>& screens) {
    const auto layout = lumora::platform::kdeHostLayout(screens, kde.primary());
    return {layout.originX, layout.originY};
}

int listKde(lumora::platform::KdeOutputDevices& kde) {
    const auto screens = kde.screens();
    if (!screens || screens->empty()) {
        logLine(screens ? "KWin shows no enabled output" : "KWin does not answer");
        return 1;
    }
    const auto numbers = lumora::platform::kdeOutputNumbers(*screens);
    const auto primary = primaryOrigin(kde, *screens);
    for (const auto& screen : *screens) {
        printScreen(numbers.at(screen.name), aboutPrimary(screen.bounds, primary),
                    "KDE output " + screen.name, screen.rotationDegrees);
    }
    return 0;
}

// KWin keeps each output's mode here: a size is taken only where it is the output's size now.
int placeKde(lumora::platform::KdeOutputDevices& kde, const std::vector<std::string>& arguments) {
    const auto before = kde.screens();
    if (!before) {
        logLine("KWin does not answer");
        return 1;
    }
    const auto numbers = lumora::platform::kdeOutputNumbers(*before);
    const auto primary = primaryOrigin(kde, *before);
    std::map<std::string, std::pair<int, int>> origins;
    std::map<std::string, std::uint32_t> placed;
    for (const auto& argument : arguments) {
        std::uint32_t id = 0;
        Placement wanted{-1e9, -1e9, 0, 0};
        if (!parsePlacement(argument, id, wanted)) {
            std::fprintf(stderr, "displayplacer: no placement in \"%s\"\n", argument.c_str());
            return 1;
        }
        const auto screen = std::find_if(before->begin(), before->end(),
                                         [&](const auto& s) { return numbers.at(s.name) == id; });
        if (screen == before->end()) {
            std::fprintf(stderr, "displayplacer: no screen for \"%s\"\n", argument.c_str());
            return 1;
        }
        const auto& bounds = screen->bounds;
        if (wanted.width != 0 && (wanted.width != bounds.width || wanted.height != bounds.height)) {
            std::fprintf(stderr,
                         "displayplacer: screen %u stays %.0fx%.0f: KWin's outputs keep their modes here\n",
                         id, bounds.width, bounds.height);
            return 1;
        }
        origins[screen->name] = wanted.x == -1e9 ? std::pair<int, int>{int(bounds.x), int(bounds.y)}
                                                 : std::pair<int, int>{int(wanted.x + primary.first),
                                                                       int(wanted.y + primary.second)};
        placed[screen->name] = id;
    }
    if (const auto reason = kde.place(origins); !reason.empty()) {
        std::fprintf(stderr, "displayplacer: the screens were not placed: %s\n", reason.c_str());
        return 1;
    }
    // As KWin shows them now, about its primary output as it is now.
    const auto after = kde.screens().value_or(std::vector<lumora::platform::ArrangedScreen>{});
    const auto primaryAfter = primaryOrigin(kde, after);
    for (const auto& screen : after) {
        const auto id = placed.find(screen.name);
        if (id == placed.end()) continue;
        const auto b = aboutPrimary(screen.bounds, primaryAfter);
        std::printf("screen %u placed at (%.0f,%.0f), %.0fx%.0f\n", id->second, b.x, b.y, b.width, b.height);
    }
    return 0;
}

// RandR's outputs, about the primary one (the host's main display) as GNOME's monitors are.
using X11Outputs = std::vector<lumora::platform::X11DisplayConfiguration::PlacedOutput>;

std::pair<double, double> primaryOrigin(const X11Outputs& outputs) {
    for (const auto& output : outputs) {
        if (output.primary) return {output.bounds.x, output.bounds.y};
    }
    return outputs.empty() ? std::pair<double, double>{0, 0}
                           : std::pair<double, double>{outputs.front().bounds.x, outputs.front().bounds.y};
}

int listX11(lumora::platform::X11DisplayConfiguration& randr) {
    const auto outputs = randr.placedOutputs();
    if (!outputs || outputs->empty()) {
        logLine(outputs ? "RandR shows no output with a picture" : "the X server does not answer");
        return 1;
    }
    const auto primary = primaryOrigin(*outputs);
    for (const auto& output : *outputs) {
        printScreen(output.displayID, aboutPrimary(output.bounds, primary), "RandR output " + output.name,
                    output.rotationDegrees);
    }
    return 0;
}

// RandR keeps each output's mode here: a size is taken only where it is the output's size now.
int placeX11(lumora::platform::X11DisplayConfiguration& randr, const std::vector<std::string>& arguments) {
    const auto before = randr.placedOutputs();
    if (!before) {
        logLine("the X server does not answer");
        return 1;
    }
    const auto primary = primaryOrigin(*before);
    std::map<std::uint32_t, std::pair<int, int>> origins;
    for (const auto& argument : arguments) {
        std::uint32_t id = 0;
        Placement wanted{-1e9, -1e9, 0, 0};
        if (!parsePlacement(argument, id, wanted)) {
            std::fprintf(stderr, "displayplacer: no placement in \"%s\"\n", argument.c_str());
            return 1;
        }
        const auto output =
            std::find_if(before->begin(), before->end(), [id](const auto& o) { return o.displayID == id; });
        if (output == before->end()) {
            std::fprintf(stderr, "displayplacer: no screen for \"%s\"\n", argument.c_str());
            return 1;
        }
        const auto& bounds = output->bounds;
        if (wanted.width != 0 && (wanted.width != bounds.width || wanted.height != bounds.height)) {
            std::fprintf(stderr, "displayplacer: screen %u stays %.0fx%.0f: RandR's outputs keep their modes here\n",
                         id, bounds.width, bounds.height);
            return 1;
        }
        origins[id] = wanted.x == -1e9 ? std::pair<int, int>{int(bounds.x), int(bounds.y)}
                                       : std::pair<int, int>{int(wanted.x + primary.first), int(wanted.y + primary.second)};
    }
    if (const auto reason = randr.place(origins); !reason.empty()) {
        std::fprintf(stderr, "displayplacer: the screens were not placed: %s\n", reason.c_str());
        return 1;
    }
    const auto after = randr.placedOutputs().value_or(X11Outputs{});
    const auto primaryAfter = primaryOrigin(after);
    for (const auto& output : after) {
        if (origins.count(output.displayID) == 0) continue;
        const auto b = aboutPrimary(output.bounds, primaryAfter);
        std::printf("screen %u placed at (%.0f,%.0f), %.0fx%.0f\n", output.displayID, b.x, b.y, b.width, b.height);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: displayplacer list | \"id:<n> [res:<w>x<h>] [origin:(<x>,<y>)]\" ...\n"
            "Lists and places GNOME's monitors where its display configuration answers on the session\n"
            "bus, KWin's outputs in a KDE Plasma session on Wayland, RandR's outputs in another X11\n"
            "session, else a stand-in over the simulated screens of LUMORA_SIM_SCREENS.\n");
        return argc < 2 ? 1 : 0;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool listing = arguments.size() == 1 && arguments[0] == "list";
    // The desktop's display configuration, chosen in the one place; the simulation where it is none of
    // GNOME's (a simulated screen set named makes the choice simulated).
    PlacerLog log;
    lumora::platform::DesktopOpenRequest request;
    request.facts = lumora::platform::readDesktopFacts([](const char* name) { return std::getenv(name); }, {}, false);
    request.services = {lumora::platform::DesktopService::displayConfiguration};
    request.queue = lumora::platform::mainQueuePtr();
    request.log = &log;
    const auto desktop = lumora::platform::DesktopServices::open(std::move(request));
    const auto backend = desktop->choice()[lumora::platform::DesktopService::displayConfiguration].backend;
    auto* gnome = backend == lumora::platform::DesktopBackend::gnome
                      ? dynamic_cast<lumora::platform::MutterDisplays*>(&lumora::platform::systemDisplayConfiguration())
                      : nullptr;
    auto* randr = backend == lumora::platform::DesktopBackend::x11
                      ? dynamic_cast<lumora::platform::X11DisplayConfiguration*>(
                            &lumora::platform::systemDisplayConfiguration())
                      : nullptr;
    auto* kde = backend == lumora::platform::DesktopBackend::kde
                    ? dynamic_cast<lumora::platform::KdeDisplayConfiguration*>(
                          &lumora::platform::systemDisplayConfiguration())
                    : nullptr;
    int status = 0;
    if (gnome) {
        status = listing ? listGnome(*gnome) : placeGnome(*gnome, arguments);
    } else if (randr) {
        status = listing ? listX11(*randr) : placeX11(*randr, arguments);
    } else if (kde) {
        status = listing ? listKde(kde->outputs()) : placeKde(kde->outputs(), arguments);
    } else {
        status = listing
                     ? list(desktop->choice()[lumora::platform::DesktopService::displayConfiguration].reason)
                     : place(arguments);
    }
    desktop->shutDown();
    return status;
}
