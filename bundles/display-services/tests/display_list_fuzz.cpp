// The tool's "list" output as the parser reads it, and the placement split.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display_placer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto list = lumora::macservice::parseDisplayList(text, [](const std::string&) {});
    (void)lumora::macservice::toJson(list).dump();
    (void)lumora::macservice::splitPlacementArguments(text);
    return 0;
}
