#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/update/software_update_model.h"
#include "lumora/update/task_handle.h"
#include "lumora/update/update_error.h"

namespace lumora::platform {
class DispatchQueue;
class HttpClient;
class Workspace;
}  // namespace lumora::platform

namespace lumora::sdk {

// Where a channel fetches from and what it trusts. The product's values are the default; tests hand
// in their own server, CA file and key.
struct SoftwareUpdateSettings {
    std::string downloadHost;                   // "host" or "host:port"
    std::string signingPublicKey;               // Ed25519, PEM; empty refuses every installer
    std::string caFile;                         // empty: the system's certificate authorities
    std::optional<std::string> currentVersion;  // none: the main bundle's version
    // A private folder of the user (mode 0700) that holds downloaded installers.
    std::filesystem::path downloadFolder;
    std::shared_ptr<platform::HttpClient> http;      // none: an HTTPS-only client with caFile
    std::shared_ptr<platform::Workspace> workspace;  // none: the desktop's opener
    // Checks and the periodic timer run on `checkQueue`, installations on `installQueue`; none: one
    // queue each with a thread of its own, shared by every channel.
    std::shared_ptr<platform::DispatchQueue> checkQueue;
    std::shared_ptr<platform::DispatchQueue> installQueue;
    // Where results are published and completions called; none: the process's main queue.
    std::shared_ptr<platform::DispatchQueue> mainQueue;
    // The most an installer may bring when the list gives no usable size: the largest installer the
    // maker publishes is a few hundred megabytes; this leaves a wide margin and still stops a server
    // that sends without end before it fills the disk.
    std::uint64_t defaultMaxInstallerBytes = std::uint64_t{1} << 30;
    // The channel tidies the download folder once when it is made (the product's channels do).
    bool tidyFolderAtStart = false;
    // Ends the host after its installer was opened on a channel that requires a restart. None: the
    // process exits with status 0 from the main queue.
    std::function<void()> endProcess;

    // The product's host and key, the system's authorities, "$XDG_CACHE_HOME/Kavo/LumoraCenter/Updates",
    // tidied at start.
    static SoftwareUpdateSettings product();
};

// Where the last check of a channel stands: not yet started, the list is being fetched, it could not
// be fetched (or read), or it was read (then availablePackage says what it offers).
enum class UpdateCheckState { notChecked, checking, failed, checked };

// One update channel: an update list on the maker's download server, whether the host ends after
// starting an installer, and whether packages are compared with the host's version.
//
// Threads: the published fields are written on the main queue, except showDownloadProgress,
// updateTask and periodicCheckTask, which the caller of softwareUpdate(), startPeriodicCheck() and
// stopPeriodicCheck() writes (the main thread in both hosts). The blocking operations
// (getUpdatePackageInfo, checkUpdate, performUpdateProcess, downloadFile) run off the main thread.
// A channel is always owned through std::shared_ptr: its tasks keep it alive while they run.
class SoftwareUpdateInformation : public std::enable_shared_from_this<SoftwareUpdateInformation> {
    struct Token {};

public:
    static constexpr const char* kDownloadFolderPath = "/pub/Kavo/LCD%20Monitors/App/LumoraCenterMacOS/";
    static constexpr double kDailyInterval = 86400;

    static std::shared_ptr<SoftwareUpdateInformation> create(
        const std::string& filePath, bool restartRequired, bool checkVersion,
        SoftwareUpdateSettings settings = SoftwareUpdateSettings::product());
    SoftwareUpdateInformation(Token, const std::string& filePath, bool restartRequired, bool checkVersion,
                              SoftwareUpdateSettings settings);

    Published<bool> hasUpdate{false};
    Published<std::shared_ptr<TaskHandle>> updateTask;
    Published<std::shared_ptr<TaskHandle>> currentDownloadTask;
    Published<std::optional<std::string>> updateVersion;
    Published<std::optional<SoftwareUpdateModel>> latestPackage;
    Published<bool> isAutoUpdateEnabled{false};
    Published<std::shared_ptr<TaskHandle>> periodicCheckTask;
    Published<bool> showDownloadProgress{false};
    // The downloaded fraction, 0 to 1; below 0 while neither the server nor the list gives the size.
    Published<double> downloadProgress{0.0};
    // The downloaded installer is being checked (digest, signature) before it is stored and opened.
    Published<bool> isVerifying{false};
    Published<UpdateCheckState> checkState{UpdateCheckState::notChecked};
    // Why the last softwareUpdate() failed (not set when it was cancelled), or, without
    // installFailedSinceCheck, that no program opened the verified installer, which is kept for the next
    // softwareUpdate(); cleared when one starts.
    Published<std::optional<std::string>> installFailure;
    // True from a failed softwareUpdate() until the next check has been published: a host offers the
    // same package again only once a check has looked at the list anew.
    Published<bool> installFailedSinceCheck{false};
    // True from a softwareUpdate() whose verified installer no program opened (installFailure says where it
    // is kept) until the next one starts: the same package may be tried again at once.
    Published<bool> installerNotOpened{false};

    // Main queue only.
    const std::vector<SoftwareUpdateModel>& availablePackage() const { return availablePackage_; }
    // Fixed at construction.
    const std::string& basePath() const { return basePath_; }
    const std::optional<std::string>& updateInfoURL() const { return updateInfoURL_; }
    bool restartRequired() const { return restartRequired_; }
    bool checkVersion() const { return checkVersion_; }
    const std::string& currentVersion() const { return currentVersion_; }

    // Fetches and filters the list; calls the completion once on success (on the calling thread),
    // never on failure. Blocks.
    void getUpdatePackageInfo(const std::function<void(std::vector<SoftwareUpdateModel>, bool)>& completion);
    // Fetches, then queues the publication of the result on the main queue. Blocks until the fetch
    // has ended; the publication may not have run yet.
    void checkUpdate();
    // Runs checkUpdate() on the check queue and then calls `completion` on the main queue.
    void checkUpdateAsync(std::function<void()> completion = {});

    // Installs latestPackage in the background: shows the download dialog, downloads, verifies and
    // opens the installer. Returns at once. A failure hides the dialog and is logged.
    void softwareUpdate();
    // Downloads, verifies (SHA-256 against `checksum`, then the Ed25519 signature "<installer>.sig")
    // and opens the installer; ends the process through endProcess when a restart is required. An
    // installer kept from an earlier try whose digest is the package's is opened without a download.
    // Returns whether the desktop opened it; throws UpdateError. `task` stops it between steps.
    bool performUpdateProcess(const SoftwareUpdateModel& softwareUpdateInfo,
                              const std::function<void(double)>& progressCallback,
                              const std::shared_ptr<TaskHandle>& task = nullptr);
    // Downloads an "https" address into the private download folder under the address's last path
    // component and returns the file's path; an older file of that name is replaced. A body that grows,
    // or is announced, beyond `maxBytes` is stopped there. Throws UpdateError. (An installation does
    // not store its file under that name before it was verified.)
    std::filesystem::path downloadFile(const std::string& url,
                                       const std::function<void(double)>& progressCallback,
                                       const std::shared_ptr<TaskHandle>& task = nullptr,
                                       std::optional<std::uint64_t> maxBytes = std::nullopt);

    // Checks every `interval` seconds, the first check one interval from now; a running periodic
    // check is stopped first, so there is only ever one. An interval that is not finite, negative,
    // or longer than the timer can hold (about 146 years) starts nothing.
    void startPeriodicCheck(double interval);
    void stopPeriodicCheck();
    // The download dialog's cancel: the download task, then the installation task.
    void cancelInstallation();

    // Before the program ends (main thread): cancels every check and installation, waits until the
    // check and install queues have finished what they were running, and posts nothing to the main
    // queue from then on, so no thread of the channel touches anything the program is tearing down.
    void shutdown();
    // shutdown() of every channel still held anywhere, a plug-in's too: the program's end, on the main
    // thread, so that no check or installation runs on into the static destructors.
    static void shutdownAll();

    // Removes what no installation needs from the download folder: unverified and partial files, and
    // every installer but the newest. Blocks; a channel made with
    // tidyFolderAtStart does it once on its install queue.
    void tidyDownloadFolder();

private:
    struct PartialDownload;
    // Downloads into a partial file of the folder, which the returned value keeps locked; progress
    // falls back on `listedBytes` when the server sends no length.
    PartialDownload downloadPartial(const std::string& url,
                                    const std::function<void(double)>& progressCallback,
                                    const std::shared_ptr<TaskHandle>& task, std::uint64_t maxBytes,
                                    std::optional<std::uint64_t> listedBytes);
    // The list's packages and whether one was selected; nothing when it could not be fetched or read.
    std::optional<std::pair<std::vector<SoftwareUpdateModel>, bool>> fetchPackages();
    void publish(std::vector<SoftwareUpdateModel> packages, bool found);
    void schedulePeriodicCheck(std::shared_ptr<TaskHandle> task, std::int64_t intervalMs);
    void verifySignature(const std::string& url, const std::filesystem::path& installer,
                         const std::shared_ptr<TaskHandle>& task);
    void postToMain(std::function<void(SoftwareUpdateInformation&)> work);
    // Where the installer of an address is stored once verified; nothing for an address without a name.
    std::optional<std::filesystem::path> installerPath(const std::string& url) const;
    // Hands the verified installer to the desktop's opener; true when it took it, or when a cancel ended
    // the wait for its answer.
    bool openInstaller(const std::filesystem::path& installer, const std::shared_ptr<TaskHandle>& task);
    // Closes the download's dialog, on the main queue.
    void closeDialog();

    SoftwareUpdateSettings settings_;
    std::vector<SoftwareUpdateModel> availablePackage_;
    std::string basePath_;
    std::optional<std::string> updateInfoURL_;
    bool restartRequired_;
    bool checkVersion_;
    std::string currentVersion_;
    std::atomic<bool> shutDown_{false};
    std::atomic<bool> checksPosted_{false};  // set before the first task this channel posts to each queue
    std::atomic<bool> installsPosted_{false};
};

}  // namespace lumora::sdk
