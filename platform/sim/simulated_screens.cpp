/*
 * Builds a list of simulated screens from JSON, given a directory of monitor files, one file with
 * a "screens" array, or one monitor definition. Problems are appended to an optional error list: a
 * bad entry is skipped, while an unusable file yields an empty result. Display ids are assigned as
 * the entries are read, and a last pass places the screens that came without a size.
 */
#include "lumora/platform/sim/simulated_screens.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lumora/platform/sim/simulated_monitor.h"

namespace lumora::platform {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::uint32_t kFirstDisplayNumber = 2;  // 1 is left to a built-in panel
constexpr double kDefaultWidth = 2560;
constexpr double kDefaultHeight = 1440;

// Callers that pass no list lose the message, but the load goes on the same way.
void note(std::vector<std::string>* errors, const std::string& message) {
    if (errors) {
        errors->push_back(message);
    }
}

std::optional<Json> readJson(const fs::path& file, std::vector<std::string>* errors) {
    std::ifstream stream(file);
    if (!stream) {
        note(errors, file.string() + ": cannot be read");
        return std::nullopt;
    }
    std::stringstream text;
    text << stream.rdbuf();
    // The last argument turns exceptions off, so bad text comes back as a discarded value.
    auto parsed = Json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) {
        note(errors, file.string() + ": not JSON");
        return std::nullopt;
    }
    return parsed;
}

// Characters that are not hex digits are skipped and an odd last digit is dropped: "00 FF-1" gives
// the bytes 00 and FF.
std::vector<std::uint8_t> hexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

SimulatedScreen screenOfMonitor(std::shared_ptr<SimulatedMonitor> monitor, std::uint32_t displayId) {
    SimulatedScreen screen;
    screen.displayId = displayId;
    screen.edid = monitor->edid();
    // An EDID base block is 128 bytes long; extension blocks after it are cut off.
    if (screen.edid.size() > 128) {
        screen.edid.resize(128);
    }
    screen.channel = std::move(monitor);
    return screen;
}

// Accepts whole numbers from 1 to 0xFFFFFFFF and otherwise uses the fallback. The range is checked
// in 64 bits before narrowing, so 4294967298 falls back instead of turning into 2.
std::uint32_t displayIdOf(const Json& object, std::uint32_t fallback) {
    const auto id = object.find("displayId");
    return id != object.end() && id->is_number_unsigned() && id->get<std::uint64_t>() <= 0xFFFFFFFFull &&
                   id->get<std::uint64_t>() != 0
               ? static_cast<std::uint32_t>(id->get<std::uint64_t>())
               : fallback;
}

// Fields of an unexpected type, such as a string in bounds or builtIn, make the JSON library
// throw; loadSimulatedScreens catches that and gives up the whole set.
std::vector<SimulatedScreen> screenSet(const Json& root, const fs::path& base,
                                       std::vector<std::string>* errors) {
    std::vector<SimulatedScreen> screens;
    std::uint32_t next = kFirstDisplayNumber;
    for (const auto& entry : root.at("screens")) {
        if (!entry.is_object()) {
            note(errors, "a screen is not an object");
            continue;
        }
        SimulatedScreen screen;
        const auto monitor = entry.find("monitor");
        if (monitor != entry.end()) {
            std::string error;
            std::shared_ptr<SimulatedMonitor> simulated;
            if (monitor->is_string()) {
                // A relative path is resolved against the directory of the set file; an absolute
                // one replaces it.
                simulated = SimulatedMonitor::fromFile(base / monitor->get<std::string>(), &error);
            } else if (auto definition = SimulatedMonitorDefinition::fromJson(monitor->dump(), &error)) {
                simulated = std::make_shared<SimulatedMonitor>(std::move(*definition));
            }
            if (!simulated) {
                note(errors, "screen monitor: " + error);
                // The entry is skipped before next moves, so it uses up no display id.
                continue;
            }
            // The 0 is a placeholder, replaced below by the entry's own id or the next number.
            screen = screenOfMonitor(std::move(simulated), 0);
        } else if (const auto edid = entry.find("edid"); edid != entry.end() && edid->is_string()) {
            screen.edid = hexBytes(edid->get<std::string>());
        }
        screen.displayId = displayIdOf(entry, next);
        // Keeps automatic ids above those given so far: entries with no id, id 10 and no id become
        // 2, 10 and 11.
        next = std::max(next, screen.displayId) + 1;
        screen.builtIn = entry.value("builtIn", false);
        if (const auto mirror = entry.find("mirrorOf");
            mirror != entry.end() && mirror->is_number_unsigned()) {
            screen.mirrorOf = mirror->get<std::uint32_t>();
        }
        // Read as x, y, width and height. Another shape is ignored, which leaves the screen to the
        // placement in loadSimulatedScreens.
        if (const auto bounds = entry.find("bounds");
            bounds != entry.end() && bounds->is_array() && bounds->size() == 4) {
            screen.bounds = {(*bounds)[0].get<double>(), (*bounds)[1].get<double>(),
                             (*bounds)[2].get<double>(), (*bounds)[3].get<double>()};
        }
        screens.push_back(std::move(screen));
    }
    return screens;
}

}  // namespace

std::vector<SimulatedScreen> loadSimulatedScreens(const fs::path& path, std::vector<std::string>* errors) {
    std::vector<SimulatedScreen> screens;
    std::error_code error;
    // With the error code, a missing path counts as no directory instead of throwing, and readJson
    // then reports it.
    if (fs::is_directory(path, error)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(path, error)) {
            if (entry.path().extension() == ".json") {
                files.push_back(entry.path());
            }
        }
        // Directory order is unspecified; sorting keeps the automatic ids and positions the same
        // from run to run.
        std::sort(files.begin(), files.end());
        std::uint32_t next = kFirstDisplayNumber;
        for (const auto& file : files) {
            std::string reason;
            auto monitor = SimulatedMonitor::fromFile(file, &reason);
            if (!monitor) {
                note(errors, reason);
                continue;
            }
            // The file is parsed a second time just for its displayId. If that fails, the next
            // number is used and nothing is reported.
            const auto definition = readJson(file, nullptr);
            const std::uint32_t id =
                definition && definition->is_object() ? displayIdOf(*definition, next) : next;
            next = std::max(next, id) + 1;
            screens.push_back(screenOfMonitor(std::move(monitor), id));
        }
    } else {
        const auto root = readJson(path, errors);
        if (!root || !root->is_object()) {
            if (root) {
                note(errors, path.string() + ": not a screen set or a monitor definition");
            }
            return {};
        }
        if (root->contains("screens") && root->at("screens").is_array()) {
            try {
                screens = screenSet(*root, path.parent_path(), errors);
            } catch (const Json::exception& exception) {
                note(errors, path.string() + ": " + exception.what());
                return {};
            }
        } else {
            // An object without a "screens" array is taken to be a single monitor.
            std::string reason;
            auto monitor = SimulatedMonitor::fromFile(path, &reason);
            if (!monitor) {
                note(errors, reason);
                return {};
            }
            screens.push_back(screenOfMonitor(std::move(monitor), displayIdOf(*root, kFirstDisplayNumber)));
        }
    }
    double nextX = 0;
    for (auto& screen : screens) {
        // A screen without a size goes to the right of those before it in the list. If the first
        // has none, it spans 0 to 2560; a second at x 3000 with width 1920 moves nextX to 4920,
        // where a third without a size starts.
        if (screen.bounds.width == 0 && screen.bounds.height == 0) {
            screen.bounds = {nextX, 0, kDefaultWidth, kDefaultHeight};
        }
        nextX = std::max(nextX, screen.bounds.x + screen.bounds.width);
    }
    return screens;
}

}  // namespace lumora::platform
