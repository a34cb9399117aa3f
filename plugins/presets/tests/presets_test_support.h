#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lumora/contract/bundle.h"
#include "monitor_fixtures.h"

namespace lumora::presets::testing {

using sdk::testing::RecordingLogger;

// A folder of its own under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("pellora-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::filesystem::path& relative, const std::string& contents) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

private:
    std::filesystem::path path_;
};

// The plug-in's resources as they are in the source tree.
inline sdk::BundlePtr shippedBundle() { return sdk::Bundle::open(PELLORA_RESOURCES_DIR); }

// The values written to `code`, in the order they were written.
inline std::vector<std::uint16_t> vcpWritesOf(const platform::SimulatedMonitor& monitor, std::uint8_t code) {
    std::vector<std::uint16_t> values;
    for (const auto& [written, value] : monitor.vcpWrites()) {
        if (written == code) {
            values.push_back(value);
        }
    }
    return values;
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lumora::presets::testing
