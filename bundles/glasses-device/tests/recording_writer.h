#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "lumora/glassesdevice/report_writer.h"

namespace lumora::glassesdevice::testing {

// Keeps every output report in call order instead of writing it.
class RecordingWriter final : public ReportWriter {
public:
    void write(platform::HIDDevicePtr, std::vector<std::uint8_t> report) override {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
    }
    std::vector<std::vector<std::uint8_t>> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> reports_;
};

// The report as written for a command: report id 0, the command bytes, zeros up to 1 + size.
inline std::vector<std::uint8_t> outputReport(std::vector<std::uint8_t> command, std::size_t size = 64) {
    std::vector<std::uint8_t> report(1 + size, 0);
    for (std::size_t i = 0; i < command.size(); ++i) report[1 + i] = command[i];
    return report;
}

}  // namespace lumora::glassesdevice::testing
