/*
 * Checks how the app's file logger shares one log file with the SDK's file logger, and that the
 * console logger writes nothing. The SDK logger has to open the file first; the app logger then
 * attaches to it for tagged lines, while untagged lines follow the SDK logger's threshold. The
 * fixture hands both the same keys, clock and in-memory system log, so a test can read the file
 * back and compare whole lines. Later tests upset the order, the file or the keys and look at what
 * becomes of a tagged line.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "lumora/app/console_logger.h"
#include "lumora/app/file_logger.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"
#include "test_support.h"

using lumora::app::testing::readLog;
using lumora::app::testing::testKeys;
using lumora::sdk::LoggerLevel;

namespace {

// The time an untouched ManualClock gives, 1,700,000,000 seconds after the Unix epoch. No test
// moves the clock, so every expected line starts with it.
constexpr const char* kStamp = "2023-11-14T22:13:20.000Z";

class AppLogger : public ::testing::Test {
protected:
    lumora::platform::TemporaryFolder temp{"appcore-log"};
    lumora::platform::ManualClock clock;
    lumora::platform::MemorySystemLog systemLog;
    // Members are built in declaration order: this logger is passed the clock and system log above
    // it, and the next one is passed this logger.
    lumora::sdk::FileLogger sdkLogger{testKeys(), clock, systemLog};
    lumora::app::FileLogger logger{testKeys(), sdkLogger, clock, systemLog};

    std::vector<std::string> lines() const { return readLog(sdkLogger.filePath(), testKeys()); }
    void open() {
        ASSERT_TRUE(sdkLogger.initLogFile((temp.path() / "Logs").string()));
        EXPECT_TRUE(logger.initLogFile("the folder is not used"));
    }
};

TEST_F(AppLogger, TaggedAndUntaggedLinesShareTheOneFileInAppendOrder) {
    open();
    logger.logInformation("first");
    logger.log(LoggerLevel::Warning, "Pellora", "second");
    sdkLogger.logError("third");
    logger.log(LoggerLevel::Error, "Tessaly", "fourth");
    // A tagged line has three fields, stamp;tag;message, and an untagged one just two. The level
    // appears in neither.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           std::string(kStamp) + ";first\n", std::string(kStamp) + ";Pellora;second\n",
                           std::string(kStamp) + ";third\n", std::string(kStamp) + ";Tessaly;fourth\n"}));
}

TEST_F(AppLogger, EachKindOfLineFollowsItsOwnThreshold) {
    open();
    // Tagged lines: this object's threshold, Information at first.
    logger.log(LoggerLevel::Debug, "T", "tagged debug");
    logger.log(LoggerLevel::Information, "T", "tagged info");
    // Untagged lines: the SDK logger's threshold, whatever this object's says.
    logger.setMiniumLogLevel(LoggerLevel::Trace);
    logger.logDebug("untagged debug, SDK at Information");
    sdkLogger.setMiniumLogLevel(LoggerLevel::Debug);
    // The reverse of the case above: Error on this object does not hold back the untagged debug
    // line, but it does stop the tagged warning.
    logger.setMiniumLogLevel(LoggerLevel::Error);
    logger.logDebug("untagged debug, SDK at Debug");
    logger.log(LoggerLevel::Warning, "T", "tagged warning under Error");

    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(kStamp) + ";T;tagged info\n",
                                                 std::string(kStamp) + ";untagged debug, SDK at Debug\n"}));
    EXPECT_EQ(logger.miniumLogLevel(), LoggerLevel::Error);
}

TEST_F(AppLogger, TaggedLinesBeforeAttachingAreLostWithASystemLogMessage) {
    ASSERT_TRUE(sdkLogger.initLogFile((temp.path() / "Logs").string()));
    logger.log(LoggerLevel::Error, "T", "too early");
    EXPECT_TRUE(systemLog.contains("File handle is not initialized."));
    EXPECT_TRUE(lines().empty());

    // Attaching works even when the SDK has no file yet: it reports success and stays detached.
    lumora::sdk::FileLogger unopened{testKeys(), clock, systemLog};
    lumora::app::FileLogger detached{testKeys(), unopened, clock, systemLog};
    EXPECT_TRUE(detached.initLogFile("/nowhere"));
}

// A pipe put at the SDK logger's file name after it opened the file: attaching neither waits for a
// reader nor writes into it; tagged lines are dropped as before attaching.
TEST_F(AppLogger, APipeAtTheLogFilesNameIsNotWaitedOn) {
    ASSERT_TRUE(sdkLogger.initLogFile((temp.path() / "Logs").string()));
    const std::filesystem::path file = sdkLogger.filePath();
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Opening a pipe for writing normally blocks until a reader comes, so attaching runs on its
    // own thread with a time limit.
    auto attaching = std::async(std::launch::async, [&] { return logger.initLogFile("not used"); });
    if (attaching.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "attaching waits for a reader of the pipe";
        // A reader lets it go on; kept open, so that lines written into the pipe raise no SIGPIPE.
        static_cast<void>(::open(file.c_str(), O_RDONLY | O_NONBLOCK));
        // The future of std::async also waits in its destructor, so a stuck thread has to be let
        // go before the test can end.
        attaching.wait();
    }
    EXPECT_TRUE(attaching.get());
    logger.log(LoggerLevel::Error, "T", "into no pipe");
    EXPECT_TRUE(systemLog.contains("File handle is not initialized."));
    // Still a pipe: attaching did not put a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(file));
}

TEST_F(AppLogger, WrongKeyMaterialDropsTaggedLinesSilently) {
    open();
    // A system log of its own, so that the check for no entries covers this logger alone.
    lumora::platform::MemorySystemLog quiet;
    lumora::app::FileLogger badKeys{lumora::sdk::KavoCryptKeys({"short", "", "", ""}, {"iv", "", ""}),
                                    sdkLogger, clock, quiet};
    ASSERT_TRUE(badKeys.initLogFile(""));
    badKeys.log(LoggerLevel::Error, "T", "dropped");
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(quiet.entries().empty());
}

TEST(ConsoleLoggerTest, StoresItsThresholdAndWritesNothing) {
    lumora::platform::TemporaryFolder temp{"appcore-console"};
    // Named but not created, so if it exists afterwards the logger made it.
    const auto folder = temp.path() / "Logs";
    lumora::app::ConsoleLogger logger;
    logger.setMiniumLogLevel(LoggerLevel::Trace);
    EXPECT_EQ(logger.miniumLogLevel(), LoggerLevel::Trace);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(logger.initLogFile(folder.string()));
    logger.logError("nothing");
    logger.log(LoggerLevel::Trace, "Pellora", "nothing either");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_FALSE(std::filesystem::exists(folder)) << "no log folder or file is made";
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
