#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace lumora::platform {

enum class SystemLogType { Debug, Info, Error };

// The system's own log, for messages that must not go into the suite's encrypted file log (the
// logger's own failures, display binding). Thread-safe.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(SystemLogType type, const std::string& category, const std::string& message) = 0;
};

// syslog(3) under the given subsystem identifier; with LUMORA_SYSLOG_STDERR=1 also on stderr.
class Syslog final : public SystemLog {
public:
    explicit Syslog(std::string subsystem);
    void write(SystemLogType type, const std::string& category, const std::string& message) override;

private:
    std::string subsystem_;
    bool echo_;
};

// Keeps the messages in memory, for tests.
class MemorySystemLog final : public SystemLog {
public:
    struct Entry {
        SystemLogType type;
        std::string category;
        std::string message;
    };

    void write(SystemLogType type, const std::string& category, const std::string& message) override;
    std::vector<Entry> entries() const;
    bool contains(const std::string& message) const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace lumora::platform
