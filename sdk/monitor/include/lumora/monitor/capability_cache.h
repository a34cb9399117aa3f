#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "lumora/platform/stored_json.h"

namespace lumora::platform {
class Clock;
}

namespace lumora::sdk {

class ILogger;

// Removes control and format characters (Unicode Cc and Cf) from both ends of UTF-8 text.
std::string trimControlCharacters(const std::string& utf8);

// A capability string as read from a monitor: whole when the monitor sent its terminating chunk and
// the string's parentheses balance. A cut one is of use for the run that read it, never stored.
struct CapabilityText {
    std::string text;
    bool whole = false;
};
// Whether every parenthesis of a capability string closes, and none closes what was never opened.
bool parenthesesBalanced(const std::string& capabilities);

// The per-user file "UserConfig/CapabilityData.json" of capability strings, one record per monitor
// model and firmware version. Safe across threads and processes: a writer merges its record into what
// is on disk under the file's lock, writes are atomic, and the monitor is read outside the lock.
class CapabilityCache {
public:
    static constexpr const char* kFolderName = "UserConfig";
    static constexpr const char* kFileName = "CapabilityData.json";
    // What the file may hold: a record of some 4 KB at most (a capability string is 128 replies of 32
    // bytes at most) for each of a few hundred monitors, with room. A file past it is damaged.
    static constexpr platform::StoredJsonBounds kFileBounds{2 * 1024 * 1024, platform::kStoredJsonNestingLimit,
                                                            4096, 8 * 1024};

    using ReadText = std::function<std::string()>;
    using ReadCapabilityText = std::function<CapabilityText()>;

    // The capability string of a monitor: the stored one when a record of the same model name and
    // firmware version exists, otherwise `readCapabilities()` (already trimmed), stored unless empty.
    // `readFirmware()` gives the firmware version text ("0" when unknown) and runs once per call
    // after the folder exists. A damaged file (not an array of objects, or past kFileBounds) is
    // kept aside under a time-stamped name before a new one is written; one that cannot be read at all
    // (a link or a pipe at its name) is left alone and nothing is stored. Its lines are in the user's
    // language: Traditional Chinese where the locale (LC_ALL, LC_MESSAGES, LANG) asks for it, else
    // English.
    static std::string capabilities(const std::filesystem::path& dataFolder, const std::string& modelName,
                                    const std::string& serialNumber, const ReadText& readFirmware,
                                    const ReadText& readCapabilities, ILogger* logger,
                                    platform::Clock& clock);
    // As above, storing what the monitor answered only when it was read whole; a cut string is
    // answered for this call, with a log line, and the monitor is asked again next time.
    static std::string capabilities(const std::filesystem::path& dataFolder, const std::string& modelName,
                                    const std::string& serialNumber, const ReadText& readFirmware,
                                    const ReadCapabilityText& readCapabilities, ILogger* logger,
                                    platform::Clock& clock);

    // The name a damaged file is moved to: "CapabilityData.json.<yyyyMMddTHHmmss.SSSZ>.damaged".
    static std::filesystem::path keptAsidePath(const std::filesystem::path& file, platform::Clock& clock);
};

}  // namespace lumora::sdk
