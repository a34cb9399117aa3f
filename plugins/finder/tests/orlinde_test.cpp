#include "orlinde.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "lumora/contract/display_information.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/application_notifications.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/platform/sim/simulated_screens.h"
#include "lumora/testing/meeting_clock.h"
#include "lumora/testing/null_main_app_service.h"
#include "lumora/testing/recording_logger.h"

namespace lumora::finder {

using sdk::DisplayInformation;
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

std::filesystem::path shippedMonitors() {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "resources/LumoraCenter/SimulatedMonitors";
}

using lumora::testing::MeetingClock;
using lumora::testing::RecordingLogger;

// A host that folds reports into a list the way the application's host does (additions, then
// removals by value) and keeps every report.
class RecordingHost final : public lumora::testing::NullMainAppService {
public:
    struct Report {
        std::vector<sdk::LumoraDevicePtr> added;
        std::vector<sdk::LumoraDevicePtr> removed;
    };
    void notifyDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& added,
                             const std::vector<sdk::LumoraDevicePtr>& removed) override {
        reports.push_back({added, removed});
        for (const auto& device : added) {
            if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return *e == *device; })) {
                list.push_back(device);
            }
        }
        for (const auto& device : removed) {
            std::erase_if(list, [&](const auto& e) { return *e == *device; });
        }
    }

    std::vector<Report> reports;
    std::vector<sdk::LumoraDevicePtr> list;
};

// The simulated registry with a listing that a test may replace (a broken profiler, odd entries). It
// counts its readings of the system: a snapshot is one, and so is each of the three calls.
class FixtureRegistry final : public platform::DisplayRegistry {
public:
    explicit FixtureRegistry(std::vector<platform::SimulatedScreen> initial) : screens(std::move(initial)) {}
    std::vector<platform::OnlineDisplay> onlineDisplays() override {
        ++readings;
        return screens.onlineDisplays();
    }
    std::vector<platform::RegistryRecord> registryRecords() override {
        ++readings;
        return screens.registryRecords();
    }
    std::string profilerListing() override {
        ++readings;
        return listing ? *listing : profilerListingOf(screens.onlineDisplays());
    }
    platform::RegistrySnapshot snapshot() override {
        ++readings;
        return {screens.onlineDisplays(), screens.registryRecords(),
                listing ? *listing : profilerListingOf(screens.onlineDisplays())};
    }

    platform::SimulatedDisplayRegistry screens;
    std::optional<std::string> listing;
    std::atomic<int> readings = 0;
};

// The screens as a system shows them that offers no EDID of its own: only the monitors' own EDID
// memories, over their channels, tell what they are.
std::vector<platform::SimulatedScreen> withoutSystemEdid(std::vector<platform::SimulatedScreen> screens) {
    for (auto& screen : screens) screen.edid.clear();
    return screens;
}

std::shared_ptr<platform::SimulatedMonitor> monitorOf(const platform::SimulatedScreen& screen) {
    return std::static_pointer_cast<platform::SimulatedMonitor>(screen.channel);
}

std::vector<std::uint8_t> withManufacturer(std::vector<std::uint8_t> edid, std::uint8_t high,
                                           std::uint8_t low) {
    edid[8] = high;
    edid[9] = low;
    std::uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum = static_cast<std::uint8_t>(sum + edid[i]);
    edid[127] = static_cast<std::uint8_t>(0x100 - sum);
    return edid;
}

class OrlindeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        shipped = platform::loadSimulatedScreens(shippedMonitors(), &errors);
        ASSERT_THAT(shipped, SizeIs(2)) << ::testing::PrintToString(errors);
        registry = std::make_shared<FixtureRegistry>(shipped);
    }

    // Built with its first scan taken in: the scans and their results go through the fixture's queue.
    std::shared_ptr<Orlinde> makeFinder(sdk::MainAppServicePtr withHost) {
        auto finder = Orlinde::create(logger, nullptr, withHost,
                                      {registry, &clock, &notifications, "2ecf", queue, queue});
        queue->runUntilIdle();
        return finder;
    }
    std::shared_ptr<Orlinde> makeFinder() { return makeFinder(host); }

    static std::string info(const sdk::LumoraDevicePtr& device, const std::string& key) {
        const auto found = device->deviceInformation().find(key);
        return found == device->deviceInformation().end() ? "<none>" : found->second;
    }

    std::string listingWithIds(const std::vector<std::string>& ids) {
        nlohmann::json drivers = nlohmann::json::array();
        for (const auto& id : ids) {
            drivers.push_back({{"_name", "NK27QG"},
                               {"_spdisplays_displayID", id},
                               {"_spdisplays_display-vendor-id", "2ecf"}});
        }
        return nlohmann::json{{"SPDisplaysDataType", {{{"spdisplays_ndrvs", drivers}}}}}.dump();
    }

    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    platform::InProcessNotificationCenter notifications{queue};
    platform::ManualClock clock;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::vector<platform::SimulatedScreen> shipped;
    std::shared_ptr<FixtureRegistry> registry;
};

TEST_F(OrlindeTest, FirstScanReportsTheMakersMonitorsWithTheirFacts) {
    const auto finder = makeFinder();

    ASSERT_THAT(host->reports, SizeIs(1));
    EXPECT_THAT(host->reports[0].removed, IsEmpty());
    ASSERT_THAT(host->reports[0].added, SizeIs(2));
    ASSERT_THAT(finder->devices(), SizeIs(2));
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& device = finder->devices()[i];
        EXPECT_EQ(info(device, "DisplayId"), std::to_string(shipped[i].displayId));
        ASSERT_TRUE(device->handle());
        EXPECT_EQ(device->handle()->channel(), shipped[i].channel);
        EXPECT_FALSE(device->serialNumber().empty()) << "the EDID's model name matches the listing";
        const auto json = DisplayInformation::fromJson(info(device, "DisplayFinder"));
        ASSERT_TRUE(json);
        EXPECT_EQ(json->DisplayId, shipped[i].displayId);
        EXPECT_EQ(json->VendorId, "2ecf");
        EXPECT_EQ(json->Bounds.width, shipped[i].bounds.width);
    }
    EXPECT_EQ(finder->pluginMetadata().pluginName, "DisplayFinder");
    EXPECT_EQ(logger->count("FindDisplay\xEF\xBC\x9A"), 2);
    EXPECT_EQ(logger->count("Orlinde updateDevice() called"), 1);
}

// The system's own EDID tells the other maker's monitor apart: it is left out without being asked.
TEST_F(OrlindeTest, MonitorOfAnotherMakerIsLeftOutUnasked) {
    auto foreign = std::make_shared<platform::SimulatedMonitor>(
        *platform::SimulatedMonitorDefinition::fromFile(shippedMonitors() / "KR32U.json"));
    foreign->setEdid(withManufacturer(foreign->edid(), 0x10, 0xAC));
    platform::SimulatedScreen screen;
    screen.displayId = 40;
    screen.edid = foreign->edid();
    screen.edid.resize(128);
    screen.bounds = {5120, 0, 1920, 1080};
    screen.channel = foreign;
    registry->screens.addScreen(screen);

    const auto finder = makeFinder();
    EXPECT_THAT(finder->devices(), SizeIs(2));
    EXPECT_EQ(foreign->statistics().reads, 0) << "the system's EDID told its maker";
    EXPECT_EQ(logger->count("FindDisplay\xEF\xBC\x9A"
                            "40"),
              1);
}

// Without a monitor of the maker the first scan still reports, with nothing in it, so the host knows
// the finder has answered; later scans that change nothing stay silent.
TEST_F(OrlindeTest, TheFirstScanReportsAlsoWhenItFindsNothing) {
    registry->screens.setScreens({});
    const auto finder = makeFinder();
    ASSERT_THAT(host->reports, SizeIs(1));
    EXPECT_THAT(host->reports[0].added, IsEmpty());
    EXPECT_THAT(host->reports[0].removed, IsEmpty());
    finder->updateDevice();
    EXPECT_THAT(host->reports, SizeIs(1));
}

TEST_F(OrlindeTest, DisplayIdsAreReadAsPlainHexadecimal) {
    // Display 26 is online; each listing names it (or not) in another form.
    auto screen = shipped[0];
    screen.displayId = 26;
    registry->screens.setScreens({screen});
    const struct {
        const char* id;
        bool found;
    } cases[] = {{"1a", true},  {"1A", true},         {"0x1a", false}, {"+1a", false},
                 {"26", false}, {"10000001a", false}, {"", false},     {"1g", false}};
    for (const auto& c : cases) {
        registry->listing = listingWithIds({c.id});
        host->reports.clear();
        const auto finder = makeFinder();
        EXPECT_EQ(finder->devices().size(), c.found ? 1u : 0u) << c.id;
    }
}

TEST_F(OrlindeTest, OfflineAndEmptyEntriesAndASecondProcessorAreSkipped) {
    nlohmann::json listing = nlohmann::json::parse(registry->DisplayRegistry::profilerListing());
    auto& drivers = listing["SPDisplaysDataType"][0]["spdisplays_ndrvs"];
    drivers.push_back(
        {{"_name", "Ghost"}, {"_spdisplays_displayID", "63"}, {"_spdisplays_display-vendor-id", "2ecf"}});
    drivers.push_back(nlohmann::json::object());
    listing["SPDisplaysDataType"].push_back(
        {{"spdisplays_ndrvs", {{{"_name", "Other GPU"}, {"_spdisplays_displayID", "2"}}}}});
    registry->listing = listing.dump();

    const auto finder = makeFinder();
    EXPECT_THAT(finder->devices(), SizeIs(2));
    EXPECT_EQ(logger->count("FindDisplay\xEF\xBC\x9A"
                            "99"),
              0)
        << "an offline display leaves no line";
    EXPECT_EQ(logger->count("FindDisplay"), 2);
}

TEST_F(OrlindeTest, AFailedScanReportsNoRemovalsAndKeepsTheRecords) {
    const auto finder = makeFinder();
    const auto before = finder->devices();
    for (const char* broken : {"not json", "[]", "{}", R"({"SPDisplaysDataType":[]})",
                               R"({"SPDisplaysDataType":[{"spdisplays_ndrvs":7}]})"}) {
        registry->listing = broken;
        finder->updateDevice();
        EXPECT_THAT(host->reports, SizeIs(1)) << broken;
        EXPECT_EQ(finder->devices(), before) << broken;
    }
    EXPECT_EQ(logger->count("Get SPDisplaysDataType information failed"), 5);
    EXPECT_TRUE(before[0]->handle()->channel()) << "channels stay with the monitors";
}

TEST_F(OrlindeTest, UnplugReportsARemovalOnlyAndReleasesTheChannel) {
    const auto finder = makeFinder();
    const auto unplugged = finder->devices()[1];
    registry->screens.removeScreen(shipped[1].displayId);
    finder->updateDevice();

    ASSERT_THAT(host->reports, SizeIs(2));
    EXPECT_THAT(host->reports[1].added, IsEmpty());
    EXPECT_THAT(host->reports[1].removed, ElementsAre(unplugged));
    EXPECT_FALSE(unplugged->handle()->channel()) << "a record still held elsewhere lets its channel go";
    EXPECT_THAT(host->list, SizeIs(1));
}

TEST_F(OrlindeTest, ReplugOnANewDisplayNumberIsARemovalAndAnAddition) {
    const auto finder = makeFinder();
    const auto old = finder->devices()[0];
    auto moved = shipped[0];
    moved.displayId = 77;
    registry->screens.setScreens({moved, shipped[1]});
    finder->updateDevice();

    ASSERT_THAT(host->reports, SizeIs(3));
    EXPECT_THAT(host->reports[1].removed, ElementsAre(old));
    EXPECT_THAT(host->reports[1].added, IsEmpty());
    ASSERT_THAT(host->reports[2].added, SizeIs(1));
    EXPECT_EQ(info(host->reports[2].added[0], "DisplayId"), "77");
    EXPECT_FALSE(old->handle()->channel());
    ASSERT_THAT(host->list, SizeIs(2)) << "the host ends up with the monitor on its new number";
    EXPECT_EQ(info(host->list[1], "DisplayId"), "77");
    EXPECT_TRUE(host->list[1]->handle()->channel());
}

TEST_F(OrlindeTest, AnUnchangedScreenSetSendsNoReportAndKeepsTheHostsRecords) {
    const auto finder = makeFinder();
    const auto before = finder->devices();
    finder->updateDevice();
    EXPECT_THAT(host->reports, SizeIs(1));
    EXPECT_EQ(finder->devices(), before);
    EXPECT_TRUE(before[0]->handle()->channel());
}

TEST_F(OrlindeTest, IdenticalMonitorsWithoutSerialAreOneDevice) {
    // Both displays show the same monitor without a channel: same name, empty serial number.
    auto first = shipped[0];
    auto second = shipped[0];
    first.channel = nullptr;
    second.channel = nullptr;
    second.displayId = 9;
    registry->screens.setScreens({first, second});
    const auto finder = makeFinder();
    ASSERT_THAT(finder->devices(), SizeIs(1));
    EXPECT_EQ(info(finder->devices()[0], "DisplayId"), std::to_string(first.displayId));
    EXPECT_FALSE(finder->devices()[0]->handle());
    EXPECT_EQ(logger->count("Failed to get AVService for displayID: "), 2);
}

TEST_F(OrlindeTest, WithoutAHostScansStillReplaceTheRecords) {
    const auto finder = makeFinder();
    finder->setHost(nullptr);
    registry->screens.removeScreen(shipped[0].displayId);
    finder->updateDevice();
    EXPECT_THAT(finder->devices(), SizeIs(1));
    EXPECT_THAT(host->reports, SizeIs(1));
}

TEST_F(OrlindeTest, AScreenChangeRescansOnTheMainQueue) {
    const auto finder = makeFinder();
    registry->screens.removeScreen(shipped[0].displayId);
    notifications.post(platform::kDidChangeScreenParametersNotification, {});
    EXPECT_THAT(host->reports, SizeIs(1)) << "nothing before the main queue runs";
    queue->runUntilIdle();
    EXPECT_THAT(host->reports, SizeIs(2));
    EXPECT_EQ(logger->count("Orlinde updateDevice() called"), 2);
}

// The monitors' answers never hold up the thread that builds the finder or announces a screen change:
// each scan, its DDC/CI waits included (the EDIDs the system does not offer), runs on the monitor
// queue, and its report comes through the main queue.
TEST_F(OrlindeTest, ScansRunOnTheMonitorQueueAndReportOnTheMainQueue) {
    registry->screens.setScreens(withoutSystemEdid(shipped));
    const auto monitor = std::make_shared<platform::ManualQueue>();
    const auto main = std::make_shared<platform::ManualQueue>();
    const auto finder =
        Orlinde::create(logger, nullptr, host, {registry, &clock, &notifications, "2ecf", monitor, main});
    std::size_t listed = 2;
    for (const char* when : {"built", "after a screen change"}) {
        SCOPED_TRACE(when);
        clock.resetSleeps();
        EXPECT_EQ(clock.sleepCount(), 0) << "no monitor was asked on the calling thread";
        const std::size_t reportsBefore = host->reports.size();
        EXPECT_EQ(monitor->runUntilIdle(), 1u);
        EXPECT_GT(clock.sleepCount(), 0) << "the scan's DDC/CI waits ran on the monitor queue";
        EXPECT_EQ(host->reports.size(), reportsBefore) << "nothing is reported off the main queue";
        main->runUntilIdle();
        EXPECT_GT(host->reports.size(), reportsBefore);
        EXPECT_THAT(host->list, SizeIs(listed));

        registry->screens.removeScreen(shipped[1].displayId);
        notifications.post(platform::kDidChangeScreenParametersNotification, {});
        queue->runUntilIdle();  // the notification's delivery
        listed = 1;
    }
    EXPECT_THAT(host->list, SizeIs(1));
}

// A scan reads the system once, takes each EDID from it where it offers one and asks a monitor's own
// EDID memory only where it does not, once.
TEST_F(OrlindeTest, OneReadingOfTheSystemAndEachEdidOnce) {
    auto partly = shipped;
    partly[1].edid.clear();
    registry->screens.setScreens(partly);
    const auto finder = makeFinder();
    ASSERT_THAT(host->list, SizeIs(2));
    EXPECT_EQ(registry->readings, 1) << "one reading of the system for the whole scan";
    EXPECT_EQ(monitorOf(shipped[0])->statistics().edidReads, 0) << "the system offered its EDID";
    EXPECT_EQ(monitorOf(shipped[1])->statistics().edidReads, 1) << "asked once, for the system had none";
    EXPECT_FALSE(host->list[1]->serialNumber().empty()) << "its own EDID names it and gives its serial";
    const auto json = DisplayInformation::fromJson(info(host->list[1], "DisplayFinder"));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->VendorId, "2ecf");
    EXPECT_EQ(host->list[1]->deviceName(), host->list[1]->displayName());
}

// A bus whose transfers hang until the test lets them go, then fail: a monitor that never answers.
class HangingChannel final : public platform::I2CChannel {
public:
    bool write(std::uint8_t, std::uint8_t, std::span<const std::uint8_t>) override { return hang(); }
    bool read(std::uint8_t, std::uint8_t, std::span<std::uint8_t>) override { return hang(); }
    std::string path() const override { return "sim/hanging"; }
    void letGo() {
        std::lock_guard lock(mutex_);
        gone_ = true;
        changed_.notify_all();
    }

private:
    bool hang() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return gone_; });
        return false;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool gone_ = false;
};

// Each monitor the system offers no EDID for is asked on its own thread: while one hangs, the walk's
// part (the monitors the system knows) and an answering monitor's part are delivered all the same.
TEST_F(OrlindeTest, ASilentMonitorHoldsBackNoOtherMonitorsReport) {
    auto hanging = std::make_shared<HangingChannel>();
    auto silent = shipped[1];
    silent.edid.clear();
    silent.channel = hanging;
    auto answering = shipped[1];
    answering.displayId = 9;
    answering.edid.clear();
    answering.bounds.x += 5120;
    registry->screens.setScreens({shipped[0], silent, answering});

    std::mutex mutex;
    std::condition_variable delivered;
    std::vector<ScanPart> parts;
    DisplayScanner scanner({registry, &clock, &notifications, "2ecf", nullptr, nullptr});
    std::thread scanning([&] {
        scanner.scan(logger, [&](ScanPart part) {
            std::lock_guard lock(mutex);
            parts.push_back(std::move(part));
            delivered.notify_all();
        });
    });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(delivered.wait_for(lock, std::chrono::seconds(30), [&] { return parts.size() >= 2; }))
            << "the other monitors waited for the silent one";
        ASSERT_GE(parts.size(), 2u);
        EXPECT_FALSE(parts[0].display) << "the walk's part comes first";
        EXPECT_THAT(parts[0].found, SizeIs(1));
        EXPECT_EQ(parts[0].pending, (std::set<std::uint32_t>{silent.displayId, 9}));
        EXPECT_EQ(parts[1].display, 9u);
        EXPECT_THAT(parts[1].found, SizeIs(1));
    }
    hanging->letGo();
    scanning.join();
    ASSERT_THAT(parts, SizeIs(3));
    EXPECT_EQ(parts[2].display, silent.displayId);
    EXPECT_THAT(parts[2].found, IsEmpty()) << "without an EDID it is nobody's monitor";
}

// The host hears of the walk's monitors at once and of each asked monitor as its EDID comes; an empty
// walk with monitors still to ask is not reported as "none".
TEST_F(OrlindeTest, MonitorsAreReportedAsTheirEdidsAreKnown) {
    auto partly = shipped;
    partly[1].edid.clear();
    registry->screens.setScreens(partly);
    makeFinder();
    ASSERT_THAT(host->reports, SizeIs(2));
    EXPECT_THAT(host->reports[0].added, SizeIs(1));
    EXPECT_THAT(host->reports[1].added, SizeIs(1));

    host->reports.clear();
    host->list.clear();
    registry->screens.setScreens(withoutSystemEdid(shipped));
    makeFinder();
    ASSERT_THAT(host->reports, SizeIs(2)) << "no empty first report ahead of the monitors";
    EXPECT_THAT(host->reports[0].added, SizeIs(1));
    EXPECT_THAT(host->list, SizeIs(2));
}

// A finder released while its scan waits on the monitor queue: the scan is dropped, nothing is reported;
// one released during its scan cuts the protocol's waits short instead of holding up the program's end.
TEST_F(OrlindeTest, AScanStillQueuedWhenTheFinderGoesReportsNothing) {
    const auto monitor = std::make_shared<platform::ManualQueue>();
    const auto main = std::make_shared<platform::ManualQueue>();
    Orlinde::create(logger, nullptr, host, {registry, &clock, &notifications, "2ecf", monitor, main});
    monitor->runUntilIdle();
    main->runUntilIdle();
    EXPECT_THAT(host->reports, IsEmpty());
    EXPECT_EQ(clock.sleepCount(), 0);

    MeetingClock neverMeets(3);  // its waits last a minute unless they are stopped
    registry->screens.setScreens(withoutSystemEdid(shipped));  // so the scan asks the monitors
    std::weak_ptr<Orlinde> released;
    {
        auto finder = Orlinde::create(logger, nullptr, host,
                                      {registry, &neverMeets, &notifications, "2ecf", nullptr, main});
        released = finder;
        ASSERT_TRUE(neverMeets.waitUntilWaiting(1)) << "the scan never waited";
        finder.reset();
    }
    EXPECT_TRUE(released.expired());
    EXPECT_GE(neverMeets.stoppedWaits(), 1) << "the release did not stop the scan's wait";
    EXPECT_EQ(neverMeets.waitsThatRanOut(), 0) << "the scan's waits ran to their end";
}

// The monitors whose EDID the system does not offer are asked at once, each on its own channel: a scan
// of two lasts about one monitor's 50 ms wait, where one after the other it could never take less than
// the two waits together. Their waits are seen to overlap: each ends only once both are under way.
TEST_F(OrlindeTest, AScanAsksTheMonitorsAtOnce) {
    registry->screens.setScreens(withoutSystemEdid(shipped));
    MeetingClock bothAtOnce(2);
    const auto main = std::make_shared<platform::ManualQueue>();
    const auto finder =
        Orlinde::create(logger, nullptr, host, {registry, &bothAtOnce, &notifications, "2ecf", queue, main});
    const auto found = finder->findDisplays();
    ASSERT_TRUE(found);
    ASSERT_THAT(*found, SizeIs(2));
    EXPECT_FALSE((*found)[1]->serialNumber().empty());
    EXPECT_EQ(bothAtOnce.mostAtOnce(), 2) << "the two monitors' waits ran one after the other";
}

// A channel that holds an open file, as the real I2C bus does.
class FileChannel final : public platform::I2CChannel {
public:
    explicit FileChannel(std::shared_ptr<platform::SimulatedMonitor> monitor)
        : monitor_(std::move(monitor)), fd_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}
    ~FileChannel() override { ::close(fd_); }
    bool write(std::uint8_t chip, std::uint8_t address, std::span<const std::uint8_t> bytes) override {
        return monitor_->write(chip, address, bytes);
    }
    bool read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) override {
        return monitor_->read(chip, offset, buffer);
    }
    std::string path() const override { return monitor_->path(); }

private:
    std::shared_ptr<platform::SimulatedMonitor> monitor_;
    int fd_;
};

// Opens one file-backed channel per connection and shares it while anyone holds it, like the DRM
// registry does with its buses.
class FileChannelRegistry final : public platform::DisplayRegistry {
public:
    std::vector<platform::OnlineDisplay> onlineDisplays() override { return screens.onlineDisplays(); }
    std::vector<platform::RegistryRecord> registryRecords() override {
        auto records = screens.registryRecords();
        for (auto& record : records) {
            if (!record.service) continue;
            auto& slot = open[record.ioDisplayLocation];
            auto channel = slot.lock();
            if (!channel) {
                channel = std::make_shared<FileChannel>(
                    std::static_pointer_cast<platform::SimulatedMonitor>(record.service));
                slot = channel;
            }
            record.service = channel;
        }
        return records;
    }

    platform::SimulatedDisplayRegistry screens;
    std::map<std::string, std::weak_ptr<platform::I2CChannel>> open;
};

int openFileCount() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

TEST_F(OrlindeTest, TwoHundredScreenChangesKeepTheOpenFilesConstant) {
    auto files = std::make_shared<FileChannelRegistry>();
    files->screens.setScreens(shipped);
    const auto finder =
        Orlinde::create(nullptr, nullptr, host, {files, &clock, &notifications, "2ecf", queue, queue});
    queue->runUntilIdle();
    ASSERT_THAT(host->list, SizeIs(2));
    std::vector<sdk::LumoraDevicePtr> keptElsewhere;
    const int baseline = openFileCount();
    for (int change = 0; change < 200; ++change) {
        auto second = shipped[1];
        switch (change % 4) {
            case 0:
                files->screens.setScreens({shipped[0]});
                break;  // unplug
            case 1:
                files->screens.setScreens(shipped);
                break;  // plug back
            case 2:
                second.displayId = 90 + static_cast<std::uint32_t>(change % 7);  // another number
                files->screens.setScreens({shipped[0], second});
                break;
            default:
                files->screens.setScreens(shipped);
                break;
        }
        notifications.post(platform::kDidChangeScreenParametersNotification, {});
        queue->runUntilIdle();
        // Other plug-ins may keep a record after its monitor went away (a current device, a page).
        for (const auto& report : host->reports) {
            keptElsewhere.insert(keptElsewhere.end(), report.added.begin(), report.added.end());
        }
        ASSERT_LE(openFileCount(), baseline) << "after change " << change;
    }
    EXPECT_THAT(host->list, SizeIs(2));
    EXPECT_EQ(openFileCount(), baseline);
}

TEST(DisplayInformationJson, BoundsAreTwoPairsAndKeysAreExactlyFour) {
    const DisplayInformation information{{0, 0, 2560, 1440}, 3, "2ecf", "2701"};
    const auto text = information.toJson();
    ASSERT_TRUE(text);
    const auto json = nlohmann::json::parse(*text);
    EXPECT_EQ(json.size(), 4u);
    EXPECT_EQ(json["Bounds"], nlohmann::json::parse("[[0.0,0.0],[2560.0,1440.0]]"));
    EXPECT_EQ(json["DisplayId"], 3);
    EXPECT_EQ(text->find('\n'), std::string::npos);
    const auto back = DisplayInformation::fromJson(
        R"({"ProductId":"2701","VendorId":"2ecf","DisplayId":3,"Bounds":[[0,0],[2560,1440]]})");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Bounds.height, 1440);
    const DisplayInformation broken{{}, 1, "\xff\xfe", ""};
    EXPECT_FALSE(broken.toJson()) << "not UTF-8: cannot be encoded";
}

TEST(DisplayInformationJson, BoundsLogNumbersCarryAFraction) {
    EXPECT_EQ(decimalWithFraction(2560), "2560.0");
    EXPECT_EQ(decimalWithFraction(-12.5), "-12.5");
    EXPECT_EQ(decimalWithFraction(0), "0.0");
}

TEST_F(OrlindeTest, BuilderBuildsADeviceFinderAndNoFunctionPlugin) {
    OrlindeBuilder builder;
    EXPECT_FALSE(builder.buildFunctionPlugin(logger, nullptr, host, nullptr));
    // The builder has only the host's arguments, so the finder scans the process's own registry.
    const auto finder = builder.buildDeviceFinderPlugin(logger, nullptr, host);
    ASSERT_TRUE(finder);
    EXPECT_TRUE(std::dynamic_pointer_cast<Orlinde>(finder));
    EXPECT_EQ(finder->pluginMetadata().pluginName, "DisplayFinder");
    EXPECT_EQ(logger->count("Orlinde updateDevice() called"), 1) << "built finders scan once at once";
}

}  // namespace
}  // namespace lumora::finder
