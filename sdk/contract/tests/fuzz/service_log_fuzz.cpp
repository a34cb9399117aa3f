// The service log's decoder reads lines of files sent in by users: any line must decrypt or be
// refused, never a fault, and a record the logger wrote must read back as it was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lumora/contract/file_logger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lumora::sdk::FileLogger;
    static const lumora::sdk::KavoCryptKeys keys({"fuzz", "-key", "-of-", "16ch"},
                                                 {"iv--", "of-six", "teench"});
    const std::string text(reinterpret_cast<const char*>(data), size);
    FileLogger::decryptRecord(keys, text);
    const auto line = FileLogger::encryptRecord(keys, text);
    if (line.empty() || FileLogger::decryptRecord(keys, line) != text) std::abort();
    return 0;
}
