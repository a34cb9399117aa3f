#include "lumora/monitor/capability_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/stored_file_notices.h"
#include "lumora/testing/planted_stored_files.h"
#include "monitor_fixtures.h"

namespace fs = std::filesystem;
using namespace lumora::sdk;
using namespace lumora::sdk::testing;
using lumora::platform::ManualClock;
using lumora::platform::SimulatedMonitor;
using lumora::platform::TemporaryFolder;
using nlohmann::json;

namespace {

struct CacheFixture {
    TemporaryFolder data{"capability"};
    ManualClock clock;
    RecordingLogger logger;
    VCPAPI api{clock};
    std::shared_ptr<SimulatedMonitor> monitor;
    std::shared_ptr<LumoraDevice> device;

    explicit CacheFixture(std::string name = "KVO Q27", std::string serial = "A1", std::uint16_t firmware = 7,
                          std::string capabilities = "(prot(monitor)type(LCD)model(Q27)vcp(10 12))") {
        monitor = makeMonitor(monitorFacts(name, serial), capabilities,
                              {{0x10, {50, 100}}, {0xFF, {0x0102, firmware}}});
        device = deviceFor(monitor, name, serial);
    }

    static std::shared_ptr<LumoraDevice> deviceFor(std::shared_ptr<SimulatedMonitor> monitor,
                                                   const std::string& name, const std::string& serial) {
        return std::make_shared<LumoraDevice>(name, serial, name,
                                              std::make_shared<ChannelCell>(std::move(monitor)));
    }

    fs::path file() const { return data.path() / "UserConfig" / "CapabilityData.json"; }
    std::string get(const LumoraDevice& which) {
        return api.GetCapabilitiesString(which, data.path().string(), &logger);
    }
    std::string get() { return get(*device); }
    json stored() const {
        std::ifstream in(file());
        return json::parse(in);
    }
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file()) << text;
    }
};

}  // namespace

TEST(CapabilityCache, FirstCallStoresTheStringAndASecondCallSendsNoCapabilityRequest) {
    CacheFixture f;
    EXPECT_EQ(f.get(), "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");
    EXPECT_TRUE(f.logger.contains("[VCPAPI] Created the UserConfig folder"));
    EXPECT_TRUE(f.logger.contains("[VCPAPI] CapabilityData.json does not exist; creating a new file"));
    EXPECT_TRUE(f.logger.contains("[VCPAPI] Created CapabilityData.json with the monitor: KVO Q27"));
    const auto records = f.stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (json{{"Index", 0},
                                {"ModelName", "KVO Q27"},
                                {"FWVersion", "7"},
                                {"SeriesNumber", "A1"},
                                {"CapabilityString", "(prot(monitor)type(LCD)model(Q27)vcp(10 12))"}}));

    f.monitor->resetStatistics();
    EXPECT_EQ(f.get(), "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");
    EXPECT_EQ(f.monitor->statistics().capabilityRequests, 0);
    EXPECT_EQ(f.monitor->statistics().vcpGets, 1);  // only the firmware version
    EXPECT_TRUE(f.logger.contains("[VCPAPI] Found a matching capability record: KVO Q27 - 7"));
}

TEST(CapabilityCache, RecordsAreKeyedByModelAndFirmwareNotSerial) {
    CacheFixture f;
    f.get();
    // Same model and firmware, another serial number: the stored record answers.
    auto twin = makeMonitor(monitorFacts("KVO Q27", "B2"), "(other)", {{0xFF, {0, 7}}});
    EXPECT_EQ(f.get(*CacheFixture::deviceFor(twin, "KVO Q27", "B2")),
              "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");
    EXPECT_EQ(twin->statistics().capabilityRequests, 0);

    // New firmware: a second record, appended with the next index.
    auto updated = makeMonitor(monitorFacts("KVO Q27", "A1"), "(new)", {{0xFF, {0, 8}}});
    EXPECT_EQ(f.get(*CacheFixture::deviceFor(updated, "KVO Q27", "A1")), "(new)");
    EXPECT_TRUE(f.logger.contains("[VCPAPI] No matching record; adding the monitor: KVO Q27 - 8"));
    EXPECT_TRUE(f.logger.contains("[VCPAPI] Added a record to CapabilityData.json: KVO Q27 - 8"));
    const auto records = f.stored();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["Index"], 1);
    EXPECT_EQ(records[1]["FWVersion"], "8");
}

TEST(CapabilityCache, AFailedFirmwareReadIsStoredAndMatchedAsZero) {
    CacheFixture f("KVO U32", "C3", 0);
    EXPECT_FALSE(f.get().empty());
    EXPECT_EQ(f.stored()[0]["FWVersion"], "0");
    f.monitor->removeVcp(0xFF);
    f.monitor->failNextReads(1000);  // firmware read fails; the record under "0" still answers
    EXPECT_FALSE(f.get().empty());
    EXPECT_TRUE(f.logger.contains("[VCPAPI] Found a matching capability record: KVO U32 - 0"));
}

TEST(CapabilityCache, AnEmptyStringIsReturnedButNotStored) {
    CacheFixture f;
    f.monitor->setSilent(true);
    EXPECT_EQ(f.get(), "");
    EXPECT_FALSE(fs::exists(f.file()));
    f.monitor->setSilent(false);
    EXPECT_EQ(f.get(), "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");  // a later call reads again
}

namespace {

// A monitor that stops answering after `replies` replies: the firmware version's, then the chunks of
// its capability string.
class CuttingChannel final : public lumora::platform::I2CChannel {
public:
    CuttingChannel(std::shared_ptr<SimulatedMonitor> monitor, int replies)
        : monitor_(std::move(monitor)), repliesLeft_(replies) {}
    bool write(std::uint8_t chip, std::uint8_t address, std::span<const std::uint8_t> bytes) override {
        return repliesLeft_ > 0 && monitor_->write(chip, address, bytes);
    }
    bool read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) override {
        if (repliesLeft_ <= 0 || !monitor_->read(chip, offset, buffer)) {
            return false;
        }
        --repliesLeft_;
        return true;
    }
    std::string path() const override { return monitor_->path(); }

private:
    std::shared_ptr<SimulatedMonitor> monitor_;
    int repliesLeft_;
};

}  // namespace

// A string the monitor stopped sending part way (or one that does not close its parentheses) is the
// run's to use, never the file's: stored, it would answer every later start without the rest.
TEST(CapabilityCache, AStringNotReadWholeIsUsedButNotStoredAndAskedForAgain) {
    const std::string whole = "(prot(monitor)type(LCD)model(Q27)vcp(10 12))";  // two chunks of 32 bytes
    const struct {
        const char* name;
        std::string capabilities;
        int replies;  // the firmware version's and the chunks'
        std::string expected;
    } cases[] = {
        {"cut after chunk 1", whole, 2, whole.substr(0, 32)},
        {"every chunk but the terminating one", whole, 3, whole},
        {"terminated, its parentheses open", "(prot(monitor)vcp(10 12)", 1000, "(prot(monitor)vcp(10 12)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFixture f("KVO Q27", "A1", 7, c.capabilities);
        const auto cutting = std::make_shared<CuttingChannel>(f.monitor, c.replies);
        const auto device = std::make_shared<LumoraDevice>("KVO Q27", "A1", "KVO Q27",
                                                           std::make_shared<ChannelCell>(cutting));
        EXPECT_EQ(f.get(*device), c.expected);
        EXPECT_FALSE(fs::exists(f.file()));
        EXPECT_EQ(f.logger.count("was cut short; used for now, not stored, asked again next time"), 1);

        // The next start asks the monitor again, and stores what it now sends whole.
        f.monitor->setCapabilities(whole);
        f.monitor->resetStatistics();
        EXPECT_EQ(f.get(), whole);
        EXPECT_GT(f.monitor->statistics().capabilityRequests, 0);
        ASSERT_TRUE(fs::exists(f.file()));
        EXPECT_EQ(f.stored()[0]["CapabilityString"], whole);
    }
}

TEST(CapabilityCache, ParenthesesBalanceOnlyWhenEveryGroupCloses) {
    for (const auto& [text, balanced] : std::vector<std::pair<std::string, bool>>{
             {"(prot(monitor)vcp(10 12))", true},
             {"prot(monitor)vcp(10)", true},  // no outer group, as some firmware sends it
             {"(prot(monitor)vcp(10 12)", false},
             {"(vcp(10)))(", false},
             {"", true}}) {
        EXPECT_EQ(parenthesesBalanced(text), balanced) << text;
    }
}

TEST(CapabilityCache, ADamagedFileIsKeptAsideBeforeANewOneIsWritten) {
    const char* damaged[] = {"{not json", R"({"ModelName":"KVO Q27"})", "[1, 2]"};
    for (const char* text : damaged) {
        CacheFixture f;
        f.write(text);
        EXPECT_FALSE(f.get().empty()) << text;
        ASSERT_EQ(f.stored().size(), 1u) << text;
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(f.file().parent_path())) {
            if (entry.path().extension() == ".damaged") {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(aside[0], CapabilityCache::keptAsidePath(f.file(), f.clock));
        std::ifstream kept(aside[0]);
        std::stringstream contents;
        contents << kept.rdbuf();
        EXPECT_EQ(contents.str(), text);
    }
    CacheFixture f;
    f.write("{not json");
    f.get();
    const auto lines = f.logger.lines();
    const auto parseError = std::find_if(lines.begin(), lines.end(), [](const RecordingLogger::Line& line) {
        return line.message.rfind("[VCPAPI] Error while processing the JSON data: ", 0) == 0;
    });
    ASSERT_NE(parseError, lines.end());
    EXPECT_EQ(parseError->level, LoggerLevel::Error);
    CacheFixture g;
    g.write("{}");
    g.get();
    EXPECT_TRUE(g.logger.contains("[VCPAPI] CapabilityData.json is not an array of records"));
}

TEST(CapabilityCache, ARecordWithoutItsTextsIsSkippedAndKept) {
    CacheFixture f;
    f.write(R"([{"Index":0,"ModelName":"KVO Q27","FWVersion":"7","Extra":true}])");
    EXPECT_EQ(f.get(), "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");
    const auto records = f.stored();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["Extra"], true);  // written back with all its keys
    EXPECT_EQ(records[1]["Index"], 1);
}

TEST(CapabilityCache, WithoutADataFolderOrAHandle) {
    CacheFixture f;
    EXPECT_EQ(f.api.GetCapabilitiesString(*f.device, "", &f.logger),
              "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");
    const auto oneRead = f.monitor->statistics().capabilityRequests;
    EXPECT_EQ(f.api.GetCapabilitiesString(*f.device, "", &f.logger),
              "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");
    EXPECT_EQ(f.monitor->statistics().capabilityRequests, 2 * oneRead);  // read afresh every time
    EXPECT_FALSE(fs::exists(f.data.path() / "UserConfig"));

    LumoraDevice orphan("KVO Q27", "A1", "KVO Q27", nullptr);
    EXPECT_EQ(f.api.GetCapabilitiesString(orphan, f.data.path().string(), &f.logger), "");
    EXPECT_TRUE(f.logger.contains("[VCPAPI] GetCapabilitiesString deviceHandle is nil"));
    EXPECT_EQ(f.api.GetCapabilitiesString(orphan, f.data.path().string(), nullptr), "");
}

TEST(CapabilityCache, ControlCharactersAreTrimmedFromBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"\n\t(vcp(10))\r\n", "(vcp(10))"},
        {"\xC2\xAD(a)\xE2\x80\x8B", "(a)"},  // soft hyphen and zero-width space (Cf)
        {"\xC2\x85(a\nb)\x7F", "(a\nb)"},    // inner control characters stay
        {"(caf\xC3\xA9)", "(caf\xC3\xA9)"},
        {"\x01\x02", ""},
        {"", ""},
    };
    for (const auto& [input, trimmed] : cases) {
        EXPECT_EQ(trimControlCharacters(input), trimmed);
    }
}

TEST(CapabilityCache, ConcurrentCallsForDifferentModelsLoseNoRecord) {
    CacheFixture f;
    std::vector<std::shared_ptr<LumoraDevice>> devices;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "KVO M" + std::to_string(i);
        devices.push_back(CacheFixture::deviceFor(
            makeMonitor(monitorFacts(name, "S"), "(model(" + name + "))"), name, "S"));
    }
    std::vector<std::thread> threads;
    for (const auto& device : devices) {
        threads.emplace_back([&f, device] { f.get(*device); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto records = f.stored();
    ASSERT_EQ(records.size(), devices.size());
    std::set<std::string> names;
    std::set<int> indexes;
    for (const auto& record : records) {
        names.insert(record["ModelName"].get<std::string>());
        indexes.insert(record["Index"].get<int>());
    }
    EXPECT_EQ(names.size(), devices.size());
    EXPECT_EQ(indexes.size(), devices.size());
}

// The cache once read whatever stood at its name: a link made it answer a forged capability string
// (which then decides what the pages offer and write), a pipe held the caller for good, and a file of
// gigabytes was read whole. Now a link or a pipe is left alone, the monitor answers and nothing is
// stored; a file far too large is kept aside unread and a new one written.
TEST(CapabilityCache, WhatIsPlantedAtTheFilesNameIsNeitherTrustedNorWaitedOn) {
    const std::string real = "(prot(monitor)type(LCD)model(Q27)vcp(10 12))";
    const std::string forged =
        R"json([{"ModelName":"KVO Q27","FWVersion":"7","CapabilityString":"(vcp(FF))"}])json";
    struct Case {
        const char* what;
        std::function<void(const fs::path& file, const fs::path& outside)> plant;
        bool keptAside;  // else left alone, and no record stored
    };
    const Case cases[] = {
        {"a link to a forged file",
         [&](const fs::path& file, const fs::path& outside) {
             std::ofstream(outside / "forged.json") << forged;
             fs::create_symlink(outside / "forged.json", file);
         },
         false},
        {"a pipe", [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         false},
        {"a file of 2 GB",
         [](const fs::path& file, const fs::path&) {
             std::ofstream(file) << "[";
             fs::resize_file(file, 2ull << 30);
         },
         true},
    };
    for (const auto& row : cases) {
        CacheFixture f;
        TemporaryFolder outside;
        fs::create_directories(f.file().parent_path());
        row.plant(f.file(), outside.path());
        const auto type = fs::symlink_status(f.file()).type();
        auto getting = std::async(std::launch::async, [&] { return f.get(); });
        if (getting.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << row.what << ": the lookup waits on what stands at the name";
            ::close(::open(f.file().c_str(), O_WRONLY | O_NONBLOCK));  // a pipe's reader sees its end
            getting.wait();
        }
        EXPECT_EQ(getting.get(), real) << row.what;
        EXPECT_EQ(f.monitor->statistics().capabilityRequests > 0, true)
            << row.what << ": the monitor answers";
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(f.file().parent_path())) {
            if (entry.path().extension() == ".damaged") aside.push_back(entry.path());
        }
        if (row.keptAside) {
            ASSERT_EQ(aside.size(), 1u) << row.what;
            EXPECT_EQ(fs::file_size(aside[0]), 2ull << 30) << row.what;
            ASSERT_EQ(f.stored().size(), 1u) << row.what;
            EXPECT_EQ(f.stored()[0]["CapabilityString"], real) << row.what;
        } else {
            EXPECT_TRUE(aside.empty()) << row.what;
            EXPECT_EQ(fs::symlink_status(f.file()).type(), type) << row.what << ": left where it is";
            EXPECT_TRUE(f.logger.contains("[VCPAPI] Cannot read CapabilityData.json")) << row.what;
        }
        if (fs::exists(outside.path() / "forged.json")) {
            std::ifstream in(outside.path() / "forged.json");
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), forged) << "nothing written through the link";
        }
    }
}

// The file is shared with the command-line tool and the C interface's clients. A record nested far deeper
// than any of ours crashed every start in the dump, hung the lookup with memory growing, or was rewritten
// as megabytes of indentation: such a file is damaged, kept aside as it is after one read, quickly.
TEST(CapabilityCache, AFileNestedDeeperThanAnyRecordIsKeptAsideQuickly) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string record =
        R"json({"ModelName":"KVO Q27","FWVersion":"7","CapabilityString":"(vcp(FF))",)json";
    const std::pair<const char*, std::string> damaged[] = {
        {"100 deep", nested(100)},
        {"4,000 deep", "[" + record + R"("Extra":)" + nested(4000) + "}]"},
        {"100,000 deep", nested(100000)},
        {"16 MB of [", std::string(lumora::platform::kOwnFileSizeLimit, '[')},
        {"a foreign member 100 deep", "[" + record + R"("Extra":)" + nested(100) + "}]"},
        {"a cut file", "[" + record},
    };
    for (const auto& [what, text] : damaged) {
        CacheFixture f;
        f.write(text);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(f.get(), "(prot(monitor)type(LCD)model(Q27)vcp(10 12))") << what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << what;
        EXPECT_LT(fs::file_size(f.file()), 1024u) << what << ": one record";
        ASSERT_EQ(f.stored().size(), 1u) << what;
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(f.file().parent_path())) {
            if (entry.path().extension() == ".damaged") aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u) << what;
        EXPECT_EQ(fs::file_size(aside[0]), text.size()) << what;
    }
}

// Records are written back as they stand, whatever members they carry: only the new record is encoded.
TEST(CapabilityCache, StoredRecordsAreWrittenBackByteForByte) {
    CacheFixture f;
    const std::string other =
        R"({"ModelName":"Other","FWVersion":"1","CapabilityString":"x","Extra":{"a":[[1,2.50],["\u00e9"]]}})";
    const std::string old = "{\n    \"Index\": 1,\n    \"ModelName\": \"Older\"\n  }";
    f.write("[" + other + ",\n  " + old + "]");
    EXPECT_EQ(f.get(), "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");
    std::ifstream in(f.file());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("[\n  " + other + ",\n  " + old + ",\n  {\n    \"CapabilityString\": ", 0), 0u)
        << text.str();
    const auto records = f.stored();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2]["Index"], 2);
    EXPECT_EQ(records[2]["ModelName"], "KVO Q27");
    const auto oneRead = f.monitor->statistics().capabilityRequests;
    EXPECT_EQ(f.get(), "(prot(monitor)type(LCD)model(Q27)vcp(10 12))");
    EXPECT_EQ(f.monitor->statistics().capabilityRequests, oneRead) << "answered from the file";
}

// A valid file just under the size bound, filled with what no cache holds (millions of empty records'
// members, one long text, keys by the hundred thousand), cost the lookup seconds: its parse ends at the
// bound it breaks, the file is kept aside with a notice, and the monitor's record starts a new file.
TEST(CapabilityCache, APlantedFilePastWhatTheCacheMayHoldIsKeptAsideAtTheBoundItBreaks) {
    const auto& bounds = CapabilityCache::kFileBounds;
    for (const auto& planted : lumora::testing::plantedStoredFiles(bounds, true)) {
        CacheFixture f;
        f.write(planted.text);
        ASSERT_LT(fs::file_size(f.file()), bounds.bytes) << planted.what;
        const auto takenBefore = lumora::platform::storedJsonValuesTaken();
        EXPECT_EQ(f.get(), "(prot(monitor)type(LCD)model(Q27)vcp(10 12))") << planted.what;
        // Read twice at most (the lookup, then under the lock to keep it aside), each ended at the bound.
        EXPECT_LE(lumora::platform::storedJsonValuesTaken() - takenBefore, 2 * (bounds.values + 1))
            << planted.what;
        ASSERT_EQ(f.stored().size(), 1u) << planted.what;
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(f.file().parent_path())) {
            if (entry.path().extension() == ".damaged") aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u) << planted.what;
        EXPECT_EQ(fs::file_size(aside[0]), planted.text.size()) << planted.what;
        const auto lines = lumora::platform::StoredFileNotices::shared().lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(aside[0].filename().string()) != std::string::npos;
        })) << planted.what;
    }
}

// A megabyte of sound records (some three hundred monitors) is what the cache may grow to: it is read
// and answered from, with no capability request, and the parse takes no more values than its records.
TEST(CapabilityCache, AMegabyteOfRecordsIsAnsweredFrom) {
    CacheFixture f;
    json records = json::array();
    for (std::size_t size = 0; size < 1024 * 1024; size += records.back().dump(2).size()) {
        const auto index = records.size();
        records.push_back({{"Index", index},
                           {"ModelName", "Monitor " + std::to_string(index)},
                           {"FWVersion", "1"},
                           {"SeriesNumber", "S" + std::to_string(index)},
                           {"CapabilityString", "(vcp(" + std::string(3300, 'F') + "))"}});
    }
    records.push_back({{"Index", records.size()},
                       {"ModelName", "KVO Q27"},
                       {"FWVersion", "7"},
                       {"SeriesNumber", "A1"},
                       {"CapabilityString", "(stored)"}});
    f.write(records.dump(2));
    const auto takenBefore = lumora::platform::storedJsonValuesTaken();
    EXPECT_EQ(f.get(), "(stored)");
    EXPECT_EQ(f.monitor->statistics().capabilityRequests, 0);
    EXPECT_EQ(lumora::platform::storedJsonValuesTaken() - takenBefore, 1 + 6 * records.size());
}

// Records are looked up in the file's text and parsed only where the monitor's name stands: a record that
// writes its texts with escapes is still found, and a look-alike of another firmware is not taken.
TEST(CapabilityCache, ARecordIsFoundHoweverItsTextsAreWritten) {
    const std::string others =
        R"json([{"ModelName":"KVO Q27","FWVersion":"6","CapabilityString":"(six)"},)json"
        R"json({"ModelName":"KVO Q270","FWVersion":"7","CapabilityString":"(longer name)"},)json";
    const std::pair<const char*, std::string> files[] = {
        {"as written", others + R"json({"ModelName":"KVO Q27","FWVersion":"7","CapabilityString":"(stored)"}])json"},
        {"escaped",
         others + R"json({"ModelName":"KVO\u0020Q\u00327","FWVersion":"\u0037","CapabilityString":"(stored)"}])json"},
        {"spaced", others + R"json({ "CapabilityString" : "(stored)",
                                     "FWVersion" : "7", "ModelName" : "KVO Q27" } ])json"},
    };
    for (const auto& [what, text] : files) {
        CacheFixture f;
        f.write(text);
        EXPECT_EQ(f.get(), "(stored)") << what;
        EXPECT_EQ(f.monitor->statistics().capabilityRequests, 0) << what;
    }
}

// The lines are in the user's language: English where the maker ships no translation, the maker's
// Traditional Chinese where the locale asks for it.
TEST(CapabilityCache, ItsLinesAreInTheUsersLanguage) {
    const char* saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    const std::pair<const char*, const char*> rows[] = {
        {"en_US.UTF-8", "[VCPAPI] Cannot read CapabilityData.json"},
        {"de_DE.UTF-8", "[VCPAPI] Cannot read CapabilityData.json"},
        {"zh_TW.UTF-8", "[VCPAPI] 無法讀取 CapabilityData.json"},
    };
    for (const auto& [locale, line] : rows) {
        ::setenv("LC_ALL", locale, 1);
        CacheFixture f;
        f.write(std::string(CapabilityCache::kFileBounds.bytes + 1, ' '));
        f.get();
        EXPECT_TRUE(f.logger.contains(line)) << locale;
    }
    saved ? ::setenv("LC_ALL", before.c_str(), 1) : ::unsetenv("LC_ALL");
}
