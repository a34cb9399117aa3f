/*
 * Writes each message to syslog(3) under the user facility as "subsystem[category]: message", and
 * repeats it on stderr if LUMORA_SYSLOG_STDERR was exactly "1" when the object was constructed.
 */
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumora/platform/system_log.h"

namespace lumora::platform {

Syslog::Syslog(std::string subsystem) : subsystem_(std::move(subsystem)) {
    const char* echo = std::getenv("LUMORA_SYSLOG_STDERR");
    echo_ = echo != nullptr && std::strcmp(echo, "1") == 0;
}

void Syslog::write(SystemLogType type, const std::string& category, const std::string& message) {
    // A type that is neither Error nor Info goes out as LOG_DEBUG.
    const int priority = type == SystemLogType::Error ? LOG_ERR : type == SystemLogType::Info ? LOG_INFO : LOG_DEBUG;
    // syslog(3) keeps the identifier pointer, so pass it with every call instead of openlog().
    ::syslog(LOG_USER | priority, "%s[%s]: %s", subsystem_.c_str(), category.c_str(), message.c_str());
    if (echo_) {
        std::fprintf(stderr, "%s[%s]: %s\n", subsystem_.c_str(), category.c_str(), message.c_str());
    }
}

}  // namespace lumora::platform
