#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/process_runner.h"

namespace lumora::macservice {

// One display of the arrangement tool's "list" output.
struct DisplayPlacerInfo {
    std::int64_t displayID = 0;
    std::int64_t resH = 0;
    std::int64_t resV = 0;
    std::int64_t originX = 0;
    std::int64_t originY = 0;
    bool operator==(const DisplayPlacerInfo&) const = default;
};

struct DisplayPlacerInfoList {
    std::int64_t count = 0;
    std::vector<DisplayPlacerInfo> infos;
};

// Compact {"count":N,"infos":[{"displayID":…,"resH":…,"resV":…,"originX":…,"originY":…},…]}.
nlohmann::ordered_json toJson(const DisplayPlacerInfoList& list);

// The displays of the tool's "list" text, in output order: for each, "Contextual screen id: <id>",
// later "Resolution: <w>x<h>", later "Origin: (<x>,<y>)". An entry with a field that does not read as a
// signed 64-bit number is skipped, and `skipped` (when given) hears of it.
DisplayPlacerInfoList parseDisplayList(const std::string& output,
                                       const std::function<void(const std::string&)>& skipped = {});

// The host's placement text split into arguments: the text between each pair of double quotes on one
// line, in order; everything else is dropped.
std::vector<std::string> splitPlacementArguments(const std::string& input);

// Runs the display-arrangement tool "displayplacer" from the folder beside the bundle, never from the
// working directory or the search path. Lines for the console go to `console`.
class DisplayPlacerHelper {
public:
    DisplayPlacerHelper(platform::ProcessRunner& runner, std::filesystem::path tool,
                        std::function<void(const std::string&)> console);

    DisplayPlacerInfoList getDisplayList();
    void placeDisplay(const std::vector<std::string>& arguments);
    // The tool's output (standard output and error interleaved), or nothing when it cannot be started
    // or its output is no valid UTF-8.
    std::optional<std::string> runCommand(const std::vector<std::string>& arguments);

private:
    platform::ProcessRunner& runner_;
    std::filesystem::path tool_;
    std::function<void(const std::string&)> console_;
};

}  // namespace lumora::macservice
