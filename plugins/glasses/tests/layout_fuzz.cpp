// Stored custom layouts are read back from the user's settings file: any text must decode or fail
// cleanly, and what decodes must encode and decode to the same screens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/layout_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto layout = lumora::veyra::decodeLayout(text)) {
        const auto again = lumora::veyra::decodeLayout(lumora::veyra::encodeLayout(*layout));
        if (!again || *again != *layout) {
            std::abort();
        }
    }
    return 0;
}
