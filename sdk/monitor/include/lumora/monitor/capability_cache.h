#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace lumora::platform {
class Clock;
}

namespace lumora::sdk {

class ILogger;

// Removes control and format characters (Unicode Cc and Cf) from both ends of UTF-8 text.
std::string trimControlCharacters(const std::string& utf8);

// The per-user file "UserConfig/CapabilityData.json" of capability strings, one record per monitor
// model and firmware version. Safe across threads and processes: a writer merges its record into what
// is on disk under the file's lock, writes are atomic, and the monitor is read outside the lock.
class CapabilityCache {
public:
    static constexpr const char* kFolderName = "UserConfig";
    static constexpr const char* kFileName = "CapabilityData.json";

    using ReadText = std::function<std::string()>;

    // The capability string of a monitor: the stored one when a record of the same model name and
    // firmware version exists, otherwise `readCapabilities()` (already trimmed), stored unless empty.
    // `readFirmware()` gives the firmware version text ("0" when unknown) and runs once per call
    // after the folder exists. A damaged file (not an array of objects, or far too large to read) is
    // kept aside under a time-stamped name before a new one is written; one that cannot be read at all
    // (a link or a pipe at its name) is left alone and nothing is stored.
    static std::string capabilities(const std::filesystem::path& dataFolder, const std::string& modelName,
                                    const std::string& serialNumber, const ReadText& readFirmware,
                                    const ReadText& readCapabilities, ILogger* logger,
                                    platform::Clock& clock);

    // The name a damaged file is moved to: "CapabilityData.json.<yyyyMMddTHHmmss.SSSZ>.damaged".
    static std::filesystem::path keptAsidePath(const std::filesystem::path& file, platform::Clock& clock);
};

}  // namespace lumora::sdk
