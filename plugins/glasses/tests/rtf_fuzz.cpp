// The licence text is read from a file: any bytes must convert or be refused without a fault, and
// what converts must be a whole document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/rtf_to_html.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto html = lumora::veyra::rtfToHtml(text)) {
        if (html->find("</body></html>") == std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
