#include "lumora/update/software_update_information.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "download_folder.h"
#include "lumora/contract/file_logger.h"
#include "lumora/contract/product_settings.h"
#include "lumora/platform/crypto.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/http_client.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/workspace.h"
#include "lumora/update/bundle_version.h"

namespace lumora::sdk {
namespace {

constexpr std::size_t kMaxSignatureBytes = 1024;
// A server that sends nothing for this long during a download has stopped answering; a longer wait
// only keeps the user in front of a frozen progress bar.
constexpr std::chrono::milliseconds kDownloadStallTimeout{15'000};

// Queues shared by every channel, never destroyed: a task may still hold a channel at exit.
std::shared_ptr<platform::DispatchQueue> sharedQueue(const char* label) {
    return std::shared_ptr<platform::DispatchQueue>(new platform::SerialQueue(label),
                                                    [](platform::DispatchQueue*) {});
}

// Every channel made, weakly, for shutdownAll(); never destroyed, like the queues.
struct ChannelList {
    std::mutex mutex;
    std::vector<std::weak_ptr<SoftwareUpdateInformation>> channels;
};
ChannelList& channelList() {
    static auto* list = new ChannelList;
    return *list;
}

UpdateError transportError(const platform::HttpError& error) {
    using Kind = platform::HttpErrorKind;
    switch (error.kind) {
        case Kind::cancelled:
            return UpdateError::cancelled();
        case Kind::timedOut:
            return {UpdateError::kURLErrorDomain, UpdateError::kTimedOut, error.message};
        case Kind::invalidUrl:
        case Kind::unsupportedScheme:
            return {UpdateError::kURLErrorDomain, UpdateError::kUnsupportedURL, error.message};
        case Kind::cannotResolveHost:
            return {UpdateError::kURLErrorDomain, UpdateError::kCannotFindHost, error.message};
        case Kind::cannotConnect:
            return {UpdateError::kURLErrorDomain, UpdateError::kCannotConnectToHost, error.message};
        case Kind::certificateRejected:
            return {UpdateError::kURLErrorDomain, UpdateError::kServerCertificateUntrusted, error.message};
        case Kind::fileError:
            return {UpdateError::kPOSIXErrorDomain, error.systemError != 0 ? error.systemError : EIO,
                    error.message};
        case Kind::tooLarge:
        case Kind::transport:
            break;
    }
    return {UpdateError::kURLErrorDomain, UpdateError::kUnknown, error.message};
}

// What the user reads about a failed installation; the transport's own words go to the log.
std::string updateFailureText(const UpdateError& error, const std::filesystem::path& folder) {
    if (error.domain() == UpdateError::kPOSIXErrorDomain) {
        return update_detail::folderFailureText(error.code(), folder);
    }
    if (error.domain() == UpdateError::checksumMismatch().domain()) {
        return "The downloaded installer is not the one the list names (its checksum differs), so it was not "
               "opened. Try again later.";
    }
    if (error.domain() == UpdateError::signatureFailed().domain() &&
        error.code() == UpdateError::signatureFailed().code()) {
        return "The installer's signature does not match, so it was not opened. Try again later; if it stays "
               "so, tell the maker's support.";
    }
    if (error.domain() != UpdateError::kURLErrorDomain) {
        return error.message();
    }
    switch (error.code()) {
        case UpdateError::kTimedOut:
            return "The server stopped answering.";
        case UpdateError::kCannotFindHost:
        case UpdateError::kCannotConnectToHost:
            return "The download server could not be reached.";
        case UpdateError::kServerCertificateUntrusted:
            return "The download server could not be verified.";
        case UpdateError::kBadServerResponse:
            return "The server did not send the installer.";
        case UpdateError::kUnsupportedURL:
            return "The installer's address is not a secure download address.";
        case UpdateError::kDataLengthExceedsMaximum:
            return "The server sent more than the installer's listed size.";
        case UpdateError::kNetworkConnectionLost:
            return "The download was cut short: fewer bytes arrived than the installer's listed size. Try "
                   "again.";
        default:
            return "The download was interrupted.";
    }
}

// The text without the white space a list written by hand may put around it.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Hexadecimal digits in either case name the same checksum. A digest that could not be computed (the
// cryptography unavailable) is empty and matches nothing, not even an empty listed checksum.
bool sameChecksum(const std::string& computed, std::string_view listedText) {
    const std::string_view listed = trimmed(listedText);
    return !computed.empty() && computed.size() == listed.size() &&
           std::equal(computed.begin(), computed.end(), listed.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool isHttps(const std::optional<platform::UrlParts>& parts) { return parts && parts->scheme == "https"; }

// The address of the installer's detached signature: the path with ".sig" appended.
std::string signatureUrl(const std::string& url) {
    const std::size_t end = url.find_first_of("?#");
    if (end == std::string::npos) {
        return url + ".sig";
    }
    return url.substr(0, end) + ".sig" + url.substr(end);
}

void throwIfCancelled(const std::shared_ptr<TaskHandle>& task) {
    if (task && task->isCancelled()) {
        throw UpdateError::cancelled();
    }
}

// Runs `check` (the digest or the signature check) over a stored file read once through the check's own
// fixed buffer; the download folder is private and the file was written by this process. A cancel
// ends the reading at the next buffer: an installer of gigabytes would otherwise hold a quit for
// seconds. The check's result, or nothing where it had none (no cryptography). `lastRead`: nothing
// reads the file after this check, so its pages leave the cache.
template <typename Result, typename Check>
Result checkStoredFile(const std::filesystem::path& path, const std::shared_ptr<TaskHandle>& task,
                       bool lastRead, Check&& check) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw UpdateError::posix(errno, "cannot read " + path.string());
    }
    int readError = 0;
    bool cancelled = false;
    Result result = check([&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
        if (task && task->isCancelled()) {
            cancelled = true;
            return std::nullopt;
        }
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                readError = errno;
                return std::nullopt;
            }
        }
    });
    // Not after a cancel, nor between the two checks: on a file just downloaded the kernel first writes
    // back every dirty page, seconds for gigabytes, which a quit would wait for.
    if (lastRead && !cancelled && readError == 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    ::close(fd);
    if (cancelled) {
        throw UpdateError::cancelled();
    }
    if (readError != 0) {
        throw UpdateError::posix(readError, "cannot read " + path.string());
    }
    return result;
}

// The SHA-256 of a stored file as lower-case hexadecimal text; empty when the cryptography is
// unavailable.
std::string fileDigest(const std::filesystem::path& path, const std::shared_ptr<TaskHandle>& task) {
    const auto digest = checkStoredFile<std::optional<platform::Bytes>>(
        path, task, false, [](const platform::StreamReader& read) { return platform::sha256Stream(read); });
    return digest ? platform::toHex(*digest) : std::string();
}

// What the page says when no program of the desktop took the verified installer: where it is, so the
// user can open it there, and that the next press opens it again without a new download.
std::string openFailureText(const std::filesystem::path& installer) {
    return "No program of this desktop opened the installer. Open \"" + installer.filename().string() +
           "\" from its folder, " + installer.parent_path().string() +
           ", or press Update again to open it without a new download.";
}

// Whether the installer stored under its name is the listed one, digest and size; false also when it
// cannot be read (another run's tidying may have just taken it): then it is downloaded anew.
bool keptInstallerIsListed(const std::filesystem::path& kept, std::string_view checksum,
                           std::uint64_t maxBytes, const std::shared_ptr<TaskHandle>& task) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(kept, error)) ||
        std::filesystem::file_size(kept, error) > maxBytes || error) {
        return false;
    }
    try {
        return sameChecksum(fileDigest(kept, task), checksum);
    } catch (const UpdateError& failure) {
        if (failure.isCancelled()) {
            throw;
        }
        return false;
    }
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

SoftwareUpdateSettings SoftwareUpdateSettings::product() {
    SoftwareUpdateSettings settings;
    settings.downloadHost = productSettings().updateDownloadHost;
    settings.signingPublicKey = productSettings().updateSigningPublicKey;
    settings.downloadFolder = platform::Paths::cacheFolder() / "Kavo" / "LumoraCenter" / "Updates";
    settings.tidyFolderAtStart = true;
    return settings;
}

std::shared_ptr<SoftwareUpdateInformation> SoftwareUpdateInformation::create(
    const std::string& filePath, bool restartRequired, bool checkVersion, SoftwareUpdateSettings settings) {
    auto channel = std::make_shared<SoftwareUpdateInformation>(Token{}, filePath, restartRequired,
                                                               checkVersion, std::move(settings));
    {
        auto& list = channelList();
        const std::lock_guard lock(list.mutex);
        std::erase_if(list.channels, [](const auto& held) { return held.expired(); });
        list.channels.push_back(channel);
    }
    // At start: what a run that ended mid-download or mid-verification left, and installers already
    // handed over, off the GUI thread.
    if (!channel->settings_.tidyFolderAtStart) {
        return channel;
    }
    channel->installsPosted_ = true;
    channel->settings_.installQueue->post(
        [folder = channel->settings_.downloadFolder] { update_detail::tidyDownloadFolder(folder); });
    return channel;
}

SoftwareUpdateInformation::SoftwareUpdateInformation(Token, const std::string& filePath, bool restartRequired,
                                                     bool checkVersion, SoftwareUpdateSettings settings)
    : settings_(std::move(settings)),
      basePath_("https://" + settings_.downloadHost + kDownloadFolderPath),
      restartRequired_(restartRequired),
      checkVersion_(checkVersion),
      currentVersion_(settings_.currentVersion ? *settings_.currentVersion : mainBundleVersionText()) {
    const std::string address = basePath_ + filePath;
    if (platform::parseUrl(address)) {
        updateInfoURL_ = address;
    }
    if (!settings_.http) {
        platform::HttpSettings http;
        http.caFile = settings_.caFile;
        http.stallTimeout = kDownloadStallTimeout;
        settings_.http = std::make_shared<platform::CurlHttpClient>(http);
    }
    if (!settings_.workspace) {
        settings_.workspace =
            std::shared_ptr<platform::Workspace>(&platform::systemWorkspace(), [](auto*) {});
    }
    if (!settings_.checkQueue) {
        static const auto checks = sharedQueue("update.check");
        settings_.checkQueue = checks;
    }
    if (!settings_.installQueue) {
        static const auto installs = sharedQueue("update.install");
        settings_.installQueue = installs;
    }
    if (!settings_.endProcess) {
        settings_.endProcess = [queue = settings_.mainQueue] {
            platform::queueOrMain(queue)->post([] { std::exit(0); });
        };
    }
}

void SoftwareUpdateInformation::postToMain(std::function<void(SoftwareUpdateInformation&)> work) {
    if (shutDown_) {
        return;  // the main queue may be gone
    }
    // Weakly: the channel holds the queue, so a hop holding the channel would keep both alive for as
    // long as the queue is not run. What a hop publishes matters only while the channel has holders.
    platform::queueOrMain(settings_.mainQueue)->post([weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock()) {
            work(*self);
        }
    });
}

std::optional<std::pair<std::vector<SoftwareUpdateModel>, bool>> SoftwareUpdateInformation::fetchPackages() {
    if (!updateInfoURL_) {
        return std::nullopt;
    }
    platform::HttpRequest request;
    request.url = *updateInfoURL_;
    platform::TransferControl control;
    control.isCancelled = [this] { return shutDown_.load(); };
    const platform::HttpResult response = settings_.http->send(request, control);
    if (!response.ok()) {
        return std::nullopt;
    }
    auto packages = parseUpdateList(response.body);
    if (!packages) {
        return std::nullopt;
    }
    std::vector<SoftwareUpdateModel> selected;
    for (auto& package : *packages) {
        if (!checkVersion_ || compareVersions(package.version, currentVersion_) > 0) {
            selected.push_back(std::move(package));
        }
    }
    const bool found = !selected.empty();
    return std::pair{std::move(selected), found};
}

void SoftwareUpdateInformation::getUpdatePackageInfo(
    const std::function<void(std::vector<SoftwareUpdateModel>, bool)>& completion) {
    if (auto result = fetchPackages()) {
        completion(std::move(result->first), result->second);
    }
}

void SoftwareUpdateInformation::checkUpdate() {
    postToMain([](SoftwareUpdateInformation& self) { self.checkState.set(UpdateCheckState::checking); });
    auto result = fetchPackages();
    if (!result) {
        postToMain([](SoftwareUpdateInformation& self) { self.checkState.set(UpdateCheckState::failed); });
        return;
    }
    postToMain([packages = std::move(result->first), found = result->second](
                   SoftwareUpdateInformation& self) mutable { self.publish(std::move(packages), found); });
}

void SoftwareUpdateInformation::checkUpdateAsync(std::function<void()> completion) {
    // On the main thread: a page reading the state right after asking sees the check under way.
    checkState.set(UpdateCheckState::checking);
    checksPosted_ = true;
    settings_.checkQueue->post([self = shared_from_this(), completion = std::move(completion)] {
        if (self->shutDown_) {
            return;
        }
        self->checkUpdate();
        // The completion is the caller's, called even when the channel has gone meanwhile.
        if (completion && !self->shutDown_) {
            platform::queueOrMain(self->settings_.mainQueue)->post(completion);
        }
    });
}

void SoftwareUpdateInformation::publish(std::vector<SoftwareUpdateModel> packages, bool found) {
    availablePackage_ = std::move(packages);
    hasUpdate.set(found);
    tempLog(LoggerLevel::Information,
            std::string("Software update check completed, has update: ") + (found ? "true" : "false"));
    updateVersion.set(availablePackage_.empty() ? std::nullopt
                                                : std::optional(availablePackage_.front().version));
    std::optional<SoftwareUpdateModel> latest;
    for (const auto& package : availablePackage_) {
        if (!latest || compareVersions(latest->version, package.version) < 0) {
            latest = package;
        }
    }
    latestPackage.set(std::move(latest));
    checkState.set(UpdateCheckState::checked);
    installFailedSinceCheck.set(false);
    if (isAutoUpdateEnabled.get() && hasUpdate.get()) {
        softwareUpdate();
    }
}

void SoftwareUpdateInformation::softwareUpdate() {
    installFailure.set(std::nullopt);
    installerNotOpened.set(false);
    // A new try starts its dialog at 0 %, not where the last one stopped.
    downloadProgress.set(0.0);
    showDownloadProgress.set(true);
    auto task = std::make_shared<TaskHandle>();
    updateTask.set(task);
    // Read here, on the caller's thread, which owns the published fields.
    std::optional<SoftwareUpdateModel> package = latestPackage.get();
    installsPosted_ = true;
    settings_.installQueue->post([self = shared_from_this(), task, package = std::move(package)] {
        auto hideDialog = [&self] { self->closeDialog(); };
        if (!package) {
            hideDialog();
            return;
        }
        std::weak_ptr<SoftwareUpdateInformation> weak = self;
        auto progress = [weak](double fraction) {
            if (auto channel = weak.lock()) {
                channel->postToMain([fraction](auto& c) { c.downloadProgress.set(fraction); });
            }
        };
        try {
            const bool opened = self->performUpdateProcess(*package, progress, task);
            if (!opened) {
                // Not a failed installation: the file is whole and kept; the same package is offered
                // again at once.
                const auto installer = self->installerPath(package->downloadURL);
                tempLog(LoggerLevel::Error, "[SoftwareUpdate] No program opened the installer " +
                                                (installer ? installer->string() : package->downloadURL));
                if (installer) {
                    self->postToMain([text = openFailureText(*installer)](auto& channel) {
                        channel.installFailure.set(text);
                        channel.installerNotOpened.set(true);
                    });
                }
            }
            if (!(opened && self->restartRequired_)) {
                hideDialog();
            }
        } catch (const UpdateError& error) {
            // A cancel is the user's choice (the dialog's button, or leaving its page), not a failure.
            if (task->isCancelled() || error.isCancelled()) {
                tempLog(LoggerLevel::Information,
                        "[SoftwareUpdate] Installation of " + package->version + " cancelled");
            } else {
                tempLog(LoggerLevel::Error, "[SoftwareUpdate] Installation of " + package->version +
                                                " failed: " + error.domain() + " " +
                                                std::to_string(error.code()) + " " + error.message());
                self->postToMain(
                    [text = updateFailureText(error, self->settings_.downloadFolder)](auto& channel) {
                        channel.installFailure.set(text);
                        channel.installFailedSinceCheck.set(true);
                    });
            }
            hideDialog();
        }
    });
}

struct SoftwareUpdateInformation::PartialDownload {
    std::filesystem::path partial;
    std::filesystem::path destination;
    // Held until the file is stored under its own name or removed, so no tidying takes it meanwhile.
    std::optional<update_detail::FolderLock> lock;
    std::uint64_t received = 0;
    bool lengthAnnounced = false;  // the server said how long the body is
};

bool SoftwareUpdateInformation::performUpdateProcess(const SoftwareUpdateModel& softwareUpdateInfo,
                                                     const std::function<void(double)>& progressCallback,
                                                     const std::shared_ptr<TaskHandle>& task) {
    if (!platform::parseUrl(softwareUpdateInfo.downloadURL)) {
        throw UpdateError::invalidFileURL();
    }
    const auto listed = update_detail::listedSize(softwareUpdateInfo.fileSize);
    const std::uint64_t maxBytes = update_detail::listedSizeLimit(softwareUpdateInfo.fileSize)
                                       .value_or(settings_.defaultMaxInstallerBytes);
    // An installer this channel downloaded and verified before (one no program opened then) is opened
    // from where it was kept, when it is still the listed one, digest and size: no second download.
    if (const auto kept = installerPath(softwareUpdateInfo.downloadURL);
        kept && keptInstallerIsListed(*kept, softwareUpdateInfo.checksum, maxBytes, task)) {
        throwIfCancelled(task);
        return openInstaller(*kept, task);
    }
    PartialDownload download =
        downloadPartial(softwareUpdateInfo.downloadURL, progressCallback, task, maxBytes, listed);
    // Checked under its partial name and stored under its own only once it passed: a program that ends
    // meanwhile leaves only a partial file, which the next start removes.
    postToMain([](auto& channel) { channel.isVerifying.set(true); });
    try {
        if (!sameChecksum(fileDigest(download.partial, task), softwareUpdateInfo.checksum)) {
            // A body that ended short of the listed size, from a server that announced no length (it
            // closes the connection as it likes), was cut on its way: said so, not as another file.
            if (!download.lengthAnnounced && listed && download.received < *listed) {
                throw UpdateError(UpdateError::kURLErrorDomain, UpdateError::kNetworkConnectionLost,
                                  "the download ended after " + std::to_string(download.received) +
                                      " of the listed " + std::to_string(*listed) + " bytes");
            }
            throw UpdateError::checksumMismatch();
        }
        throwIfCancelled(task);
        verifySignature(softwareUpdateInfo.downloadURL, download.partial, task);
        throwIfCancelled(task);
        // rename() replaces an older installer of the same name in one step.
        if (std::rename(download.partial.c_str(), download.destination.c_str()) != 0) {
            throw UpdateError::posix(errno, "cannot store " + download.destination.string());
        }
    } catch (...) {
        removeQuietly(download.partial);
        throw;
    }
    download.lock.reset();
    return openInstaller(download.destination, task);
}

std::optional<std::filesystem::path> SoftwareUpdateInformation::installerPath(const std::string& url) const {
    const auto parts = platform::parseUrl(url);
    const auto name = parts ? update_detail::installerFileName(parts->path) : std::nullopt;
    if (!name) {
        return std::nullopt;
    }
    return settings_.downloadFolder / *name;
}

void SoftwareUpdateInformation::closeDialog() {
    // One block: the dialog goes before its "Verifying" does, so no frame shows the finished download's
    // 100 % again while the installer is handed over or the failure is told.
    postToMain([](auto& channel) {
        channel.showDownloadProgress.set(false);
        channel.isVerifying.set(false);
    });
}

bool SoftwareUpdateInformation::openInstaller(const std::filesystem::path& installer,
                                              const std::shared_ptr<TaskHandle>& task) {
    // Verified and handed over, the download's dialog has done its work: it goes while the opener starts
    // the installer's program, which the desktop's fallback opener waits for. A quit or a page left (a
    // cancel) stops waiting for the opener's answer; the opener is reaped in the background. The
    // program's own installer keeps the dialog until the program ends for it.
    if (!restartRequired_) {
        closeDialog();
    }
    const bool opened =
        settings_.workspace->handOver(installer.string(), [task] { return task && task->isCancelled(); });
    if (opened && !(task && task->isCancelled())) {
        // Handed over: older installers and what other runs left unfinished have no more use.
        update_detail::tidyDownloadFolder(settings_.downloadFolder, installer);
        if (restartRequired_) {
            settings_.endProcess();
        }
    }
    return opened;
}

void SoftwareUpdateInformation::verifySignature(const std::string& url,
                                                const std::filesystem::path& installer,
                                                const std::shared_ptr<TaskHandle>& task) {
    platform::HttpRequest request;
    request.url = signatureUrl(url);
    bool oversized = false;
    platform::TransferControl control;
    control.progress = [&oversized](std::int64_t received, std::int64_t) {
        oversized = oversized || received > static_cast<std::int64_t>(kMaxSignatureBytes);
    };
    control.isCancelled = [&] { return oversized || (task && task->isCancelled()); };
    const platform::HttpResult response = settings_.http->send(request, control);
    throwIfCancelled(task);
    // A file too long to be a signature was fetched and is no signature; one that could not be fetched
    // at all is no verdict on the installer.
    if (!oversized && !response.ok()) {
        tempLog(LoggerLevel::Error,
                "[SoftwareUpdate] The signature " + request.url + " could not be fetched: " +
                    (response.error ? response.error->message : "status " + std::to_string(response.status)));
        throw UpdateError::signatureUnavailable();
    }
    if (oversized) {
        throw UpdateError::signatureFailed();
    }
    // The published signature is over the whole installer; its check reads the file as the digest did.
    const std::optional<bool> verified =
        checkStoredFile<std::optional<bool>>(installer, task, true, [&](const platform::StreamReader& read) {
            return platform::ed25519VerifyStream(settings_.signingPublicKey, platform::asBytes(response.body),
                                                 read);
        });
    if (!verified.value_or(false)) {
        throw UpdateError::signatureFailed();
    }
}

std::filesystem::path SoftwareUpdateInformation::downloadFile(
    const std::string& url, const std::function<void(double)>& progressCallback,
    const std::shared_ptr<TaskHandle>& task, std::optional<std::uint64_t> maxBytes) {
    PartialDownload download = downloadPartial(
        url, progressCallback, task, maxBytes.value_or(settings_.defaultMaxInstallerBytes), std::nullopt);
    if (std::rename(download.partial.c_str(), download.destination.c_str()) != 0) {
        const int error = errno;
        removeQuietly(download.partial);
        throw UpdateError::posix(error, "cannot store " + download.destination.string());
    }
    return download.destination;
}

SoftwareUpdateInformation::PartialDownload SoftwareUpdateInformation::downloadPartial(
    const std::string& url, const std::function<void(double)>& progressCallback,
    const std::shared_ptr<TaskHandle>& task, std::uint64_t maxBytes,
    std::optional<std::uint64_t> listedBytes) {
    const auto parts = platform::parseUrl(url);
    if (!isHttps(parts)) {
        throw UpdateError(UpdateError::kURLErrorDomain, UpdateError::kUnsupportedURL,
                          "only https addresses are downloaded");
    }
    const auto name = update_detail::installerFileName(parts->path);
    if (!name) {
        throw UpdateError::badServerResponse();
    }
    // Named in the folder's record first, so the tidy knows the file for one of ours, whatever becomes of it.
    update_detail::recordInstaller(settings_.downloadFolder, *name);
    const update_detail::PrivateFolder folder(settings_.downloadFolder, true);
    PartialDownload result;
    result.lock = update_detail::FolderLock::shared(folder);
    result.destination = settings_.downloadFolder / *name;
    result.partial = update_detail::partialDownloadPath(result.destination);

    auto download = std::make_shared<TaskHandle>();
    postToMain([download](auto& channel) { channel.currentDownloadTask.set(download); });
    // The client asks whether to go on now and then, also while nothing arrives: a transfer that has
    // received nothing for the stall time ends there, however the client measures its own speed.
    auto lastData = std::chrono::steady_clock::now();
    bool stalled = false;
    // More than the list allows, arrived or announced: the download stops there, not when the disk is full.
    bool oversized = false;
    bool announced = false;
    platform::TransferControl control;
    control.progress = [&progressCallback, &lastData, &oversized, &announced, maxBytes, listedBytes](
                           std::int64_t received, std::int64_t expected) {
        lastData = std::chrono::steady_clock::now();
        announced = announced || expected > 0;
        if (static_cast<std::uint64_t>(received) > maxBytes ||
            (expected > 0 && static_cast<std::uint64_t>(expected) > maxBytes)) {
            oversized = true;
            return;
        }
        if (!progressCallback) {
            return;
        }
        // Without an announced length the list's size gives the fraction; without either there is none.
        const double total = expected > 0                      ? static_cast<double>(expected)
                             : listedBytes && *listedBytes > 0 ? static_cast<double>(*listedBytes)
                                                               : 0.0;
        progressCallback(total > 0 ? std::min(1.0, static_cast<double>(received) / total) : -1.0);
    };
    control.isCancelled = [&] {
        stalled = stalled || std::chrono::steady_clock::now() - lastData >= kDownloadStallTimeout;
        return oversized || stalled || download->isCancelled() || (task && task->isCancelled());
    };
    platform::HttpRequest request;
    request.url = url;
    const platform::HttpResult response = settings_.http->download(request, result.partial, control);
    if (response.error || !response.ok()) {
        removeQuietly(result.partial);
        const bool cancelled = download->isCancelled() || (task && task->isCancelled());
        if (oversized && !cancelled) {
            throw UpdateError::exceedsListedSize("more than the " + std::to_string(maxBytes) +
                                                 " bytes an installer of this listing may have");
        }
        if (stalled && !cancelled) {
            throw UpdateError(UpdateError::kURLErrorDomain, UpdateError::kTimedOut,
                              "no data for " + std::to_string(kDownloadStallTimeout.count() / 1000) + " s");
        }
        if (cancelled) {
            throw UpdateError::cancelled();
        }
        if (response.error) {
            throw transportError(*response.error);
        }
        throw UpdateError::badServerResponse();
    }
    std::error_code sizeError;
    result.received = std::filesystem::file_size(result.partial, sizeError);
    result.lengthAnnounced = announced;
    if (progressCallback) {
        progressCallback(1.0);
    }
    return result;
}

void SoftwareUpdateInformation::tidyDownloadFolder() {
    update_detail::tidyDownloadFolder(settings_.downloadFolder);
}

void SoftwareUpdateInformation::startPeriodicCheck(double interval) {
    // The timer counts in signed 64-bit nanoseconds from now; keep well inside that.
    constexpr double kMaxNanoseconds = 4.611686018427388e18;  // 2^62
    if (!std::isfinite(interval) || interval < 0 || interval * 1e9 >= kMaxNanoseconds) {
        tempLog(LoggerLevel::Warning, "[SoftwareUpdate] Periodic check not started: interval " +
                                          std::to_string(interval) + " s is out of range");
        return;
    }
    if (const auto& running = periodicCheckTask.get()) {
        running->cancel();
    }
    auto task = std::make_shared<TaskHandle>();
    periodicCheckTask.set(task);
    const auto nanoseconds = static_cast<std::uint64_t>(interval * 1e9);
    schedulePeriodicCheck(std::move(task), static_cast<std::int64_t>(nanoseconds / 1'000'000));
}

void SoftwareUpdateInformation::schedulePeriodicCheck(std::shared_ptr<TaskHandle> task,
                                                      std::int64_t intervalMs) {
    // Weakly: a waiting check must not keep the channel (and what it owns) alive until its timer fires.
    checksPosted_ = true;
    settings_.checkQueue->postAfter(std::chrono::milliseconds(intervalMs),
                                    [weak = weak_from_this(), task = std::move(task), intervalMs] {
                                        const auto self = weak.lock();
                                        if (!self || task->isCancelled()) {
                                            return;
                                        }
                                        self->checkUpdate();
                                        if (!task->isCancelled()) {
                                            self->schedulePeriodicCheck(task, intervalMs);
                                        }
                                    });
}

void SoftwareUpdateInformation::stopPeriodicCheck() {
    if (const auto& running = periodicCheckTask.get()) {
        running->cancel();
    }
    periodicCheckTask.set(nullptr);
}

void SoftwareUpdateInformation::shutdown() {
    shutDown_ = true;
    stopPeriodicCheck();
    cancelInstallation();
    // Only a queue this channel has posted to holds work of its own; waiting on another would start an
    // idle queue's thread only to end it.
    for (const auto& [queue, posted] : {std::pair{settings_.checkQueue, checksPosted_.load()},
                                        std::pair{settings_.installQueue, installsPosted_.load()}}) {
        if (!queue || !posted || queue->isCurrent()) {
            continue;
        }
        std::promise<void> reached;
        auto finished = reached.get_future();
        queue->post([&reached] { reached.set_value(); });
        finished.wait();
    }
}

void SoftwareUpdateInformation::shutdownAll() {
    std::vector<std::shared_ptr<SoftwareUpdateInformation>> live;
    {
        auto& list = channelList();
        const std::lock_guard lock(list.mutex);
        for (const auto& held : list.channels) {
            if (auto channel = held.lock()) live.push_back(std::move(channel));
        }
    }
    for (const auto& channel : live) channel->shutdown();
}

void SoftwareUpdateInformation::cancelInstallation() {
    if (const auto& download = currentDownloadTask.get()) {
        download->cancel();
    }
    if (const auto& task = updateTask.get()) {
        task->cancel();
    }
}

}  // namespace lumora::sdk
