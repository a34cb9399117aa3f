// Mode-capability assets are files of the bundle: any bytes must be accepted or rejected cleanly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/mode_config_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lumora::presets::ModeConfigPaser::decodeModeCapability(nullptr, text);
    lumora::presets::scanHexUInt32(text);
    return 0;
}
