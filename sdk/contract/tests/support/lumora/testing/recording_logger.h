/*
 * Collects log output in memory so that a test can check it afterwards. Both log forms end in one
 * locked append, and the queries work on a copy taken under the same lock, so they see the lines
 * logged up to that moment, in order.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/contract/logger.h"

namespace lumora::testing {

// A logger that keeps every line it is given, with its level; a tagged line reads "tag;message".
// Any thread may log.
class RecordingLogger final : public sdk::ILogger {
public:
    struct Line {
        sdk::LoggerLevel level;
        std::string message;
    };

    // The lowest threshold, so code that asks before logging does not hold back detail.
    sdk::LoggerLevel miniumLogLevel() const override { return sdk::LoggerLevel::Trace; }
    void setMiniumLogLevel(sdk::LoggerLevel) override {}
    void log(sdk::LoggerLevel level, const std::string& message) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, message});
    }
    void log(sdk::LoggerLevel level, const std::string& tag, const std::string& message) override {
        // Goes through the other overload, which takes the lock; locking here too would lock the
        // non-recursive mutex twice. Tag "net" with message "up" is kept as "net;up".
        log(level, tag + ";" + message);
    }
    bool initLogFile(const std::string&) override { return true; }

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& line : lines()) texts.push_back(line.message);
        return texts;
    }
    std::vector<std::string> messages(sdk::LoggerLevel level) const {
        std::vector<std::string> texts;
        for (const auto& line : lines()) {
            if (line.level == level) texts.push_back(line.message);
        }
        return texts;
    }
    // True when a line is exactly `message`.
    bool contains(const std::string& message) const {
        const auto texts = messages();
        return std::find(texts.begin(), texts.end(), message) != texts.end();
    }
    // How many lines hold `part` anywhere.
    int count(const std::string& part) const {
        // Counts lines, not occurrences: a line holding `part` twice adds one.
        const auto texts = messages();
        return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.find(part) != std::string::npos;
        }));
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace lumora::testing
