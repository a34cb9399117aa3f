/*
 * Checks the encrypted file logger against real files in a temporary folder: record format, level
 * filter, key lengths, refusal of links and pipes, clean-up and writing from several threads. The
 * fixture supplies a clock that stands still, a system log kept in memory and a fresh folder, so
 * time stamps are predictable and the logger's own notes can be read back. A test writes through a
 * logger, then reads the file line by line and decrypts it with the same keys. The last test uses
 * the shared logger behind the free functions instead.
 */
#include "lumora/contract/file_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "lumora/platform/clock.h"
#include "lumora/platform/crypto.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"

using namespace lumora::sdk;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using lumora::platform::ManualClock;
using lumora::platform::MemorySystemLog;
using lumora::platform::TemporaryFolder;

namespace {

// Keys of the tests' own, so nothing here depends on the build's pieces.
KavoCryptKeys testKeys() {
    // The key pieces add up to 16 characters (4 x 4) and the second group to 16 as well (4 + 8 +
    // 4).
    return KavoCryptKeys({"0123", "4567", "89ab", "cdef"}, {"ivIV", "ivIVivIV", "ivIV"});
}

std::vector<std::string> fileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> decryptedLines(const fs::path& path, const KavoCryptKeys& keys = testKeys()) {
    std::vector<std::string> plain;
    for (const auto& line : fileLines(path)) {
        auto text = FileLogger::decryptRecord(keys, line);
        // A line that fails keeps its place as a marker, so one list shows both the total and the
        // failures.
        plain.push_back(text ? *text : std::string("<undecryptable>"));
    }
    return plain;
}

// Sets both the access and the modification time, in whole seconds, which is enough for ages
// counted in days.
void setFileAge(const fs::path& path, std::chrono::system_clock::time_point time) {
    const auto seconds = std::chrono::system_clock::to_time_t(time);
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FileLoggerTest : public ::testing::Test {
protected:
    // A fixed moment: 2024-01-31T07:15:30.123Z.
    ManualClock clock{std::chrono::system_clock::time_point{1706685330123ms}};
    MemorySystemLog systemLog;
    TemporaryFolder folder{"lumora-log-test"};
    // Not created here, so a successful initLogFile usually shows that the logger makes the folder
    // itself.
    std::string logs = (folder.path() / "Logs").string();

    std::unique_ptr<FileLogger> makeLogger(KavoCryptKeys keys = testKeys()) {
        return std::make_unique<FileLogger>(std::move(keys), clock, systemLog);
    }
};

}  // namespace

TEST_F(FileLoggerTest, WritesOneEncryptedRecordPerLineInTheStoredFormat) {
    auto logger = makeLogger();
    ASSERT_TRUE(logger->initLogFile(logs));
    // The check stops at the tens digit of the day so that it holds in every time zone: 07:15 UTC
    // on the 31st is 19:15 on the 30th at UTC-12 and 21:15 on the 31st at UTC+14.
    EXPECT_EQ(logger->fileName().rfind("LCX-Log-2024013", 0), 0u);
    // The length covers the digits not compared above: 8 for the prefix, 14 for the time and 4 for
    // the ending make 26.
    EXPECT_EQ(logger->fileName().size(), std::string("LCX-Log-yyyyMMddHHmmss.txt").size());
    EXPECT_EQ(logger->filePath(), logs + "/" + logger->fileName());

    logger->logInformation("Device added");
    // The text holds both the field separator and a line break. Neither is escaped, yet the record
    // stays on one line of the file because its stored form is Base64.
    logger->log(LoggerLevel::Warning, "Brightness", "step; up\nnext");
    logger->logError("");

    for (const auto& line : fileLines(logger->filePath())) {
        auto cipher = lumora::platform::base64Decode(line);
        ASSERT_TRUE(cipher) << line;
        // AES works on blocks of 16 bytes, so a whole record has a multiple of that length.
        EXPECT_EQ(cipher->size() % 16, 0u);
    }
    EXPECT_EQ(decryptedLines(logger->filePath()),
              (std::vector<std::string>{"2024-01-31T07:15:30.123Z;Device added\n",
                                        "2024-01-31T07:15:30.123Z;Brightness;step; up\nnext\n",
                                        "2024-01-31T07:15:30.123Z;\n"}));
}

TEST_F(FileLoggerTest, LevelFilterKeepsLinesAtOrAboveTheMinimum) {
    auto logger = makeLogger();
    ASSERT_TRUE(logger->initLogFile(logs));
    // No level has been set yet: the default already hides Debug and Trace but lets Information
    // through.
    logger->logDebug("hidden");
    logger->logTrace("hidden");
    logger->logInformation("shown");
    logger->setMiniumLogLevel(LoggerLevel::Trace);
    logger->logDebug("debug now");
    logger->setMiniumLogLevel(LoggerLevel::Error);
    logger->logWarning("hidden");
    auto lines = decryptedLines(logger->filePath());
    // Of the five lines logged, one passes the default level and one the Trace level; the Warning
    // falls below Error.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(";shown"), std::string::npos);
    EXPECT_NE(lines[1].find(";debug now"), std::string::npos);
}

TEST_F(FileLoggerTest, LinesBeforeOpeningAreLostWithASystemLogNote) {
    auto logger = makeLogger();
    EXPECT_EQ(logger->filePath(), "");
    logger->logError("lost");
    EXPECT_TRUE(systemLog.contains("File handle is not initialized."));
    // Noted once, not for every later line: an unusable log file wrote it some six times a second.
    for (int i = 0; i < 30; ++i) logger->logError("lost too");
    // The first line and the 30 after it make 31 lost lines but a single note.
    EXPECT_EQ(systemLog.entries().size(), 1u);
}

TEST_F(FileLoggerTest, WrongKeyLengthDropsLinesSilently) {
    // The pieces join to only five characters. Opening still succeeds; the key first matters when
    // a record is encrypted.
    auto logger = makeLogger(KavoCryptKeys({"short", "", "", ""}, {"ivIV", "ivIVivIV", "ivIV"}));
    ASSERT_TRUE(logger->initLogFile(logs));
    logger->logError("dropped");
    EXPECT_TRUE(fileLines(logger->filePath()).empty());
    EXPECT_TRUE(systemLog.entries().empty());
}

TEST_F(FileLoggerTest, ThirtyTwoCharacterKeySelectsAes256) {
    // Four pieces of eight characters make 32, while the second group stays at 16.
    KavoCryptKeys keys({"01234567", "89abcdef", "01234567", "89abcdef"}, {"ivIV", "ivIVivIV", "ivIV"});
    auto logger = makeLogger(keys);
    ASSERT_TRUE(logger->initLogFile(logs));
    logger->logInformation("wide");
    ASSERT_EQ(decryptedLines(logger->filePath(), keys).size(), 1u);
    EXPECT_EQ(decryptedLines(logger->filePath(), keys).front(), "2024-01-31T07:15:30.123Z;wide\n");
}

TEST_F(FileLoggerTest, OpeningTwiceInOneSecondAppendsToTheSameFile) {
    auto logger = makeLogger();
    ASSERT_TRUE(logger->initLogFile(logs));
    logger->logInformation("first");
    const std::string first = logger->filePath();
    // The name is made from the time down to the second and the clock stands still, so this opens
    // the same file; two records at the end show that it was not emptied.
    ASSERT_TRUE(logger->initLogFile(logs));
    logger->logInformation("second");
    EXPECT_EQ(logger->filePath(), first);
    EXPECT_EQ(decryptedLines(first).size(), 2u);
}

TEST_F(FileLoggerTest, OpeningFailsWhenTheFolderCannotBeMadeOrUsed) {
    auto logger = makeLogger();
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the logger meets it.
    std::ofstream(folder.path() / "plain").put('x');
    EXPECT_FALSE(logger->initLogFile((folder.path() / "plain" / "Logs").string()));
    EXPECT_FALSE(systemLog.entries().empty());
    // A plain file where the folder should be: no handle can be opened.
    EXPECT_FALSE(logger->initLogFile((folder.path() / "plain").string()));
}

// A dangling link planted where the log file belongs once made a file outside the folder and filled
// it with log lines: the link is left alone, with a system-log line, and nothing is written.
TEST_F(FileLoggerTest, ALinkWhereTheLogFileBelongsIsNotFollowed) {
    // The probe only finds out the file name; with the clock standing still, the next logger will
    // choose the same one.
    auto probe = makeLogger();
    ASSERT_TRUE(probe->initLogFile(logs));
    const fs::path file = probe->filePath();
    probe.reset();
    fs::remove(file);
    TemporaryFolder outside;
    const fs::path victim = outside.path() / "victim.txt";
    // The target does not exist, so an open that followed the link would create it, and its
    // absence is the proof below.
    fs::create_symlink(victim, file);

    auto logger = makeLogger();
    EXPECT_FALSE(logger->initLogFile(logs));
    logger->logInformation("not for outside");
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(systemLog.contains("Log file is a link, left alone: " + file.string()));
}

// Pipes planted at the names of the next seconds' log files once held the program before its window,
// waiting for a reader: a log file that is not a regular file is left alone at once, with one
// system-log line, and the program goes on without the file log.
TEST_F(FileLoggerTest, APipeWhereTheLogFileBelongsIsNotWaitedOn) {
    auto probe = makeLogger();
    ASSERT_TRUE(probe->initLogFile(logs));
    const fs::path file = probe->filePath();
    probe.reset();
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

    auto logger = makeLogger();
    // Opened on another thread, so that an open that blocks fails the test after ten seconds
    // instead of hanging it.
    auto opening = std::async(std::launch::async, [&] { return logger->initLogFile(logs); });
    if (opening.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "opening the log waits for a reader of the pipe";
        // A reader lets it go on; kept open, so that lines written into the pipe raise no SIGPIPE.
        static_cast<void>(::open(file.c_str(), O_RDONLY | O_NONBLOCK));
        // The thread still uses the logger and the folder, so it has to end before the test goes
        // on.
        opening.wait();
    }
    EXPECT_FALSE(opening.get());
    logger->logInformation("into no pipe");
    EXPECT_TRUE(fs::is_fifo(file));
    EXPECT_TRUE(systemLog.contains("Log file is not a regular file, left alone: " + file.string()));
}

TEST_F(FileLoggerTest, CleanUpRemovesOnlyOldLogFiles) {
    fs::create_directories(logs);
    // Ages count from the fixture's clock, the one the logger is given. Measured by today's date,
    // the 13-day-old file would be far past the limit too.
    const auto now = clock.now();
    struct Entry {
        std::string name;
        std::chrono::hours age;
        bool kept;
    };
    // The limit lies between 13 and 15 days. Age alone is not enough: "notes.txt" lacks the prefix
    // and the ".zip" file has the wrong ending.
    const std::vector<Entry> entries = {
        {"LCX-Log-a.txt", 15 * 24h, false},
        {"LCX-Log-b.txt", 13 * 24h, true},
        {"notes.txt", 30 * 24h, true},
        {"LCX-Log-c.zip", 30 * 24h, true},  // not a log file of ours
    };
    for (const auto& e : entries) {
        std::ofstream(fs::path(logs) / e.name) << "x";
        setFileAge(fs::path(logs) / e.name, now - e.age);
    }
    // Name and age both fit, but it is a folder. An empty folder can be removed like a file, so
    // the clean-up has to look at the kind of entry as well.
    fs::create_directory(fs::path(logs) / "LCX-Log-dir.txt");
    setFileAge(fs::path(logs) / "LCX-Log-dir.txt", now - 30 * 24h);

    auto logger = makeLogger();
    // Opening the log is what triggers the clean-up.
    ASSERT_TRUE(logger->initLogFile(logs));
    for (const auto& e : entries) {
        EXPECT_EQ(fs::exists(fs::path(logs) / e.name), e.kept) << e.name;
    }
    EXPECT_TRUE(fs::is_directory(fs::path(logs) / "LCX-Log-dir.txt"));
}

TEST_F(FileLoggerTest, EightThreadsGiveWholeLinesThatAllDecrypt) {
    auto logger = makeLogger();
    ASSERT_TRUE(logger->initLogFile(logs));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                logger->logInformation("thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto lines = decryptedLines(logger->filePath());
    ASSERT_EQ(lines.size(), 4000u);
    std::set<std::string> distinct(lines.begin(), lines.end());
    // 8 x 500 lines, each with its own text. A torn line would become the marker and a line
    // written twice would collapse in the set, so either would lower this count.
    EXPECT_EQ(distinct.size(), 4000u);
    EXPECT_EQ(distinct.count("<undecryptable>"), 0u);
}

TEST_F(FileLoggerTest, TwoLoggersOnOneFileNeverOverwriteEachOther) {
    auto sdkLogger = makeLogger();
    ASSERT_TRUE(sdkLogger->initLogFile(logs));
    auto appLogger = makeLogger();
    ASSERT_TRUE(appLogger->initLogFile(logs));  // same second: the same file, a second handle
    ASSERT_EQ(sdkLogger->filePath(), appLogger->filePath());
    std::thread a([&] {
        for (int i = 0; i < 300; ++i) sdkLogger->logInformation("sdk " + std::to_string(i));
    });
    std::thread b([&] {
        for (int i = 0; i < 300; ++i) appLogger->log(LoggerLevel::Information, "App", std::to_string(i));
    });
    a.join();
    b.join();
    const auto lines = decryptedLines(sdkLogger->filePath());
    // Each logger has its own handle, so a write at a remembered position would destroy the
    // other's lines; 300 + 300 must all be there.
    EXPECT_EQ(lines.size(), 600u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<undecryptable>"), 0);
}

TEST(SharedFileLogger, PathIsEmptyBeforeOpeningAndFreeFunctionsWriteThrough) {
    // Holds only while nothing in this process has opened the shared logger; the other tests here
    // make loggers of their own.
    EXPECT_EQ(getLogFilePath(), "");
    TemporaryFolder folder{"lumora-shared-log"};
    initLogFile(folder.path().string());
    ASSERT_FALSE(getLogFilePath().empty());
    logInformation("from the free function");
    logDebug("filtered");
    setLogLevel(LoggerLevel::Trace);
    tempLog(LoggerLevel::Trace, "trace now");
    // The shared logger is read with default-constructed keys, not with testKeys.
    const auto lines = decryptedLines(getLogFilePath(), KavoCryptKeys{});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(";from the free function\n"), std::string::npos);
    EXPECT_NE(lines[1].find(";trace now\n"), std::string::npos);
}
