/*
 * Checks how one coordinator turns a monitor choice into two kinds of queued work: reading the
 * monitor's capabilities, and loading a settings file whose values go on to the frame, PIP/PBP and
 * KVM controllers. Nothing is applied at the call itself, so the tests drain the fixture's queues
 * before they look at results, or stop halfway on purpose to see which queue did what. A change is
 * made by setting a temp field, marking isUserConfigChanged and saving through the fixture. The
 * later tests follow the file itself: read once, kept aside when damaged, refused value by value,
 * and merged with what another process wrote.
 */
#include "shell/multi_screen_controller.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lumora/platform/stored_json.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using testing::simulatedDevice;

// The F4 list 01 02 03 comes out as the supported modes 0, 1 and 2, one lower than the monitor's
// values. Tests that expect no support use this same string, so there the refusal cannot come from
// missing codes.
constexpr const char* kOffersBoth = "(prot(monitor)vcp(10 60(0F 11) F3(01 02 03) F4(01 02 03)))";

// Gives the tests a fresh scratch folder, simulated queues and a coordinator built on them, with
// helpers that look at the files on disk rather than at what the coordinator remembers.
class MultiScreenControllerTest : public ::testing::Test {
protected:
    // Opened in binary so that comparisons hold byte for byte. A file that cannot be opened gives
    // an empty text, not an error.
    std::string fileText(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Lists what lies beside the configuration file with the last extension ".damaged". Directory
    // order is unspecified, so whole lists are compared only while there is a single copy; with
    // two, only the count is checked.
    std::vector<std::filesystem::path> damagedCopies() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(fixture.configPath().parent_path())) {
            if (entry.path().extension() == ".damaged") found.push_back(entry.path());
        }
        return found;
    }
    // For the reviewer: the Settings folder's files after a test, under the artifacts folder.
    void keepForReview(const std::string& name) const {
        // Unset or empty means nobody wants the files, and the helper does nothing.
        const char* artifacts = std::getenv("LUMORA_TEST_ARTIFACTS");
        if (artifacts == nullptr || *artifacts == '\0') return;
        const auto folder = std::filesystem::path(artifacts) / name;
        // Cleared first: copy_file fails on a target that already exists, so files left by an
        // earlier run would stop this one. It also fails on a folder, so call this helper only
        // while Settings holds plain files.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator(fixture.configPath().parent_path())) {
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
        }
    }

    testing::TessalyFixture fixture;
    // Must stay declared below fixture: members are built in order of declaration, and this one
    // takes its services from the fixture. Destruction runs the other way round, so the
    // coordinator goes first.
    std::shared_ptr<MultiScreenController> controller = MultiScreenController::create(fixture.services());
};

TEST_F(MultiScreenControllerTest, RefreshReadsTheCapabilitiesOffTheMainQueue) {
    auto [device, monitor] = simulatedDevice("NK27QG", kOffersBoth, {{0x10, {50, 100}}});
    controller->setDevice(device);
    controller->refreshCapabilities();
    // The busy view is shown within the call, before any queue has run; only the hiding waits for
    // the monitor's answer.
    EXPECT_EQ(fixture.host->busyViews(), std::vector<bool>{true});
    EXPECT_FALSE(controller->isPIPPBPSupported.get());
    EXPECT_EQ(monitor->statistics().capabilityRequests, 0) << "nothing runs before the monitor queue";
    fixture.drain();
    EXPECT_EQ(fixture.host->busyViews(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(controller->isPIPPBPSupported.get());
    EXPECT_TRUE(controller->isKVMSupported.get());
    EXPECT_TRUE(controller->kvmSupportNimbleKVM);
    EXPECT_EQ(controller->pippbpSupportedModes, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(controller->deviceCapabilities, std::optional<std::string>(kOffersBoth));
}

TEST_F(MultiScreenControllerTest, NoHandleOrGlassesMeansNoBusyOverlayAndNoTraffic) {
    auto [glasses, glassesMonitor] = simulatedDevice("Veyra-k7", kOffersBoth, {});
    for (const auto& device : {testing::deviceWithoutHandle("NK27QG"), glasses}) {
        SCOPED_TRACE(device->deviceName());
        // Set to true by hand so that the false expected below proves a reset, not just an
        // untouched default.
        controller->isKVMSupported.set(true);
        controller->setDevice(device);
        controller->refreshCapabilities();
        fixture.drain();
        EXPECT_FALSE(controller->isKVMSupported.get());
        EXPECT_FALSE(controller->isPIPPBPSupported.get());
    }
    EXPECT_TRUE(fixture.host->busyViews().empty());
    // The glasses have a working handle and offer both features, so zero writes means they were
    // ruled out by name before any traffic.
    EXPECT_EQ(glassesMonitor->statistics().writes, 0);
    // The name matches in spite of capitals, a space for the hyphen and a suffix: "Veyra-k7" and
    // "VEYRA K7 PRO" both count as glasses.
    EXPECT_TRUE(isGlassesDisplay("VEYRA K7 PRO"));
    EXPECT_FALSE(isGlassesDisplay("NK27QG"));
}

TEST_F(MultiScreenControllerTest, AStaleRefreshIsDroppedAndBusyStaysPaired) {
    auto [first, firstMonitor] = simulatedDevice("NK27QG", kOffersBoth, {});
    controller->setDevice(first);
    controller->refreshCapabilities();
    // The monitor changes while the first one's refresh is still queued. Its result must not land
    // on the new device, yet its busy view must still be hidden, or the overlay would stay up for
    // good.
    controller->setDevice(testing::deviceWithoutHandle("JN24"));
    fixture.drain();
    EXPECT_FALSE(controller->isPIPPBPSupported.get());
    EXPECT_FALSE(controller->isKVMSupported.get());
    EXPECT_EQ(controller->deviceCapabilities, std::nullopt);
    EXPECT_EQ(fixture.host->busyViews(), (std::vector<bool>{true, false}));

    // Two refreshes of the same monitor: both apply, each hides the overlay once.
    controller->setDevice(first);
    controller->refreshCapabilities();
    controller->refreshCapabilities();
    fixture.drain();
    EXPECT_TRUE(controller->isPIPPBPSupported.get());
    // The first pair is from the stale refresh above. Both new calls show the overlay before the
    // drain and both answers hide it during the drain, hence true, true, false, false rather than
    // alternating values.
    EXPECT_EQ(fixture.host->busyViews(), (std::vector<bool>{true, false, true, true, false, false}));
}

TEST_F(MultiScreenControllerTest, LoadLogsAndFeedsTheControllers) {
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    fixture.drain();
    EXPECT_TRUE(
        fixture.logger->contains("[Tessaly] loadUserConfig: Not found config file, use default config"));
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{0, 1, 12}));
    // With no file the frame controller gets its default layouts, while PIP/PBP is left with no
    // configuration at all.
    EXPECT_FALSE(controller->pippbpController->userConfig.has_value());

    fixture.writeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[2]},"pip_pbp":{"enable":true,"selected_items":4},)"
        R"("kvm":{"nimble_kvm":true,"hotkey":0}})");
    // Choosing a monitor is what loads the file, so the same name is set again to pick up the one
    // just written.
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    fixture.drain();
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{2}));
    EXPECT_TRUE(controller->pippbpController->isPIPPBPEnable);
    EXPECT_EQ(controller->pippbpController->selectedItem, 4);
    EXPECT_TRUE(controller->kvmController->isKVMEnable());
    // One registration in total: the load without a file added none, and the enabled multi_frame
    // section adds this one.
    EXPECT_EQ(fixture.host->mouseRegistrations(), std::vector<std::string>{"+Tessaly"});
    EXPECT_TRUE(fixture.logger->contains(
        "[Tessaly] loadUserConfig: MultiScreenConfig(multi_frame: MultiFrame(enable: true, selected_items: "
        "[2]), "
        "pip_pbp: PIPPBP(enable: true, selected_items: 4), kvm: KVM(nimble_kvm: true, hotkey: 0))"));
}

TEST_F(MultiScreenControllerTest, SaveReportsWhetherTheFileWasWritten) {
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    fixture.drain();
    controller->kvmController->tempHotkey.set({KVMHotkey::option, KVMHotkey::left});
    controller->kvmController->isUserConfigChanged = true;
    EXPECT_TRUE(fixture.save(*controller));
    const auto saved = readUserConfig(fixture.folder.path().string());
    ASSERT_TRUE(saved.has_value());
    // Option with left is stored as 10; further down, shift with left gives 12 and command with
    // left gives 9.
    EXPECT_EQ(saved->kvm.hotkey, 10);
    const auto lines = fixture.logger->messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // rfind with position 0 is a starts-with test; the rest of the line is a path in the
        // scratch folder and differs between runs.
        return line.rfind("[Tessaly] saveUserConfig: Success to save JSON file to ", 0) == 0;
    }));

    // Without its folder the file cannot be written, and the save has to say so both in its result
    // and in the log.
    std::filesystem::remove_all(fixture.folder.path() / "Settings");
    EXPECT_FALSE(fixture.save(*controller));
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] saveUserConfig: Save config failed"));
}

// The file is read on the configuration queue, never on the main one, and its bytes once: a monitor
// chosen again, or a save, reads nothing more until another process replaces the file.
TEST_F(MultiScreenControllerTest, TheFileIsReadOffTheMainQueueOnceUntilAnotherProcessReplacesIt) {
    fixture.writeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[2]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":10}})");
    // A running count of stored JSON values taken in this process, used as a meter for reads. Only
    // the difference from an earlier reading means anything, so "before" is taken anew ahead of
    // the steps that must not read.
    const auto parsed = [] { return platform::storedJsonValuesTaken(); };
    auto before = parsed();
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    // Runs the main and monitor queues until neither has work, since a task on one may post to the
    // other. The sum makes both run in every round, and the configuration queue is left alone so
    // that its load stays pending.
    while (fixture.mainQueue->runUntilIdle() + fixture.monitorQueue->runUntilIdle() > 0) {
    }
    EXPECT_EQ(parsed(), before) << "read on the main queue";
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{0, 1, 12}));
    // Exactly one task was waiting, the load. It reads the file here, but the defaults stay in
    // force until the main queue runs in the drain below.
    EXPECT_EQ(fixture.configQueue->runUntilIdle(), 1u);
    EXPECT_GT(parsed(), before);
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{0, 1, 12}))
        << "handed over on the main queue";
    fixture.drain();
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{2}));

    before = parsed();
    controller->setDevice(testing::deviceWithoutHandle("JN24"));
    fixture.drain();
    EXPECT_EQ(parsed(), before) << "the same file read twice";
    // The new monitor still gets the file's values, from what was read before: 10 is the hotkey in
    // the file written above.
    EXPECT_EQ(controller->kvmController->kvmHotkey().rawValue, 10);

    controller->kvmController->tempHotkey.set({KVMHotkey::shift, KVMHotkey::left});
    controller->kvmController->isUserConfigChanged = true;
    ASSERT_TRUE(fixture.save(*controller));
    fixture.drain();
    before = parsed();
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    fixture.drain();
    EXPECT_EQ(parsed(), before) << "the file this process wrote read again";
    EXPECT_EQ(controller->kvmController->kvmHotkey().rawValue, 12);

    // Another process's save: read once more. A load asked before a save is dropped, the save holding
    // the newer values.
    fixture.writeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[5,6]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":12}})");
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    fixture.drain();
    EXPECT_GT(parsed(), before);
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{5, 6}));
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    // The load asked on the line before is still queued when this change is saved. The set must
    // end as {1}; falling back to {5, 6} would mean that the late load had undone the save.
    controller->multiFrameController->tempSelectedLayoutItems.set({1});
    controller->multiFrameController->isUserConfigChanged = true;
    ASSERT_TRUE(fixture.save(*controller));
    fixture.drain();
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{1}));
}

// A file the user edited by hand and got wrong is kept, never replaced by defaults.
TEST_F(MultiScreenControllerTest, AFileThatDoesNotParseIsKeptAsideAndNeverWrittenOver) {
    // Only the comma before the last brace is wrong. The values are all good, but a text that does
    // not parse is set aside whole; values are refused singly only in a file that parses.
    const std::string damaged =
        R"({"multi_frame":{"enable":true,"selected_items":[2,5]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":10},})";
    fixture.writeConfig(damaged);
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    fixture.drain();
    const auto copies = damagedCopies();
    // Asserted, not just expected, because copies[0] is used from here on.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fileText(copies[0]), damaged) << "the user's file, byte for byte";
    EXPECT_TRUE(copies[0].filename().string().starts_with("multiscreen_config.json."));
    // The damaged file was moved, not copied: its old name is free, so the next save creates a new
    // file there instead of writing over the user's text.
    EXPECT_FALSE(std::filesystem::exists(fixture.configPath()));
    EXPECT_TRUE(
        fixture.logger->contains("[Tessaly] loadUserConfig: damaged multiscreen_config.json kept as " +
                                 copies[0].filename().string()));
    // A damaged file must not be reported as a missing one.
    EXPECT_FALSE(
        fixture.logger->contains("[Tessaly] loadUserConfig: Not found config file, use default config"));

    controller->kvmController->tempHotkey.set({KVMHotkey::shift, KVMHotkey::left});
    controller->kvmController->isUserConfigChanged = true;
    ASSERT_TRUE(fixture.save(*controller));
    EXPECT_EQ(readUserConfig(fixture.folder.path().string())->kvm.hotkey, 12);
    EXPECT_EQ(damagedCopies(), copies) << "the kept copy stays beside the new file";
    EXPECT_EQ(fileText(copies[0]), damaged);
    keepForReview("damaged-start");

    // Damaged again between load and save (another editor): kept aside too, the save goes on.
    fixture.writeConfig("{\"cut");
    // Time moves on before the second damaged file is met. The two copies need different names, or
    // the count below would stay at 1 and the first text would be lost.
    fixture.clock.advance(std::chrono::seconds(1));
    controller->kvmController->tempHotkey.set({KVMHotkey::option, KVMHotkey::left});
    controller->kvmController->isUserConfigChanged = true;
    ASSERT_TRUE(fixture.save(*controller));
    EXPECT_EQ(damagedCopies().size(), 2u);
    // A path that cannot be read as a file (here a folder) is left alone and not written over.
    std::filesystem::remove(fixture.configPath());
    // The inner folder makes the path a non-empty directory; finding it again after the save shows
    // that nothing cleared the way for a new file.
    std::filesystem::create_directories(fixture.configPath() / "inside");
    controller->kvmController->isUserConfigChanged = true;
    EXPECT_FALSE(fixture.save(*controller));
    EXPECT_TRUE(std::filesystem::is_directory(fixture.configPath() / "inside"));
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] saveUserConfig: Save config failed"));
}

// One bad value costs that value only; a PIP/PBP layout outside the table counts as one.
TEST_F(MultiScreenControllerTest, ABadValueIsRefusedAloneAndTheGoodValuesStay) {
    // pipEnable and pipItem are raw JSON pieces pasted into the file, so a case can hold a string
    // where a Boolean belongs or a number beyond the table. A null refused means that no refusal
    // may be logged.
    struct Case {
        const char* pipEnable;
        const char* pipItem;
        bool enable;
        std::int64_t item;
        const char* refused;
    };
    // The large numbers catch a range check made after narrowing: in 32 bits 4294967295 becomes -1
    // and 4294967296 becomes 0, both inside the table. 9223372036854775807 is the greatest 64-bit
    // value, where adding one overflows. 7 and -2 lie just outside the table, and 6 is its last
    // good entry.
    const std::vector<Case> cases{
        {"\"true\"", "2", false, 2, "[Tessaly] loadUserConfig: refused pip_pbp.enable: not a Boolean"},
        {"true", "9223372036854775807", true, -1,
         "[Tessaly] loadUserConfig: refused pip_pbp.selected_items: not a layout of the table (-1 to 6)"},
        {"true", "4294967296", true, -1, "pip_pbp.selected_items"},
        {"true", "4294967295", true, -1, "pip_pbp.selected_items"},
        {"true", "7", true, -1, "pip_pbp.selected_items"},
        {"true", "-2", true, -1, "pip_pbp.selected_items"},
        {"true", "6", true, 6, nullptr},
    };
    // The monitor's F4 read fails, so the file's layout is what an apply writes.
    auto [device, monitor] = simulatedDevice("NK27QG", kOffersBoth, {{0xF4, {0, 7}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pipItem);
        // Only lines logged after this point belong to the case; without the mark, a refusal from
        // an earlier case would satisfy the search.
        const std::size_t linesBefore = fixture.logger->messages().size();
        fixture.writeConfig(R"({"multi_frame":{"enable":true,"selected_items":[2,5]},"pip_pbp":{"enable":)" +
                            std::string(c.pipEnable) + R"(,"selected_items":)" + c.pipItem +
                            R"(},"kvm":{"nimble_kvm":false,"hotkey":10}})");
        controller->setDevice(device);
        fixture.drain();
        EXPECT_TRUE(controller->multiFrameController->isMultiFrameEnable);
        EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{2, 5}));
        EXPECT_EQ(controller->kvmController->kvmHotkey().rawValue, 10);
        auto& pip = *controller->pippbpController;
        EXPECT_EQ(pip.isPIPPBPEnable, c.enable);
        EXPECT_EQ(pip.selectedItem, c.item);
        const auto lines = fixture.logger->messages();
        const bool refusedLine = std::any_of(
            lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
            [&c](const std::string& line) {
                return line.find(c.refused != nullptr ? c.refused : "refused") != std::string::npos;
            });
        EXPECT_EQ(refusedLine, c.refused != nullptr);
        // A high count, so that a repeated read fails as well; it is set back to 0 at the end of
        // the case, or the leftover failures would reach into the next one.
        monitor->failNextReads(1000);
        pip.loadDeviceSettings(kOffersBoth);
        EXPECT_EQ(pip.selectedItem, c.item) << "a failed F4 read keeps the file's layout";
        pip.tempIsPIPPBPEnable.set(pip.isPIPPBPEnable);
        pip.tempSelectedItem.set(pip.selectedItem);
        for (const auto& write : pip.plannedWrites()) {
            if (write.code == sdk::vcp::kPIPPBPMode) {
                // The monitor's mode is the layout plus one, and 0 means off. Layout 6 is written
                // as 7; the first case keeps layout 2 but is disabled, so 0; a refused layout is
                // -1, so 0 even when enabled.
                EXPECT_EQ(write.value, c.enable && c.item >= 0 ? static_cast<std::uint32_t>(c.item + 1) : 0u);
            }
        }
        monitor->failNextReads(0);
    }
    // The next save writes a good value over the bad one and leaves the others as they were.
    fixture.writeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[2,5]},"pip_pbp":{"enable":"true","selected_items":2},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":26}})");
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    fixture.drain();
    controller->multiFrameController->tempIsMultiFrameEnable.set(false);
    // The same layouts as in the file, given again so that the enable switch is the only thing
    // this section changes.
    controller->multiFrameController->tempSelectedLayoutItems.set({2, 5});
    controller->multiFrameController->isUserConfigChanged = true;
    ASSERT_TRUE(fixture.save(*controller));
    // Compared as text, so key order and spacing count too. The bad "true" has become the false
    // that the load fell back to, while layout 2 and hotkey 26 come through untouched.
    EXPECT_EQ(
        fileText(fixture.configPath()),
        R"({"multi_frame":{"enable":false,"selected_items":[2,5]},"pip_pbp":{"enable":false,"selected_items":2},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":26}})");
}

// Two processes that loaded the same file each change one section: the second save keeps the first's.
TEST_F(MultiScreenControllerTest, TwoProcessesMergeTheirChangesIntoTheFile) {
    fixture.writeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[0,1,12]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":0}})");
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    fixture.drain();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The other process: its own coordinator over the same data folder changes the KVM hotkey. Its
        // pieces end before _exit, which runs no destructor, so its scratch folder goes too.
        const bool saved = [&] {
            testing::TessalyFixture other;
            auto services = other.services();
            // The other fixture has queues and a scratch folder of its own; taking this test's
            // host is what points the second coordinator at the shared data folder. After fork the
            // host is a copy in memory, so the two processes share only the files.
            services.host = fixture.host;
            auto second = MultiScreenController::create(services);
            second->setDevice(testing::deviceWithoutHandle("NK27QG"));
            other.drain();
            second->kvmController->tempHotkey.set({KVMHotkey::command, KVMHotkey::left});
            second->kvmController->isUserConfigChanged = true;
            return other.save(*second);
        }();
        // The exit status carries the result of the save, 0 for success. Leaving this way also
        // keeps the child from running the remaining tests or tearing down its copy of the
        // parent's fixture while the parent still needs the folder.
        _exit(saved ? 0 : 1);
    }
    int status = 0;
    // Waiting here fixes the order: the child's hotkey is in the file before this process saves.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readUserConfig(fixture.folder.path().string())->kvm.hotkey, 9);

    // This process still holds the file as it loaded it, and changes PIP/PBP.
    auto& pip = *controller->pippbpController;
    // In memory this process still has hotkey 0 from its own load. Writing out everything it holds
    // would put 0 back over the child's 9, so the save must take only the changed section from
    // memory and the others from the file.
    pip.tempIsPIPPBPEnable.set(true);
    pip.tempSelectedItem.set(4);
    pip.isUserConfigChanged = true;
    ASSERT_TRUE(fixture.save(*controller));
    const auto merged = readUserConfig(fixture.folder.path().string());
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->kvm.hotkey, 9) << "the other process's hotkey is kept";
    EXPECT_EQ(merged->pip_pbp, (PIPPBP{true, 4}));
    // Neither process touched this section, so it must come through both saves as it was first
    // written.
    EXPECT_EQ(merged->multi_frame, (MultiFrame{true, {0, 1, 12}}));
    keepForReview("two-processes");
}

}  // namespace
}  // namespace lumora::multimonitor
