#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lumora/corvane/app_event.h"

namespace lumora::platform {
class SystemLog;
}

namespace lumora::corvane {

// The category of the library's system-log lines.
inline constexpr const char* kLogCategory = "Corvane";

// The key file under the configuration folder: "<config>/LumoraCenter/usage-event-key".
std::filesystem::path eventKeyFile();

// The key from LUMORA_EVENT_KEY, else from `keyFile`, which must be a regular file of this user that
// nobody else may read or write (a looser file is refused with a log line). Nothing when neither gives
// one.
std::optional<std::string> readEventKey(const std::filesystem::path& keyFile, platform::SystemLog& log);

// The configured endpoint of the application: the address of the product settings and the key above.
std::optional<EventEndpoint> configuredEndpoint(platform::SystemLog& log);

// "<address>/api/app_event?code=<key>", or nothing (with a log line that never holds the key) when the
// address is no https address or the key has characters outside URL-safe base64.
std::optional<std::string> eventRequestUrl(const EventEndpoint& endpoint, platform::SystemLog& log);

// The request address as it may be logged: the key replaced by "REDACTED".
std::string redactedEventUrl(const EventEndpoint& endpoint);

// `text` with every occurrence of the key replaced by "REDACTED".
std::string redactKey(std::string text, const std::string& key);

}  // namespace lumora::corvane
