/*
 * Finds the endpoint and key for usage events and forms the request address from them.
 * configuredEndpoint joins the built-in address with the key that readEventKey takes from the
 * environment or the key file. eventRequestUrl then checks both parts before it joins them,
 * whatever their source. The two redacting functions give texts for logs, where the key must not
 * appear.
 */
#include "event_endpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "corvane_build_info.h"
#include "lumora/platform/http_client.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"

namespace lumora::corvane {

namespace {

constexpr const char* kPath = "/api/app_event?code=";

std::string trimmed(std::string text) {
    // Takes unsigned char because std::isspace is undefined for negative values, which a plain
    // char above 127 can have.
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

std::string withoutTrailingSlash(std::string address) {
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address;
}

// Refuses characters such as '&' and '#', which would end the code parameter early: "abc&other=1"
// would add a second one.
bool isUrlSafeBase64(const std::string& key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '=';
    });
}

}  // namespace

std::filesystem::path eventKeyFile() {
    return platform::Paths::configFolder() / "LumoraCenter" / "usage-event-key";
}

std::optional<std::string> readEventKey(const std::filesystem::path& keyFile, platform::SystemLog& log) {
    if (const char* fromEnvironment = std::getenv("LUMORA_EVENT_KEY"); fromEnvironment && *fromEnvironment) {
        return trimmed(fromEnvironment);
    }
    // O_NOFOLLOW and fstat on the open file: the checks and the read concern the same regular file.
    int fd = ::open(keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A missing file and a symbolic link both end here without a log line. Just a file that opens
    // but fails the checks below is reported.
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::string key;
    // fstat has to come first, as the other tests read what it fills in. Mode 0644 leaves 044
    // under the group and other mask and is refused; 0600 leaves 0.
    bool accepted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
                    (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    if (accepted) {
        char buffer[512];
        ssize_t count = 0;
        // The size test bounds the memory used, however large the file is.
        while ((count = ::read(fd, buffer, sizeof buffer)) > 0 && key.size() < 4096) {
            key.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
    if (!accepted) {
        log.write(platform::SystemLogType::Error, kLogCategory,
                  "[Corvane] key file " + keyFile.string() +
                      " refused: it must be a file of this user readable by nobody else (mode 0600)");
        return std::nullopt;
    }
    key = trimmed(std::move(key));
    if (key.empty()) {
        return std::nullopt;
    }
    return key;
}

std::optional<EventEndpoint> configuredEndpoint(platform::SystemLog& log) {
    // With no address the key is not looked up at all, so a loose key file is not reported either.
    std::string address = kCorvaneEndpointAddress;
    if (address.empty()) {
        return std::nullopt;
    }
    auto key = readEventKey(eventKeyFile(), log);
    if (!key) {
        return std::nullopt;
    }
    return EventEndpoint{std::move(address), std::move(*key)};
}

std::optional<std::string> eventRequestUrl(const EventEndpoint& endpoint, platform::SystemLog& log) {
    const std::string address = withoutTrailingSlash(endpoint.address);
    auto parts = platform::parseUrl(address);
    if (!parts || parts->scheme != "https" || parts->host.empty()) {
        log.write(platform::SystemLogType::Error, kLogCategory,
                  "[Corvane] event endpoint refused: not an https address: " + address);
        return std::nullopt;
    }
    if (!isUrlSafeBase64(endpoint.key)) {
        log.write(platform::SystemLogType::Error, kLogCategory,
                  "[Corvane] event key refused: it holds characters outside URL-safe base64");
        return std::nullopt;
    }
    return address + kPath + endpoint.key;
}

std::string redactedEventUrl(const EventEndpoint& endpoint) {
    return withoutTrailingSlash(endpoint.address) + kPath + "REDACTED";
}

std::string redactKey(std::string text, const std::string& key) {
    // An empty key is found at every position, so the loop below would insert text without end.
    if (key.empty()) {
        return text;
    }
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), "REDACTED");
    }
    return text;
}

}  // namespace lumora::corvane
