// Capability strings come from monitor firmware: every parser of them must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pippbp/pippbp_tables.h"
#include "shell/capability_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)lumora::multimonitor::parsePIPPBPCapability(text);
    (void)lumora::multimonitor::parseKVMCapability(text);
    (void)lumora::multimonitor::parseInputSourceList(text);
    return 0;
}
