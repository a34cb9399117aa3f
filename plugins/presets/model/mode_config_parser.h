#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/contract/bundle.h"
#include "lumora/monitor/vcp_api.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

class PelloraContext;

// Which adjustments one picture mode of a line lets the user change, from the line's asset.
struct UIModeControlAbleByConfig {
    std::string series;
    std::string version;
    std::uint32_t modeIndex = 0;
    std::string modeName;
    bool sharpness = false;
    bool glidara = false;
    bool blueLightFilter = false;
    bool brightness = false;
    bool contrast = false;
    bool saturation = false;
    bool hue = false;
    bool gainR = false;
    bool gainG = false;
    bool gainB = false;
    bool offsetR = false;
    bool offsetG = false;
    bool offsetB = false;
    bool blackLevelSignal = false;
    bool colorTemp = false;
    bool gamma = false;
    bool backlight = false;
    bool inputRange = false;
    bool umbrex = false;
    bool inputAutoRotation = false;
    bool dnlr = false;
};

using ModeCapabilityRows = std::vector<UIModeControlAbleByConfig>;

// The mode-capability assets "DisplayModeCapability_<line>": a JSON array of blocks, each with a
// "FileInfo" object ("Series", "Version") and a "ModeCapabilities" array of mode objects whose 30
// members are all required JSON strings; a flag is true only for the text "True".
struct ModeConfigPaser {
    ModeConfigPaser() = delete;

    // The asset name of a line; nothing for NONE and LightBar.
    static std::optional<std::string> assetName(sdk::ProductLine line);

    // Loads the line's asset from the bundle into the context's rows of that line. A line whose asset
    // is missing or rejected is left without rows (never with another line's). Blocks for the file.
    static void loadModeCapability(PelloraContext& context, sdk::ProductLine deviceSeries,
                                   sdk::ILogger* logger, const sdk::BundlePtr& bundle);

    // The rows of an asset, blocks and modes in order; nothing (with the error line logged) when the
    // bytes are rejected. All or nothing.
    static std::optional<ModeCapabilityRows> decodeModeCapability(sdk::ILogger* logger,
                                                                  std::string_view data);
};

// "ModeIndex" as hexadecimal: leading white space skipped, an optional 0x/0X, digits up to the first
// other character; 0 without digits, 4294967295 when too large.
std::uint32_t scanHexUInt32(std::string_view text);

}  // namespace lumora::presets
