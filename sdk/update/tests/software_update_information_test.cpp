#include "lumora/update/software_update_information.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

#include "lumora/platform/crypto.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/http_client.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/workspace.h"
#include "lumora/testing/https_test_server.h"
#include "lumora/testing/process_threads.h"

using namespace lumora::sdk;
using lumora::platform::ManualQueue;
using lumora::platform::RecordingWorkspace;
using lumora::platform::TemporaryFolder;
using lumora::testing::Ed25519TestKey;
using lumora::testing::HttpsTestServer;

namespace {

constexpr const char* kFolder = "/pub/Kavo/LCD Monitors/App/LumoraCenterMacOS/";
constexpr std::chrono::milliseconds kDay{86'400'000};

std::string checksumOf(const std::string& contents) {
    return lumora::platform::toHex(lumora::platform::sha256(lumora::platform::asBytes(contents)));
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Holds a download's second half back until the test opens it. Shared with the server's thread, which
// may still be waking from the wait when the test has ended.
struct DownloadGate {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::optional<std::chrono::steady_clock::time_point> parked;  // when the server first held back

    void wait() {
        std::unique_lock lock(mutex);
        if (!parked) parked = std::chrono::steady_clock::now();
        released.wait_for(lock, std::chrono::seconds(30), [this] { return release; });
    }
    std::optional<std::chrono::steady_clock::time_point> parkedAt() {
        std::lock_guard lock(mutex);
        return parked;
    }
    void open() {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    }
};

class SoftwareUpdateTest : public ::testing::Test {
protected:
    SoftwareUpdateSettings settings() {
        SoftwareUpdateSettings s;
        s.downloadHost = server.hostAndPort();
        s.signingPublicKey = key.publicKeyPem();
        s.caFile = server.caFile();
        s.currentVersion = "1.2.0.9";
        s.downloadFolder = scratch.path() / "Updates";
        s.workspace = workspace;
        s.checkQueue = work;
        s.installQueue = work;
        s.mainQueue = main;
        s.endProcess = [this] { ++processEnds; };
        return s;
    }
    std::shared_ptr<SoftwareUpdateInformation> channel(bool restartRequired = false,
                                                       bool checkVersion = true) {
        return SoftwareUpdateInformation::create("UpdateInformation.txt", restartRequired, checkVersion,
                                                 settings());
    }

    std::string installerUrl(const std::string& encodedName) const {
        return "https://" + server.hostAndPort() + "/pub/Kavo/LCD%20Monitors/App/LumoraCenterMacOS/" +
               encodedName;
    }
    static std::string record(const std::string& version, const std::string& url,
                              const std::string& checksum) {
        SoftwareUpdateModel model;
        model.title = "Lumora Center";
        model.version = version;
        model.downloadURL = url;
        model.checksum = checksum;
        model.fileSize = "1 MB";
        return model.toJson();
    }
    void serveList(const std::vector<std::string>& records) {
        std::string text = "[";
        for (const auto& r : records) text += (text.size() > 1 ? "," : "") + r;
        server.serve(std::string(kFolder) + "UpdateInformation.txt", text + "]", 200, "text/plain");
    }
    // Serves an installer under its decoded name, with its signature beside it.
    void serveInstaller(const std::string& name, const std::string& contents,
                        std::optional<std::string> signature) {
        server.serve(std::string(kFolder) + name, contents);
        if (signature) {
            server.serve(std::string(kFolder) + name + ".sig", *signature);
        }
    }
    // Announces `size` bytes under `name` and sends the first half; the connection then closes short of
    // the announced length, after waiting on `gate` when there is one.
    void serveHalf(const std::string& name, std::size_t size, std::shared_ptr<DownloadGate> gate) {
        server.route(std::string(kFolder) + name,
                     [gate, size](const httplib::Request&, httplib::Response& response) {
                         response.set_content_provider(
                             size, "application/octet-stream",
                             [gate, size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) {
                                     const std::string half(size / 2, 'h');
                                     return sink.write(half.data(), half.size());
                                 }
                                 if (gate) {
                                     gate->wait();
                                 }
                                 return false;
                             });
                     });
    }
    // A channel whose installation runs on a thread of its own, so the test can act while it runs.
    std::shared_ptr<SoftwareUpdateInformation> channelInstallingOn(
        const std::shared_ptr<lumora::platform::SerialQueue>& installs) {
        SoftwareUpdateSettings s = settings();
        s.installQueue = installs;
        return SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
    }
    SoftwareUpdateModel package(const std::string& encodedName, const std::string& contents) const {
        SoftwareUpdateModel model;
        model.version = "1.3.0.1";
        model.downloadURL = installerUrl(encodedName);
        model.checksum = checksumOf(contents);
        return model;
    }
    int listRequests() const { return server.requestCount(std::string(kFolder) + "UpdateInformation.txt"); }
    // Every file of the download folder but its lock.
    std::vector<std::filesystem::path> downloadedFiles() const {
        std::vector<std::filesystem::path> files;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path() / "Updates", ignored)) {
            if (entry.path().filename() != ".downloads.lock" && entry.path().filename() != ".installers") {
                files.push_back(entry.path());
            }
        }
        return files;
    }
    // Runs both queues until neither has anything left.
    void runAll() {
        while (work->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }

    HttpsTestServer server;
    Ed25519TestKey key;
    TemporaryFolder scratch;
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> work = std::make_shared<ManualQueue>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    int processEnds = 0;
};

void expectError(const std::function<void()>& action, const std::string& domain, int code,
                 const std::string& message = {}) {
    try {
        action();
        ADD_FAILURE() << "no error, expected " << domain << " " << code;
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.domain(), domain);
        EXPECT_EQ(error.code(), code) << error.message();
        if (!message.empty()) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

}  // namespace

TEST_F(SoftwareUpdateTest, BuildsTheListAddressFromTheHostSettingAndTheFilePath) {
    const auto app = channel(true, true);
    EXPECT_EQ(app->basePath(),
              "https://" + server.hostAndPort() + "/pub/Kavo/LCD%20Monitors/App/LumoraCenterMacOS/");
    EXPECT_EQ(app->updateInfoURL(), app->basePath() + "UpdateInformation.txt");
    EXPECT_TRUE(app->restartRequired());
    EXPECT_EQ(app->currentVersion(), "1.2.0.9");
    const auto calibration =
        SoftwareUpdateInformation::create("Chromaset/UpdateInformation.txt", false, false, settings());
    EXPECT_EQ(calibration->updateInfoURL(), calibration->basePath() + "Chromaset/UpdateInformation.txt");
    EXPECT_FALSE(calibration->checkVersion());

    // A path that makes no address leaves the channel without a list: every check ends at once.
    const auto broken = SoftwareUpdateInformation::create("Update Information.txt", false, true, settings());
    EXPECT_FALSE(broken->updateInfoURL());
    broken->checkUpdate();
    runAll();
    EXPECT_EQ(main->pendingCount(), 0u);

    const auto shipped = SoftwareUpdateInformation::create("UpdateInformation.txt", true, true);
    EXPECT_EQ(shipped->basePath(),
              "https://downloads.lumora.example/pub/Kavo/LCD%20Monitors/App/LumoraCenterMacOS/");
}

TEST_F(SoftwareUpdateTest, PublishesOnlyNewerPackagesOnTheMainQueue) {
    serveList({record("1.2.0.9", "https://h/a.pkg", "a"), record("1.2.0.10", "https://h/b.pkg", "b"),
               record("1.1.9.99", "https://h/c.pkg", "c")});
    const auto update = channel();
    std::vector<bool> hasUpdateSeen;
    auto observed = update->hasUpdate.observe([&](const bool& v) { hasUpdateSeen.push_back(v); });
    update->checkUpdate();
    EXPECT_FALSE(update->hasUpdate.get());  // nothing changes before the main queue runs
    runAll();
    EXPECT_TRUE(update->hasUpdate.get());
    EXPECT_EQ(hasUpdateSeen, std::vector<bool>{true});
    ASSERT_EQ(update->availablePackage().size(), 1u);
    EXPECT_EQ(update->availablePackage()[0].version, "1.2.0.10");
    EXPECT_EQ(update->updateVersion.get(), "1.2.0.10");
    EXPECT_EQ(update->latestPackage.get()->downloadURL, "https://h/b.pkg");
    EXPECT_FALSE(update->showDownloadProgress.get());  // automatic update is off: nothing starts
    EXPECT_TRUE(workspace->opened().empty());

    serveList({record("1.2.0.9", "https://h/a.pkg", "a"), record("1.0", "https://h/old.pkg", "o")});
    update->checkUpdate();
    runAll();
    EXPECT_FALSE(update->hasUpdate.get());
    EXPECT_TRUE(update->availablePackage().empty());
    EXPECT_FALSE(update->updateVersion.get());
    EXPECT_FALSE(update->latestPackage.get());
}

TEST_F(SoftwareUpdateTest, FirstSelectedGivesTheVersionAndTheHighestTheLatestPackage) {
    serveList({record("1.3", "https://h/first.pkg", ""), record("1.5", "https://h/high.pkg", ""),
               record("1.5", "https://h/same.pkg", ""), record("1.0", "https://h/old.pkg", "")});
    const auto checked = channel(false, true);
    checked->checkUpdate();
    const auto unchecked = channel(false, false);
    unchecked->checkUpdate();
    runAll();
    EXPECT_EQ(checked->updateVersion.get(), "1.3");
    EXPECT_EQ(checked->latestPackage.get()->downloadURL, "https://h/high.pkg");  // the earlier of two equals
    EXPECT_EQ(checked->availablePackage().size(), 3u);
    EXPECT_EQ(unchecked->availablePackage().size(), 4u);  // older packages too
    EXPECT_TRUE(unchecked->hasUpdate.get());

    SoftwareUpdateSettings unknown = settings();
    unknown.currentVersion = "Unknown.Unknown";
    const auto noBundle = SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, unknown);
    noBundle->checkUpdate();
    runAll();
    EXPECT_FALSE(noBundle->hasUpdate.get());
}

TEST_F(SoftwareUpdateTest, AFailedCheckChangesNothing) {
    serveList({record("1.3", "https://h/a.pkg", "")});
    const auto update = channel();
    update->checkUpdate();
    runAll();
    ASSERT_EQ(update->updateVersion.get(), "1.3");

    const std::string list = std::string(kFolder) + "UpdateInformation.txt";
    const std::string plainList = "http://" + server.hostAndPort() + "/plain";
    for (const auto& serve : std::vector<std::function<void()>>{
             [&] { server.serve(list, "[]", 404); },
             [&] { server.serve(list, "[{\"version\":\"2.0\"}]"); },
             [&] { server.serve(list, "<html>"); },
             [&] { server.route(list, [&](const auto&, auto& r) { r.set_redirect(plainList); }); },
         }) {
        serve();
        update->checkUpdate();
        runAll();
        EXPECT_TRUE(update->hasUpdate.get());
        EXPECT_EQ(update->updateVersion.get(), "1.3");
        EXPECT_EQ(update->availablePackage().size(), 1u);
    }
    EXPECT_EQ(server.requestCount("/plain"), 0);
}

TEST_F(SoftwareUpdateTest, AutomaticUpdateDownloadsVerifiesAndOpensTheInstaller) {
    std::string installer(256 * 1024, '\0');
    for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7);
    for (const bool restartRequired : {false, true}) {
        SCOPED_TRACE(restartRequired);
        processEnds = 0;
        workspace = std::make_shared<RecordingWorkspace>();
        serveInstaller("Lumora Center 1.3.pkg", installer, key.sign(installer));
        serveList({record("1.3.0.1", installerUrl("Lumora%20Center%201.3.pkg"), checksumOf(installer))});
        // An older installer of the same name is replaced.
        std::filesystem::create_directories(scratch.path() / "Updates");
        std::ofstream(scratch.path() / "Updates" / "Lumora Center 1.3.pkg") << "old";

        const auto update = channel(restartRequired);
        update->isAutoUpdateEnabled.set(true);
        std::vector<double> progress;
        std::vector<bool> dialog;
        auto p = update->downloadProgress.observe([&](const double& v) { progress.push_back(v); });
        auto d = update->showDownloadProgress.observe([&](const bool& v) { dialog.push_back(v); });
        update->checkUpdate();
        runAll();

        const auto stored = scratch.path() / "Updates" / "Lumora Center 1.3.pkg";
        EXPECT_EQ(workspace->opened(), std::vector<std::string>{stored.string()});
        EXPECT_EQ(readFile(stored), installer);
        EXPECT_EQ(downloadedFiles().size(), 1u);  // no partial file left behind
        struct stat info {};
        ASSERT_EQ(::stat((scratch.path() / "Updates").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_GE(progress.size(), 2u);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_GT(progress.front(), 0.0);
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        EXPECT_TRUE(update->updateTask.get());
        EXPECT_TRUE(update->currentDownloadTask.get());
        // A channel that requires a restart ends the host instead of hiding the dialog.
        EXPECT_EQ(processEnds, restartRequired ? 1 : 0);
        EXPECT_EQ(dialog, (restartRequired ? std::vector<bool>{true} : std::vector<bool>{true, false}));
    }
}

TEST_F(SoftwareUpdateTest, RefusesAnInstallerWhoseChecksumOrSignatureFailsAndDeletesIt) {
    const std::string installer = "installer bytes";
    const Ed25519TestKey otherKey;
    struct Case {
        const char* what;
        std::optional<std::string> signature;
        std::string checksum;
        std::string publicKey;
        std::string domain;
        int code;
        std::string message;
    };
    const std::string good = checksumOf(installer);
    for (const auto& c : std::vector<Case>{
             {"other checksum", key.sign(installer), checksumOf("other"), key.publicKeyPem(), "ChecksumError",
              0, "Checksum mismatch"},
             {"signature of other bytes", key.sign("other"), good, key.publicKeyPem(), "SignatureError", 1,
              "Signature verification failed"},
             {"signature by another key", otherKey.sign(installer), good, key.publicKeyPem(),
              "SignatureError", 1, "Signature verification failed"},
             {"missing signature", std::nullopt, good, key.publicKeyPem(), "SignatureError", 2,
              "The installer's signature could not be fetched."},
             {"truncated signature", key.sign(installer).substr(0, 32), good, key.publicKeyPem(),
              "SignatureError", 1, "Signature verification failed"},
             {"no key configured", key.sign(installer), good, "", "SignatureError", 1,
              "Signature verification failed"},
         }) {
        SCOPED_TRACE(c.what);
        server.remove(std::string(kFolder) + "a.pkg.sig");
        serveInstaller("a.pkg", installer, c.signature);
        SoftwareUpdateSettings s = settings();
        s.signingPublicKey = c.publicKey;
        const auto update = SoftwareUpdateInformation::create("UpdateInformation.txt", true, true, s);
        SoftwareUpdateModel model = package("a.pkg", installer);
        model.checksum = c.checksum;
        expectError([&] { update->performUpdateProcess(model, {}); }, c.domain, c.code, c.message);
        EXPECT_TRUE(downloadedFiles().empty());

        // Through the channel's own installation the dialog closes again.
        update->latestPackage.set(model);
        update->softwareUpdate();
        EXPECT_TRUE(update->showDownloadProgress.get());
        runAll();
        EXPECT_FALSE(update->showDownloadProgress.get());
        EXPECT_TRUE(downloadedFiles().empty());
    }
    EXPECT_TRUE(workspace->opened().empty());
    EXPECT_EQ(processEnds, 0);
}

TEST_F(SoftwareUpdateTest, AChecksumWrittenInUpperCaseIsTheSameChecksum) {
    const std::string installer = "installer bytes";
    serveInstaller("a.pkg", installer, key.sign(installer));
    const auto update = channel();
    SoftwareUpdateModel model = package("a.pkg", installer);
    std::transform(model.checksum.begin(), model.checksum.end(), model.checksum.begin(), ::toupper);
    EXPECT_TRUE(update->performUpdateProcess(model, {}));
    EXPECT_EQ(workspace->opened().size(), 1u);
}

// A server that sends more than the list says the installer has, or announces more, is stopped at the
// listed size (with a margin for the list's rounding) instead of filling the disk; nothing is opened.
TEST_F(SoftwareUpdateTest, ADownloadStopsPastTheListedSize) {
    const std::string installer(2 * 1024 * 1024, 'L');
    serveInstaller("large.pkg", installer, key.sign(installer));
    const auto gate = std::make_shared<DownloadGate>();
    server.serveWithLength(std::string(kFolder) + "huge.pkg", std::size_t{4} << 30,
                           std::string(64 * 1024, 'h'), [gate] { gate->wait(); });
    const auto update = channel();
    for (const char* name : {"large.pkg", "huge.pkg"}) {
        SCOPED_TRACE(name);
        SoftwareUpdateModel model = package(name, installer);
        model.fileSize = "100 KB";
        expectError([&] { update->performUpdateProcess(model, {}); }, "NSURLErrorDomain", -1103);
        EXPECT_TRUE(downloadedFiles().empty());
    }
    gate->open();
    EXPECT_TRUE(workspace->opened().empty());

    // Within the margin, and with no size the list could say, the installer is taken.
    for (const char* size : {"1.5 MB", "2 MB", "2097152", "about two", ""}) {
        SCOPED_TRACE(size);
        SoftwareUpdateModel model = package("large.pkg", installer);
        model.fileSize = size;
        EXPECT_TRUE(update->performUpdateProcess(model, {}));
    }

    update->latestPackage.set([&] {
        SoftwareUpdateModel model = package("large.pkg", installer);
        model.fileSize = "10 KB";
        return model;
    }());
    update->softwareUpdate();
    runAll();
    EXPECT_EQ(update->installFailure.get(),
              std::optional<std::string>("The server sent more than the installer's listed size."));
}

// Bytes past a response stay on the connection: the next request on it must not read them as its
// answer. The installer is still verified and opened, and so is the next one.
TEST_F(SoftwareUpdateTest, BytesPastTheInstallerSpoilNeitherItsSignatureNorTheNextDownload) {
    const std::string first(200 * 1024, 'f');
    const std::string second = "second installer";
    server.serveWithLength(std::string(kFolder) + "first.pkg", first.size(),
                           first + std::string(10'000, 'x'));
    server.serve(std::string(kFolder) + "first.pkg.sig", key.sign(first));
    serveInstaller("second.pkg", second, key.sign(second));
    const auto update = channel();
    EXPECT_TRUE(update->performUpdateProcess(package("first.pkg", first), {}));
    server.serveWithLength(std::string(kFolder) + "first.pkg.sig", 64,
                           key.sign(first) + std::string(500, 'x'));
    EXPECT_TRUE(update->performUpdateProcess(package("first.pkg", first), {}));
    EXPECT_TRUE(update->performUpdateProcess(package("second.pkg", second), {}));
    EXPECT_EQ(workspace->opened().size(), 3u);
}

// A signature that cannot be fetched is told apart from one that does not verify.
TEST_F(SoftwareUpdateTest, ASignatureThatCannotBeFetchedIsNoFailedSignature) {
    const std::string installer = "installer bytes";
    serveInstaller("a.pkg", installer, std::nullopt);
    const auto update = channel();
    for (const int status : {404, 500}) {
        SCOPED_TRACE(status);
        server.serve(std::string(kFolder) + "a.pkg.sig", "", status);
        update->latestPackage.set(package("a.pkg", installer));
        update->softwareUpdate();
        runAll();
        EXPECT_EQ(update->installFailure.get(),
                  std::optional<std::string>("The installer's signature could not be fetched."));
    }
    server.serve(std::string(kFolder) + "a.pkg.sig", key.sign("other"));
    update->softwareUpdate();
    runAll();
    EXPECT_EQ(
        update->installFailure.get(),
        std::optional<std::string>("The installer's signature does not match, so it was not opened. Try "
                                   "again later; if it stays so, tell the maker's support."));
    EXPECT_TRUE(workspace->opened().empty());
    EXPECT_TRUE(downloadedFiles().empty());
}

// What a quit, a kill during verification, a list written by hand and a long installer name leave:
// a new channel removes partial (unverified) files and every installer but the newest, unless a
// download of some process holds the folder; a hand-over leaves only the installer handed over; a
// checksum with white space around it is the checksum; a name of up to 255 bytes is stored; and a
// second try starts its dialog at 0 %.
TEST_F(SoftwareUpdateTest, LeftoversOfEarlierRunsAndListsWrittenByHand) {
    const std::string installer = "installer bytes";
    const auto folder = scratch.path() / "Updates";
    std::filesystem::create_directories(folder);
    const auto older = folder / "older.pkg";
    const auto newest = folder / "newest.pkg";
    const auto unverified = folder / ".0123456789abcdef.part";  // a kill -9 during verification
    const auto oldForm = folder / ".a.pkg.0123456789abcdef.part";
    for (const auto& file : {older, newest, unverified, oldForm}) {
        std::ofstream(file) << "left";
    }
    std::ofstream(folder / ".installers") << "older.pkg\nnewest.pkg\n";  // as the earlier runs stored them
    std::filesystem::last_write_time(older,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    std::filesystem::create_symlink("/etc/hostname", folder / "link.pkg");
    SoftwareUpdateSettings s = settings();
    s.tidyFolderAtStart = true;
    {
        // A download of another process holds the folder: nothing is touched.
        const int lock = ::open((folder / ".downloads.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_SH), 0);
        SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
        runAll();
        EXPECT_EQ(downloadedFiles().size(), 5u);
        ::close(lock);
    }
    SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
    runAll();
    auto names = downloadedFiles();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::filesystem::path>{folder / "link.pkg", newest}))
        << "the newest installer stays, and a link is no file of ours";

    serveInstaller("a.pkg", installer, key.sign(installer));
    const auto update = channel();
    SoftwareUpdateModel model = package("a.pkg", installer);
    model.checksum = " " + model.checksum + "\n";
    EXPECT_TRUE(update->performUpdateProcess(model, {}));
    names = downloadedFiles();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::filesystem::path>{folder / "a.pkg", folder / "link.pkg"}))
        << "after the hand-over only the installer handed over";

    const std::string longName = std::string(251, 'n') + ".pkg";
    serveInstaller(longName, installer, key.sign(installer));
    EXPECT_TRUE(update->performUpdateProcess(package(longName, installer), {}));
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "Updates" / longName));

    update->downloadProgress.set(0.5);
    update->latestPackage.set(package("a.pkg", installer));
    update->softwareUpdate();
    EXPECT_DOUBLE_EQ(update->downloadProgress.get(), 0.0);
    runAll();
}

// The tidy at each start removes only what this program wrote: files of the user in the folder stay, and
// a folder that is a link, or no folder of this user, is not touched at all (not even the lock is made
// there).
TEST_F(SoftwareUpdateTest, TheTidyTouchesNothingButOurOwnFiles) {
    const auto folder = scratch.path() / "Updates";
    const auto elsewhere = scratch.path() / "Documents";
    const std::vector<std::string> users{"notes.txt", "photo.jpg", "thesis.pdf", "Old-tool.deb"};
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "a link to a folder of the user's" : "the user's own files in the folder");
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(elsewhere);
        const auto held = linked ? elsewhere : folder;
        std::filesystem::create_directories(held);
        ::chmod(held.c_str(), 0700);
        for (const auto& name : users) {
            std::ofstream(held / name) << name;
        }
        std::filesystem::last_write_time(
            held / "Old-tool.deb", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        if (linked) {
            std::filesystem::create_directory_symlink(elsewhere, folder);
        }
        SoftwareUpdateSettings s = settings();
        s.tidyFolderAtStart = true;
        for (int start = 0; start < 3; ++start) {
            SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
            runAll();
        }
        for (const auto& name : users) {
            EXPECT_TRUE(std::filesystem::exists(held / name)) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(elsewhere / ".downloads.lock"));
    }
    std::filesystem::remove_all(folder);
}

// A download that breaks off or stalls half-way: the user reads what happened, not the transport's
// words, and a stalled server ends the download after 15 s without data.
TEST_F(SoftwareUpdateTest, ADownloadThatBreaksOffOrStallsIsReportedInTheProductsWords) {
    static constexpr std::size_t size = 256 * 1024;
    struct Case {
        const char* name;
        bool stalls;
        const char* message;
    };
    for (const auto& c : std::vector<Case>{{"broken.pkg", false, "The download was interrupted."},
                                           {"stalled.pkg", true, "The server stopped answering."}}) {
        SCOPED_TRACE(c.name);
        const auto gate = c.stalls ? std::make_shared<DownloadGate>() : nullptr;
        serveHalf(c.name, size, gate);
        auto installs = std::make_shared<lumora::platform::SerialQueue>("test.install");
        const auto update = channelInstallingOn(installs);
        update->latestPackage.set(package(c.name, std::string(size, 'h')));
        update->softwareUpdate();
        installs->drain();
        const auto ended = std::chrono::steady_clock::now();
        if (gate) {
            gate->open();
        }
        main->runUntilIdle();
        EXPECT_EQ(update->installFailure.get(), std::optional<std::string>(c.message));
        if (c.stalls) {
            // From the moment the server stopped sending: the connection and the first half before it
            // take what a loaded machine gives them.
            const auto parked = gate->parkedAt();
            ASSERT_TRUE(parked) << "the server never held back the second half";
            const auto stalled = ended - *parked;
            EXPECT_GE(stalled, std::chrono::seconds(14));
            EXPECT_LT(stalled, std::chrono::seconds(20));
        }
        EXPECT_FALSE(update->showDownloadProgress.get());
        EXPECT_TRUE(downloadedFiles().empty());
    }
    EXPECT_TRUE(workspace->opened().empty());
}

TEST_F(SoftwareUpdateTest, RefusesAddressesAndFileNamesThatAreNotPlainHttpsFiles) {
    const auto update = channel();
    std::filesystem::create_directories(scratch.path() / "Updates");
    std::ofstream(scratch.path() / "keep.txt") << "outside";
    server.serve("/etc", "x");
    struct Case {
        std::string url;
        std::string domain;
        int code;
    };
    const std::string base = "https://" + server.hostAndPort();
    for (const auto& c : std::vector<Case>{
             {"not an address", "URLError", 0},
             {"http://" + server.hostAndPort() + "/a.pkg", "NSURLErrorDomain", -1002},
             {"file:///etc/passwd", "NSURLErrorDomain", -1002},
             {base, "NSURLErrorDomain", -1011},
             {base + "/", "NSURLErrorDomain", -1011},
             {base + "/pub/%2e%2e", "NSURLErrorDomain", -1011},
             {base + "/pub/..%2Fkeep.txt", "NSURLErrorDomain", -1011},
             {base + "/pub/a%00b", "NSURLErrorDomain", -1011},
             {base + "/pub/missing.pkg", "NSURLErrorDomain", -1011},  // answered with 404
         }) {
        SCOPED_TRACE(c.url);
        SoftwareUpdateModel model;
        model.downloadURL = c.url;
        expectError([&] { update->performUpdateProcess(model, {}); }, c.domain, c.code);
    }
    EXPECT_TRUE(downloadedFiles().empty());
    EXPECT_EQ(readFile(scratch.path() / "keep.txt"), "outside");
    EXPECT_TRUE(workspace->opened().empty());
}

TEST_F(SoftwareUpdateTest, CancelDuringTheDownloadStopsItAndOpensNothing) {
    static constexpr std::size_t size = 512 * 1024;
    // The rest never comes before the test has finished.
    const auto gate = std::make_shared<DownloadGate>();
    serveHalf("slow.pkg", size, gate);
    auto installs = std::make_shared<lumora::platform::SerialQueue>("test.install");
    const auto update = channelInstallingOn(installs);
    update->latestPackage.set(package("slow.pkg", std::string(size, 'h')));
    update->softwareUpdate();
    // Wait (bounded) until the download task is published and the first half has arrived.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           !(update->currentDownloadTask.get() && update->downloadProgress.get() >= 0.5)) {
        main->runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(update->currentDownloadTask.get());
    EXPECT_DOUBLE_EQ(update->downloadProgress.get(), 0.5);
    update->cancelInstallation();
    update->showDownloadProgress.set(false);  // the dialog's binding
    installs->drain();
    gate->open();
    main->runUntilIdle();
    EXPECT_TRUE(workspace->opened().empty());
    EXPECT_TRUE(downloadedFiles().empty());
    EXPECT_FALSE(update->showDownloadProgress.get());
}

// A server that sends no length: the bar shows the fraction of the listed size, or none at all
// without one (below 0), and without a listed size the default cap stops a body that does not end.
TEST_F(SoftwareUpdateTest, WithoutALengthProgressFollowsTheListedSizeAndADefaultCapApplies) {
    struct Case {
        const char* name;
        std::size_t sent;
        std::string fileSize;
        bool completes;
        double halfway;  // the progress reported once half the body has arrived
    };
    constexpr std::size_t kBody = 256 * 1024;
    for (const auto& c : std::vector<Case>{{"listed size", kBody, "256 KB", true, 0.5},
                                           {"no size listed", kBody, "", true, -1.0},
                                           {"size not a number", kBody, "about a quarter", true, -1.0},
                                           {"no size and beyond the cap", 4 * kBody, "", false, -1.0}}) {
        SCOPED_TRACE(c.name);
        const std::string installer(c.sent, 'i');
        server.route(std::string(kFolder) + "chunked.pkg", [installer](const httplib::Request&,
                                                                       httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [installer](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= installer.size()) {
                        sink.done();
                        return true;
                    }
                    const std::size_t n = std::min<std::size_t>(kBody / 8, installer.size() - offset);
                    return sink.write(installer.data() + offset, n);
                });
        });
        server.serve(std::string(kFolder) + "chunked.pkg.sig", key.sign(installer));
        SoftwareUpdateSettings s = settings();
        s.defaultMaxInstallerBytes = 2 * kBody;
        const auto update = SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
        SoftwareUpdateModel model = package("chunked.pkg", installer);
        model.fileSize = c.fileSize;
        std::vector<double> progress;
        bool completed = false;
        try {
            completed = update->performUpdateProcess(model, [&](double p) { progress.push_back(p); });
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.code(), UpdateError::kDataLengthExceedsMaximum) << error.message();
        }
        EXPECT_EQ(completed, c.completes);
        ASSERT_FALSE(progress.empty());
        if (c.completes) {
            EXPECT_TRUE(std::find(progress.begin(), progress.end(), c.halfway) != progress.end());
            EXPECT_EQ(progress.back(), 1.0);
            EXPECT_EQ(downloadedFiles(),
                      std::vector<std::filesystem::path>{scratch.path() / "Updates" / "chunked.pkg"});
        } else {
            EXPECT_TRUE(downloadedFiles().empty()) << "nothing of a refused download stays";
        }
        std::filesystem::remove(scratch.path() / "Updates" / "chunked.pkg");
        runAll();
    }
}

TEST_F(SoftwareUpdateTest, CancelAfterTheDownloadCompletedOpensNothing) {
    const std::string installer = "complete installer";
    serveInstaller("done.pkg", installer, std::nullopt);
    const auto update = channel();
    update->latestPackage.set(package("done.pkg", installer));
    update->softwareUpdate();
    const auto task = update->updateTask.get();
    ASSERT_TRUE(task);
    // The user cancels while the verification runs, after every byte has arrived.
    server.route(std::string(kFolder) + "done.pkg.sig", [&](const auto&, auto& response) {
        task->cancel();
        response.set_content(key.sign(installer), "application/octet-stream");
    });
    runAll();
    EXPECT_EQ(server.requestCount(std::string(kFolder) + "done.pkg"), 1);
    EXPECT_TRUE(workspace->opened().empty());
    EXPECT_TRUE(downloadedFiles().empty());
    EXPECT_FALSE(update->showDownloadProgress.get());
}

TEST_F(SoftwareUpdateTest, InstallingWithoutAPackageOnlyClosesTheDialog) {
    const auto update = channel();
    update->softwareUpdate();
    EXPECT_TRUE(update->showDownloadProgress.get());
    runAll();
    EXPECT_FALSE(update->showDownloadProgress.get());
    EXPECT_TRUE(workspace->opened().empty());
}

TEST_F(SoftwareUpdateTest, PeriodicCheckRunsOncePerIntervalUntilStopped) {
    serveList({record("1.3", "https://h/a.pkg", "")});
    const auto update = channel();
    update->startPeriodicCheck(SoftwareUpdateInformation::kDailyInterval);
    ASSERT_TRUE(update->periodicCheckTask.get());
    work->advance(kDay - std::chrono::milliseconds(1));
    EXPECT_EQ(listRequests(), 0);  // no check at the start
    work->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(listRequests(), 1);
    EXPECT_FALSE(update->hasUpdate.get());
    main->runUntilIdle();
    EXPECT_TRUE(update->hasUpdate.get());
    work->advance(kDay);
    EXPECT_EQ(listRequests(), 2);

    // A failing check does not end the schedule.
    server.serve(std::string(kFolder) + "UpdateInformation.txt", "", 500);
    work->advance(kDay);
    EXPECT_EQ(listRequests(), 3);
    work->advance(kDay);
    EXPECT_EQ(listRequests(), 4);

    update->stopPeriodicCheck();
    EXPECT_FALSE(update->periodicCheckTask.get());
    work->advance(kDay * 3);
    EXPECT_EQ(listRequests(), 4);
    update->stopPeriodicCheck();  // nothing running: only clears the handle
    EXPECT_FALSE(update->periodicCheckTask.get());
}

// The waiting check holds the channel weakly: a channel its owners let go is gone at once, not when the
// timer fires, and its timer then does nothing.
TEST_F(SoftwareUpdateTest, AWaitingPeriodicCheckDoesNotKeepTheChannelAlive) {
    serveList({});
    std::weak_ptr<SoftwareUpdateInformation> weak;
    {
        const auto update = channel();
        update->startPeriodicCheck(SoftwareUpdateInformation::kDailyInterval);
        weak = update;
    }
    EXPECT_TRUE(weak.expired());
    work->advance(kDay * 2);
    EXPECT_EQ(listRequests(), 0);
}

TEST_F(SoftwareUpdateTest, StartingThePeriodicCheckTwiceLeavesOneTask) {
    serveList({});
    const auto update = channel();
    update->startPeriodicCheck(SoftwareUpdateInformation::kDailyInterval);
    const auto first = update->periodicCheckTask.get();
    work->advance(kDay / 2);
    update->startPeriodicCheck(SoftwareUpdateInformation::kDailyInterval);
    EXPECT_TRUE(first->isCancelled());
    work->advance(kDay);
    EXPECT_EQ(listRequests(), 1);  // only the second schedule, half a day after the first would have run
    update->stopPeriodicCheck();
    work->advance(kDay * 2);
    EXPECT_EQ(listRequests(), 1);

    for (const double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        update->startPeriodicCheck(bad);
        EXPECT_FALSE(update->periodicCheckTask.get()) << bad;
    }
}

TEST_F(SoftwareUpdateTest, AsyncCheckCallsBackOnTheMainQueueAfterTheFetch) {
    serveList({record("1.3", "https://h/a.pkg", "")});
    const auto update = channel();
    bool done = false;
    update->checkUpdateAsync([&] {
        done = true;
        EXPECT_EQ(listRequests(), 1);
    });
    EXPECT_EQ(listRequests(), 0);
    runAll();
    EXPECT_TRUE(done);
    EXPECT_TRUE(update->hasUpdate.get());
}

// Shutting down waits for what the channel queued, and leaves a queue it never used alone: waiting
// there would start an idle queue's thread only to end it, at every exit before the first check.
TEST_F(SoftwareUpdateTest, ShuttingDownWaitsOnlyOnTheQueuesTheChannelUsed) {
    const auto checks = std::make_shared<lumora::platform::SerialQueue>("test.checks");
    const auto installs = std::make_shared<lumora::platform::SerialQueue>("test.installs");
    SoftwareUpdateSettings s = settings();
    s.checkQueue = checks;
    s.installQueue = installs;
    using lumora::testing::threadsNamed;
    SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s)->shutdown();
    EXPECT_EQ(threadsNamed("test.checks"), 0u) << "the check queue was not started";
    EXPECT_EQ(threadsNamed("test.installs"), 0u) << "the install queue was not started";

    serveList({});
    const auto used = SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
    used->checkUpdateAsync([] {});
    std::atomic<bool> queuedAfterTheCheckRan{false};
    checks->post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        queuedAfterTheCheckRan = true;
    });
    used->shutdown();
    EXPECT_TRUE(queuedAfterTheCheckRan) << "the check queue was waited for";
    EXPECT_EQ(threadsNamed("test.checks"), 1u) << "the check queue ran the check";
    EXPECT_EQ(threadsNamed("test.installs"), 0u) << "the install queue was left alone";
}

namespace {

// A server that holds every request until the transfer is cancelled (a bound of a minute ends a fault).
class HeldRequests final : public lumora::platform::HttpClient {
public:
    lumora::platform::HttpResult send(const lumora::platform::HttpRequest&,
                                      const lumora::platform::TransferControl& control) override {
        ++started;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!(control.isCancelled && control.isCancelled()) && std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++ended;
        lumora::platform::HttpResult result;
        result.error = lumora::platform::HttpError{lumora::platform::HttpErrorKind::cancelled, "cancelled"};
        return result;
    }
    lumora::platform::HttpResult download(const lumora::platform::HttpRequest& request,
                                          const std::filesystem::path&,
                                          const lumora::platform::TransferControl& control) override {
        return send(request, control);
    }
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
};

}  // namespace

// A channel that only its running check still holds (a plug-in page's, gone with its window) is shut
// down with every other at the program's end: its request is cancelled, its queue finishes, and it posts
// nothing to the main queue afterwards.
TEST_F(SoftwareUpdateTest, ShuttingAllDownEndsTheCheckOfAChannelOnlyItsTaskHolds) {
    const auto checks = std::make_shared<lumora::platform::SerialQueue>("test.allChecks");
    const auto held = std::make_shared<HeldRequests>();
    SoftwareUpdateSettings s = settings();
    s.checkQueue = checks;
    s.http = held;
    std::weak_ptr<SoftwareUpdateInformation> weak;
    {
        const auto page = SoftwareUpdateInformation::create("Other/UpdateInformation.txt", false, false, s);
        page->checkUpdateAsync([] { ADD_FAILURE() << "a completion after the end"; });
        weak = page;
    }
    while (held->started == 0) std::this_thread::yield();
    EXPECT_FALSE(weak.expired()) << "the running check holds its channel";
    main->runUntilIdle();  // what the check posted before the end
    SoftwareUpdateInformation::shutdownAll();
    EXPECT_EQ(held->ended.load(), 1) << "the request was cancelled and the check ended";
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(main->pendingCount(), 0u) << "nothing was posted to the main queue after the end";
}

namespace {

// The peak resident memory of this process, and its reset, from the process's own counters.
std::uint64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Present when the modules under test run with AddressSanitizer, whose own bookkeeping makes the
// process's resident memory no measure of the code's.
extern "C" void __asan_init() __attribute__((weak));

// A server that "sends" a large installer at once: the download is a sparse file of `size` bytes, the
// signature whatever the test gives.
class SparseInstallerHttp final : public lumora::platform::HttpClient {
public:
    SparseInstallerHttp(std::uint64_t size, std::string signature)
        : size_(size), signature_(std::move(signature)) {}
    lumora::platform::HttpResult send(const lumora::platform::HttpRequest&,
                                      const lumora::platform::TransferControl&) override {
        lumora::platform::HttpResult result;
        result.status = 200;
        result.body = signature_;
        return result;
    }
    lumora::platform::HttpResult download(const lumora::platform::HttpRequest&,
                                          const std::filesystem::path& destination,
                                          const lumora::platform::TransferControl& control) override {
        const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        lumora::platform::HttpResult result;
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size_)) != 0) {
            result.error =
                lumora::platform::HttpError{lumora::platform::HttpErrorKind::fileError, "cannot write", EIO};
        } else {
            result.status = 200;
            if (control.progress) {
                control.progress(static_cast<std::int64_t>(size_), -1);
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return result;
    }

private:
    std::uint64_t size_;
    std::string signature_;
};

// A download whose file cannot be written: the transport reports the system's error, as the real one
// does for a full or read-only disk.
class FailingFileHttp final : public lumora::platform::HttpClient {
public:
    explicit FailingFileHttp(int error) : error_(error) {}
    lumora::platform::HttpResult send(const lumora::platform::HttpRequest&,
                                      const lumora::platform::TransferControl&) override {
        return {};
    }
    lumora::platform::HttpResult download(const lumora::platform::HttpRequest&, const std::filesystem::path&,
                                          const lumora::platform::TransferControl&) override {
        lumora::platform::HttpResult result;
        result.error = lumora::platform::HttpError{lumora::platform::HttpErrorKind::fileError,
                                                   std::strerror(error_), error_};
        return result;
    }

private:
    int error_;
};

}  // namespace

// Verifying an installer of 128 MiB (a sparse file on the test's disk; LUMORA_LARGE_INSTALLER_MIB
// sets another size for a measurement by hand) holds no copy of it: the digest and the signature's
// check each read it through a fixed buffer.
TEST_F(SoftwareUpdateTest, VerifyingALargeInstallerKeepsMemoryFlat) {
    const char* mebibytes = std::getenv("LUMORA_LARGE_INSTALLER_MIB");
    const std::uint64_t kSize = (mebibytes ? std::stoull(mebibytes) : 128) << 20;
    std::uint64_t zeros = kSize;
    const auto digest = lumora::platform::sha256Stream([&](std::span<std::uint8_t> buffer) {
        const std::size_t n = std::min<std::uint64_t>(zeros, buffer.size());
        std::fill_n(buffer.data(), n, 0);
        zeros -= n;
        return std::optional<std::size_t>(n);
    });
    ASSERT_TRUE(digest);
    SoftwareUpdateSettings s = settings();
    // A signature of other bytes: the check still reads the whole file, and the installer is refused.
    s.http = std::make_shared<SparseInstallerHttp>(kSize, key.sign("other bytes"));
    const auto update = SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
    SoftwareUpdateModel model = package("large.pkg", "");
    model.checksum = lumora::platform::toHex(*digest);
    model.fileSize = std::to_string(kSize);
    resetPeakResident();
    const std::uint64_t before = peakResidentBytes();
    try {
        update->performUpdateProcess(model, {});
        ADD_FAILURE() << "a bad signature was accepted";
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.domain(), "SignatureError");
    }
    const std::uint64_t grown = peakResidentBytes() - before;
    std::printf("peak resident memory grew by %.1f MiB while verifying %llu MiB\n", double(grown) / (1 << 20),
                static_cast<unsigned long long>(kSize >> 20));
    // A copy of the installer would be all of it; the buffers and the reading's own pages are a few
    // megabytes.
    if (!__asan_init) {
        EXPECT_LT(grown, kSize / 2);
    }
    EXPECT_TRUE(downloadedFiles().empty()) << "the refused installer is removed";
    runAll();
}

// A quit that comes once the download is complete ends the check at its next buffer: the installer's
// digest is not read to its end first (the wrong checksum here would say so if it were).
TEST_F(SoftwareUpdateTest, ACancelAfterTheDownloadEndsTheDigestBeforeItsEnd) {
    constexpr std::uint64_t kSize = 64 << 20;
    SoftwareUpdateSettings s = settings();
    s.http = std::make_shared<SparseInstallerHttp>(kSize, key.sign("other bytes"));
    const auto update = SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
    SoftwareUpdateModel model = package("large.pkg", "");
    model.checksum = std::string(64, '0');
    model.fileSize = std::to_string(kSize);
    const auto task = std::make_shared<TaskHandle>();
    try {
        update->performUpdateProcess(
            model,
            [&task](double fraction) {
                if (fraction >= 1.0) {
                    task->cancel();
                }
            },
            task);
        ADD_FAILURE() << "a cancelled installation went on";
    } catch (const UpdateError& error) {
        EXPECT_TRUE(error.isCancelled()) << error.domain() << " " << error.message();
    }
    EXPECT_TRUE(workspace->opened().empty());
    EXPECT_TRUE(downloadedFiles().empty()) << "the partial installer is removed";
    runAll();
}

// A file error names the download folder in a sentence of the product's, and the log keeps the system's
// own words under their real code (a full disk is no input/output error).
TEST_F(SoftwareUpdateTest, AFolderOrDiskErrorIsToldInASentenceThatNamesTheFolder) {
    struct Case {
        const char* name;
        int error;  // 0: the download folder's place holds a link to a file
        const char* text;
    };
    const std::string folder = "\"" + settings().downloadFolder.string() + "\"";
    for (const auto& c :
         std::vector<Case>{{"full disk", ENOSPC, "There is not enough free disk space for the update in "},
                           {"read-only", EROFS, "The update cannot be stored: "},
                           {"a link in the folder's place", 0, "The update cannot be stored: "}}) {
        SCOPED_TRACE(c.name);
        SoftwareUpdateSettings s = settings();
        if (c.error == 0) {
            std::filesystem::remove_all(s.downloadFolder);
            std::filesystem::create_directories(s.downloadFolder.parent_path());
            const auto target = s.downloadFolder.parent_path() / "elsewhere";
            std::ofstream(target) << "x";
            std::filesystem::create_symlink(target, s.downloadFolder);
        } else {
            s.http = std::make_shared<FailingFileHttp>(c.error);
        }
        const auto update = SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
        update->latestPackage.set(package("a.pkg", "installer"));
        update->softwareUpdate();
        runAll();
        const std::string text = update->installFailure.get().value_or("");
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_NE(text.find(folder), std::string::npos) << text;
        EXPECT_EQ(text.find(std::strerror(c.error == 0 ? ENOTDIR : c.error)), std::string::npos)
            << "the system's words stay in the log: " << text;
        std::filesystem::remove_all(s.downloadFolder);
    }
}

// An opener that takes nothing (xdg-open exits 4: no program for the file): the channel says where the
// verified installer is kept, offers the package again at once, and the next press opens the kept file
// without downloading it again.
TEST_F(SoftwareUpdateTest, AnInstallerNoProgramOpenedIsToldAndOpenedFromWhereItIsKept) {
    const std::string installer = "installer nobody opens";
    serveInstaller("kept.pkg", installer, key.sign(installer));
    workspace = std::make_shared<RecordingWorkspace>(false);
    const auto update = channel();
    update->latestPackage.set(package("kept.pkg", installer));
    const auto kept = scratch.path() / "Updates" / "kept.pkg";
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        update->softwareUpdate();
        runAll();
        EXPECT_EQ(
            update->installFailure.get(),
            std::optional<std::string>("No program of this desktop opened the installer. Open \"kept.pkg\" "
                                       "from its folder, " +
                                       kept.parent_path().string() +
                                       ", or press Update again to open it without a new download."));
        EXPECT_FALSE(update->installFailedSinceCheck.get()) << "the same package may be tried again";
        EXPECT_TRUE(update->installerNotOpened.get());
        EXPECT_FALSE(update->showDownloadProgress.get());
        EXPECT_EQ(downloadedFiles(), std::vector<std::filesystem::path>{kept});
        EXPECT_EQ(workspace->opened(), std::vector<std::string>(press, kept.string()));
        EXPECT_EQ(server.requestCount(std::string(kFolder) + "kept.pkg"), 1) << "downloaded once";
    }
    // A kept file that is not the listed installer any more is downloaded anew.
    const std::string newer = "the installer listed now";
    serveInstaller("kept.pkg", newer, key.sign(newer));
    update->latestPackage.set(package("kept.pkg", newer));
    update->softwareUpdate();
    runAll();
    EXPECT_EQ(server.requestCount(std::string(kFolder) + "kept.pkg"), 2);
}

namespace {

// The desktop's fallback opener: it takes the installer and waits for the program it started, answering
// only once its caller stops waiting.
class WaitingWorkspace final : public lumora::platform::Workspace {
public:
    bool open(const std::string& target) override { return handOver(target, [] { return true; }); }
    bool handOver(const std::string&, const std::function<bool()>& stopWaiting) override {
        started = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stopWaiting()) {
            if (std::chrono::steady_clock::now() >= deadline) return true;  // a test that never ends it
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped = true;
        return true;
    }
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
};

}  // namespace

// Handed to the opener, the verified installer needs the dialog no more: it goes while the opener still
// waits, and a quit ends that wait instead of waiting for the program the opener started.
TEST_F(SoftwareUpdateTest, TheDialogGoesAtTheHandOverAndAQuitDoesNotWaitForTheOpener) {
    const std::string installer = "installer the opener keeps";
    serveInstaller("held.pkg", installer, key.sign(installer));
    const auto opener = std::make_shared<WaitingWorkspace>();
    SoftwareUpdateSettings s = settings();
    s.workspace = opener;
    s.installQueue = std::make_shared<lumora::platform::SerialQueue>("test.install");
    const auto update = SoftwareUpdateInformation::create("UpdateInformation.txt", false, true, s);
    update->latestPackage.set(package("held.pkg", installer));
    update->softwareUpdate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!opener->started && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(opener->started) << "the installer never reached the opener";
    main->runUntilIdle();
    EXPECT_FALSE(update->showDownloadProgress.get()) << "the dialog stays while the opener waits";
    EXPECT_FALSE(update->isVerifying.get());

    update->shutdown();
    EXPECT_TRUE(opener->stopped) << "the quit waited for the opener's own end";
    main->runUntilIdle();
    EXPECT_FALSE(update->installFailure.get()) << "an opener left running is no failure";
    EXPECT_EQ(processEnds, 0);
}

// A body that ends before the installer's listed size, from a server that announced no length: told as
// cut short, not as a checksum that differs.
TEST_F(SoftwareUpdateTest, ABodyShorterThanListedIsCalledCutShort) {
    server.route(std::string(kFolder) + "short.pkg",
                 [](const httplib::Request&, httplib::Response& response) {
                     response.set_chunked_content_provider("application/octet-stream",
                                                           [](std::size_t, httplib::DataSink& sink) {
                                                               sink.write("part", 4);
                                                               sink.done();
                                                               return true;
                                                           });
                 });
    const auto update = channel();
    SoftwareUpdateModel model = package("short.pkg", std::string(2048, 'x'));
    model.fileSize = "2 KB";
    update->latestPackage.set(model);
    update->softwareUpdate();
    runAll();
    EXPECT_EQ(
        update->installFailure.get(),
        std::optional<std::string>("The download was cut short: fewer bytes arrived than the installer's "
                                   "listed size. Try again."));
    EXPECT_TRUE(downloadedFiles().empty());
    EXPECT_TRUE(workspace->opened().empty());
}
