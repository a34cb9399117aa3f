#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace lumora::platform {
class DispatchQueue;
class ProcessRunner;
}  // namespace lumora::platform

namespace lumora::app {

// Why the data folder could not be packed: a domain, a code and a description.
class LogPackingError : public std::runtime_error {
public:
    static constexpr const char* kFileErrorDomain = "FileErrorDomain";
    static constexpr const char* kProcessErrorDomain = "ProcessErrorDomain";
    static constexpr const char* kLaunchErrorDomain = "LaunchErrorDomain";

    LogPackingError(std::string domain, int code, const std::string& description)
        : std::runtime_error(description), domain_(std::move(domain)), code_(code) {}

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }

private:
    std::string domain_;
    int code_;
};

inline constexpr const char* kZipTool = "/usr/bin/zip";

// Packs `source` (its own folder name at the top of the archive) into destination/name.zip with the
// system's zip tool, started with an argument vector (no shell). Symbolic links are stored as links,
// never followed out of the folder. Blocks until the tool has ended: call it off the GUI thread.
// Returns what the tool wrote (empty when not UTF-8); throws LogPackingError.
std::string zipFolder(platform::ProcessRunner& runner, const std::filesystem::path& source,
                      const std::filesystem::path& destination, const std::string& name);

// "LCX_Log_" + the local time as "yyyy-MM-dd_HH-mm-ss" (24-hour clock).
std::string logArchiveBaseName(std::chrono::system_clock::time_point time);

// Runs the packing of the data folder on a background queue and reports on the main queue whether
// it succeeded, so that the window stays responsive. Packings run one after another.
class LogPacker {
public:
    struct Parts {
        std::shared_ptr<platform::DispatchQueue> workQueue;          // none: a serial queue of its own
        std::shared_ptr<platform::DispatchQueue> mainQueue;          // none: the process's main queue
        platform::ProcessRunner* runner = nullptr;                   // none: the system's runner
        std::function<std::chrono::system_clock::time_point()> now;  // none: the system clock
    };

    LogPacker();
    explicit LogPacker(Parts parts);

    // Packs `dataFolder` onto `desktop`; `completion` runs on the main queue.
    void pack(const std::filesystem::path& dataFolder, const std::filesystem::path& desktop,
              std::function<void(bool succeeded)> completion);

private:
    Parts parts_;
};

}  // namespace lumora::app
