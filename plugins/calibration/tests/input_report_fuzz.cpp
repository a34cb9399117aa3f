// The dial's input reports and the capability lists the plug-in reads: any bytes must be safe.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "capability_list.h"
#include "input_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::calibration;
    const std::vector<std::uint8_t> report(data, data + size);
    if (const auto type = classifyReport(report)) {
        (void)inputValue(*type, report);
    }
    (void)isRelease(report);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& piece : capabilityList(text, "FB")) {
        (void)hexNumber(piece);
    }
    (void)capabilityList(text, "E3");
    return 0;
}
