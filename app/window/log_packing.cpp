#include "lumora/app/log_packing.h"

#include <QString>
#include <ctime>
#include <system_error>

#include "lumora/contract/local_time_text.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/process_runner.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::app {
namespace {

std::string utf8OrEmpty(const std::string& bytes) {
    const QString text = QString::fromUtf8(bytes);
    // Qt replaces bad sequences; a text that does not come back unchanged was not valid UTF-8.
    const QByteArray back = text.toUtf8();
    return std::string(back.constData(), static_cast<std::size_t>(back.size())) == bytes ? bytes
                                                                                         : std::string();
}

}  // namespace

std::string zipFolder(platform::ProcessRunner& runner, const std::filesystem::path& source,
                      const std::filesystem::path& destination, const std::string& name) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(source, error))) {
        throw LogPackingError(LogPackingError::kFileErrorDomain, 1, "Source folder does not exist");
    }
    std::filesystem::path folder = source;
    if (!folder.has_filename()) {
        folder = folder.parent_path();  // a trailing separator names the same folder
    }
    const std::filesystem::path archive = destination / (name + ".zip");

    platform::ProcessRequest request;
    // -y keeps symbolic links as links, so nothing outside the data folder ends up in the archive.
    request.arguments = {kZipTool, "-rq9", "-y", archive.string(), folder.filename().string()};
    request.workingDirectory = folder.parent_path();
    const platform::ProcessResult result = runner.run(request);
    if (!result.started) {
        throw LogPackingError(LogPackingError::kLaunchErrorDomain, 0, result.startError);
    }
    if (!result.succeeded()) {
        throw LogPackingError(LogPackingError::kProcessErrorDomain, 2, "Failed to zip folder");
    }
    return utf8OrEmpty(result.output);
}

std::string logArchiveBaseName(std::chrono::system_clock::time_point time) {
    return "LCX_Log_" + sdk::localTimeText(time, "%Y-%m-%d_%H-%M-%S");
}

LogPacker::LogPacker() : LogPacker(Parts{}) {}

LogPacker::LogPacker(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.workQueue) {
        parts_.workQueue = std::make_shared<platform::SerialQueue>("LogPacking");
    }
    if (!parts_.now) {
        parts_.now = [] { return platform::systemClock().now(); };
    }
}

void LogPacker::pack(const std::filesystem::path& dataFolder, const std::filesystem::path& desktop,
                     std::function<void(bool succeeded)> completion) {
    // The time of the press names the archive, not the time the work starts.
    const std::string name = logArchiveBaseName(parts_.now());
    std::shared_ptr<platform::DispatchQueue> mainQueue = platform::queueOrMain(parts_.mainQueue);
    platform::ProcessRunner* runner = parts_.runner;
    parts_.workQueue->post([=, completion = std::move(completion)] {
        bool succeeded = true;
        try {
            zipFolder(runner ? *runner : platform::systemProcessRunner(), dataFolder, desktop, name);
        } catch (const LogPackingError&) {
            succeeded = false;  // the alert tells the outcome only, as the service expects
        }
        mainQueue->post([completion, succeeded] { completion(succeeded); });
    });
}

}  // namespace lumora::app
