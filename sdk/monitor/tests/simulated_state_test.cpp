#include "simulated_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/stored_file_notices.h"
#include "lumora/testing/planted_stored_files.h"

using lumora::platform::ManualClock;
using lumora::platform::SimulatedVcpValue;
using lumora::platform::TemporaryFolder;
using namespace lumora::sdk;

namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

struct StoreFixture {
    TemporaryFolder folder;
    ManualClock clock;
    std::vector<std::string> lines;
    std::filesystem::path file = SimulatedStateStore::fileIn(folder.path());
    SimulatedStateStore store{file, clock, [this](const std::string& line) { lines.push_back(line); }};
};

}  // namespace

TEST(SimulatedState, EntriesOutsideTheirRangesAreRefused) {
    struct Case {
        const char* entry;
        bool kept;
    };
    const Case cases[] = {
        {R"("10": {"current": 70, "maximum": 100})", true},
        {R"("0x10": {"current": 70, "maximum": 100})", true},
        {R"("10": {"current": 65535, "maximum": 65535})", true},
        {R"("10": {"current": 1e10, "maximum": 100})", false},
        {R"("10": {"current": 65536, "maximum": 100})", false},
        {R"("10": {"current": -1, "maximum": 100})", false},
        {R"("10": {"current": 50.5, "maximum": 100})", false},
        {R"("10": {"current": "70", "maximum": 100})", false},
        {R"("10": {"current": 70})", false},
        {R"("1FF": {"current": 70, "maximum": 100})", false},
        {R"("ZZ": {"current": 70, "maximum": 100})", false},
        {R"("": {"current": 70, "maximum": 100})", false},
        {R"("10": 70)", false},
    };
    for (const auto& c : cases) {
        const auto parsed = parseSimulatedState(std::string(R"({"src|sim/a": {)") + c.entry + "}}");
        ASSERT_TRUE(parsed) << c.entry;
        const auto& codes = parsed->monitors.at("src|sim/a");
        EXPECT_EQ(codes.size(), c.kept ? 1u : 0u) << c.entry;
        EXPECT_EQ(parsed->refused.size(), c.kept ? 0u : 1u) << c.entry;
        if (c.kept) {
            EXPECT_EQ(codes.begin()->first, 0x10) << c.entry;
        }
    }
    for (const char* damaged : {"", "{\"cut", "[]", "7", "null"}) {
        EXPECT_FALSE(parseSimulatedState(damaged)) << damaged;
    }
}

TEST(SimulatedState, KeysThatAreNotUtf8AreWrittenAndReadBack) {
    const std::string key = simulatedStateKey("/data/\xff\xfe-monitors", "sim/a");
    SimulatedStateTable table;
    table[key][0x10] = {70, 100};
    const auto parsed = parseSimulatedState(simulatedStateText(table));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->monitors, table);
    EXPECT_EQ(simulatedStateKey("/data/monitors", "sim/a"), "/data/monitors|sim/a");
}

TEST(SimulatedState, EachStoreMergesOnlyItsCodeIntoWhatIsOnDisk) {
    StoreFixture f;
    // Two writers that loaded the same empty file, as two processes would.
    SimulatedStateStore other(f.file, f.clock);
    EXPECT_TRUE(f.store.load().empty());
    EXPECT_TRUE(f.store.store("src|sim/a", 0x10, {70, 100}));
    EXPECT_TRUE(other.store("src|sim/b", 0x12, {40, 100}));
    EXPECT_TRUE(f.store.store("src|sim/a", 0x12, {30, 100}));
    const SimulatedStateTable expected{{"src|sim/a", {{0x10, {70, 100}}, {0x12, {30, 100}}}},
                                       {"src|sim/b", {{0x12, {40, 100}}}}};
    EXPECT_EQ(f.store.load(), expected);
    EXPECT_TRUE(f.lines.empty());
}

// Loading happens at start: a sound file is read while another process holds its lock to save.
TEST(SimulatedState, ASoundFileLoadsWithoutWaitingForTheLock) {
    StoreFixture f;
    ASSERT_TRUE(f.store.store("src|sim/a", 0x10, {70, 100}));
    auto writer = std::make_unique<lumora::platform::FileLock>(f.file);
    ASSERT_TRUE(writer->locked());
    auto loaded = std::async(std::launch::async, [&f] { return f.store.load(); });
    const bool readWhileLocked = loaded.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    writer.reset();
    EXPECT_TRUE(readWhileLocked);
    EXPECT_EQ(loaded.get(), (SimulatedStateTable{{"src|sim/a", {{0x10, {70, 100}}}}}));
    EXPECT_TRUE(f.lines.empty());
}

TEST(SimulatedState, ADamagedFileIsKeptAsideAndAnUnreadableOneNeverWrittenOver) {
    StoreFixture f;
    writeText(f.file, "{\"cut short");
    EXPECT_TRUE(f.store.load().empty());
    const auto aside = lumora::platform::damagedFilePath(f.file, f.clock);
    EXPECT_EQ(contents(aside), "{\"cut short");
    EXPECT_FALSE(std::filesystem::exists(f.file));
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_NE(f.lines[0].find("kept as " + aside.filename().string()), std::string::npos);

    EXPECT_TRUE(f.store.store("src|sim/a", 0x10, {70, 100}));
    EXPECT_EQ(f.store.load().at("src|sim/a").at(0x10), (SimulatedVcpValue{70, 100}));

    // A path that cannot be read as a file (here a folder) is reported and left alone.
    std::filesystem::remove(f.file);
    std::filesystem::create_directories(f.file / "inside");
    f.lines.clear();
    EXPECT_FALSE(f.store.store("src|sim/a", 0x10, {71, 100}));
    EXPECT_TRUE(std::filesystem::is_directory(f.file / "inside"));
    EXPECT_FALSE(f.lines.empty());
}

// A valid file just under the size bound, filled with what no simulated monitor keeps, is refused at
// the bound it breaks: kept aside with a notice, and the next set starts a new file.
TEST(SimulatedState, APlantedFilePastWhatTheStateMayHoldIsKeptAsideAtTheBoundItBreaks) {
    for (const auto& planted : lumora::testing::plantedStoredFiles(kSimulatedStateBounds)) {
        StoreFixture f;
        writeText(f.file, planted.text);
        const auto takenBefore = lumora::platform::storedJsonValuesTaken();
        EXPECT_TRUE(f.store.load().empty()) << planted.what;
        EXPECT_LE(lumora::platform::storedJsonValuesTaken() - takenBefore, kSimulatedStateBounds.values + 1)
            << planted.what;
        const auto aside = lumora::platform::damagedFilePath(f.file, f.clock);
        EXPECT_EQ(std::filesystem::file_size(aside), planted.text.size()) << planted.what;
        const auto lines = lumora::platform::StoredFileNotices::shared().lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(aside.filename().string()) != std::string::npos;
        })) << planted.what;
        EXPECT_TRUE(f.store.store("src|sim/a", 0x10, {70, 100})) << planted.what;
        EXPECT_EQ(f.store.load().at("src|sim/a").at(0x10), (SimulatedVcpValue{70, 100})) << planted.what;
    }
}

// A state that cannot be saved is named in the window's notice until a save lands.
TEST(SimulatedState, AFileThatCannotBeSavedIsNamedInTheNoticeUntilASaveLands) {
    StoreFixture f;
    std::filesystem::create_directories(f.file / "inside");
    EXPECT_FALSE(f.store.store("src|sim/a", 0x10, {71, 100}));
    const auto named = [&f] {
        const auto lines = lumora::platform::StoredFileNotices::shared().lines();
        return std::any_of(lines.begin(), lines.end(), [&f](const std::string& line) {
            return line.rfind("SimulatedMonitorState.json is not being saved: ", 0) == 0 &&
                   line.find(f.file.string()) != std::string::npos;
        });
    };
    EXPECT_TRUE(named());
    std::filesystem::remove_all(f.file);
    EXPECT_TRUE(f.store.store("src|sim/a", 0x10, {71, 100}));
    EXPECT_FALSE(named());
}

// Monitor "a" at sim/a, whose stored brightness (70 of 100) differs from its definition's (50), beside an
// entry the store refuses (its first log line).
static std::shared_ptr<lumora::platform::SimulatedMonitor> monitorA() {
    lumora::platform::SimulatedMonitorDefinition definition;
    definition.name = "a";
    definition.path = "sim/a";
    definition.edid.assign(128, 0);
    definition.vcp = {{0x10, {50, 100}}};
    return std::make_shared<lumora::platform::SimulatedMonitor>(definition);
}

static void plantStateOfA(const std::filesystem::path& file) {
    writeText(file, R"({"src|sim/a": {"10": {"current": 70, "maximum": 100}}, "src|sim/b": 5})");
}

// The window's thread hands the state to a reader of its own and goes on: the reader here stops at its
// first log line (a refused entry) until the test lets it go, which would hang a read on the caller's
// thread. The monitor's DDC/CI exchanges wait for the stored values; its EDID does not.
TEST(SimulatedState, TheStoredStateIsReadOffTheCallersThreadBeforeTheMonitorAnswers) {
    TemporaryFolder folder;
    ManualClock clock;
    const auto file = SimulatedStateStore::fileIn(folder.path());
    plantStateOfA(file);
    std::promise<void> letGo;
    const std::shared_future<void> released = letGo.get_future().share();
    std::promise<std::thread::id> readOn;
    auto store = std::make_shared<SimulatedStateStore>(file, clock, [&](const std::string&) {
        readOn.set_value(std::this_thread::get_id());
        released.wait();
    });
    const auto monitor = monitorA();

    auto ready =
        std::async(std::launch::async, [&] { return useStoredSimulatedState(store, "src", {monitor}); });
    ASSERT_EQ(ready.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "read on the caller's thread";
    const auto applied = ready.get();
    auto reader = readOn.get_future();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(reader.get(), std::this_thread::get_id());

    std::uint8_t edid[8] = {};
    EXPECT_TRUE(monitor->read(lumora::platform::kEDIDChipAddress, 0, edid)) << "the EDID waits for nothing";
    auto exchange = std::async(std::launch::async, [&monitor] {
        std::uint8_t reply[8] = {};
        monitor->read(lumora::platform::kDDCCIChipAddress, 0, reply);
    });
    EXPECT_EQ(exchange.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "an exchange answered before the stored values were in";
    letGo.set_value();
    ASSERT_EQ(exchange.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    applied.wait();
    EXPECT_EQ(monitor->vcp(0x10), (SimulatedVcpValue{70, 100}));
}

// A short run (a command-line query) lets go of its monitors while their state is still being read: the
// reader then holds the last of them, and with them the last hold on its own end. It ends on its own,
// and the process goes on.
TEST(SimulatedState, ACallerThatLetsGoFirstLeavesTheReaderToEndOnItsOwn) {
    TemporaryFolder folder;
    ManualClock clock;
    const auto file = SimulatedStateStore::fileIn(folder.path());
    plantStateOfA(file);
    std::promise<void> letGo;
    const std::shared_future<void> released = letGo.get_future().share();
    std::promise<void> reading;
    auto store = std::make_shared<SimulatedStateStore>(file, clock, [&](const std::string&) {
        reading.set_value();
        released.wait();
    });
    auto monitor = monitorA();
    std::weak_ptr<lumora::platform::SimulatedMonitor> left = monitor;
    {
        const auto ready = useStoredSimulatedState(store, "src", {monitor});
        reading.get_future().wait();
    }
    monitor.reset();
    store.reset();
    letGo.set_value();
    // The reader drops the monitor, the last holder of its end, on its own thread.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // bounds a hang only
    while (!left.expired() && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(left.expired());
}
