/*
 * Checks how PluginManager finds, opens and registers plug-ins from two places, the data folder's
 * Plugins and the application bundle's Frameworks. Some tests copy real libraries there; the
 * others put placeholder files on disk and let a fake loader decide what a file name yields, so
 * the folder search is real while the opening is not. A test fills the folders, builds a manager,
 * loads, and then compares the opened paths, the plug-in lists and the log. The last tests cover
 * files that must not be opened and a plug-in that kills the process while it loads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "lumora/app/plugin_manager.h"
#include "lumora/contract/bundle.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/system_log.h"
#include "test_support.h"

namespace fs = std::filesystem;
using lumora::app::PluginManager;
using lumora::app::PluginManagerEnvironment;
using namespace lumora::app::testing;
using lumora::sdk::LoggerLevel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A data folder and an application bundle of their own for every test.
class PluginFolders : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialized in the order of their declaration.
    lumora::platform::TemporaryFolder temp{"appcore-plugins"};
    fs::path plugins = temp.path() / "Data" / "Plugins";
    fs::path frameworks = temp.path() / "LumoraCenter.app" / "Contents" / "Frameworks";
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<StubHost> host = std::make_shared<StubHost>();
    std::shared_ptr<lumora::platform::ManualQueue> queue = std::make_shared<lumora::platform::ManualQueue>();

    void SetUp() override {
        fs::create_directories(plugins);
        fs::create_directories(frameworks);
    }

    // Without a loader the environment carries null, which is how the tests with real libraries
    // run. The logger is taken at the time of the call, so a test that replaces it must do so
    // before. A loader is passed as a bare pointer and has to outlive the manager, so the tests
    // declare it first.
    std::shared_ptr<PluginManager> manager(lumora::platform::DynamicLoader* loader = nullptr) {
        return std::make_shared<PluginManager>(logger, nullptr,
                                               std::make_shared<FixedDataManager>(temp.path() / "Data"),
                                               PluginManagerEnvironment{frameworks, loader, queue});
    }
    // Creates the parent folder too, so copying to framework("X") also makes X.framework.
    static void copyLibrary(const char* built, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(built, to, fs::copy_options::overwrite_existing);
    }
    // Only the library carries the "lib" prefix: "NoEntry" gives NoEntry.framework/libNoEntry.so.
    fs::path framework(const std::string& name) const {
        return frameworks / (name + ".framework") / ("lib" + name + ".so");
    }
    // Covers all loads since the logger was made, so a second load in the same test adds to the
    // first one's lines.
    std::vector<std::string> errors() const { return logger->messages(LoggerLevel::Error); }
    // The information lines besides "Loading plugin: <path>", which every library of Plugins gets.
    std::vector<std::string> informationBesidesLoading() const {
        auto lines = logger->messages(LoggerLevel::Information);
        // Erases from a local copy; the logger keeps its lines.
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Loading plugin: "); });
        return lines;
    }
};

// Real libraries in both folders: what loads, what the search skips, and that the objects the
// libraries built keep working after loading returned (run under valgrind as well).
using LoadedPlugins = PluginFolders;

TEST_F(LoadedPlugins, BothFoldersLoadWithTheSkipRulesAndTheObjectsStayCallable) {
    copyLibrary(TEST_FUNCTION_PLUGIN, plugins / "libTestFunction.so");
    // The bundle is matched by name beside the library, libTestFunction.so with
    // libTestFunction.bundle, and has to exist before loading.
    fs::create_directories(plugins / "libTestFunction.bundle");
    copyLibrary(TEST_FUNCTION_PLUGIN, plugins / "libLumoraCenter-SDK.so");  // the SDK's name: never opened
    copyLibrary(TEST_FINDER_PLUGIN, plugins / "libUpper.SO");               // not ".so": not a plug-in
    copyLibrary(TEST_NO_ENTRY_LIBRARY, plugins / "libNoEntry.so");
    copyLibrary(TEST_FINDER_PLUGIN, framework("TestFinder"));
    // Holds the finder's library under the function plug-in's name. Were it opened, a second
    // finder and a second "TestFinder scanning" line would appear.
    copyLibrary(TEST_FINDER_PLUGIN, framework("TestFunction"));  // named like a loaded plug-in: skipped
    // Holds a working function plug-in, so opening it would raise the number of function plug-ins
    // to two.
    copyLibrary(TEST_FUNCTION_PLUGIN, framework("LumoraCenter-SDK"));
    copyLibrary(TEST_NO_ENTRY_LIBRARY, framework("LumoraPlatform"));  // the application's own libraries:
    copyLibrary(TEST_NO_ENTRY_LIBRARY, framework("Corvane"));         // not opened, so not logged
    // The same library as in the two frameworks above, but under a name that is not exempt: its
    // error line shows that the name alone kept the others closed.
    copyLibrary(TEST_NO_ENTRY_LIBRARY, framework("NoEntry"));
    lumora::app::testing::touchFile(frameworks / "Notes.txt");

    auto pluginManager = manager();
    // Two libraries without an entry point do not make the load fail; they only leave error lines.
    EXPECT_TRUE(pluginManager->loadPlugins(host));

    ASSERT_EQ(pluginManager->functionPlugins().size(), 1u);
    ASSERT_EQ(pluginManager->deviceFinderPlugins().size(), 1u);
    // The order is part of the check: the data folder is worked through before the frameworks.
    EXPECT_THAT(errors(), ElementsAre("Error loading lib: symbol createPlugin not found, path: " +
                                          (plugins / "libNoEntry.so").string(),
                                      "Error loading lib: symbol createPlugin not found, path: " +
                                          framework("NoEntry").string()));
    // The exact match also shows that neither plug-in caused a line about a missing bundle: the
    // function plug-in has one, and for the finder nothing is logged.
    EXPECT_THAT(informationBesidesLoading(), ElementsAre("TestFinder scanning"));
    // The finder reported its monitor while it was built.
    EXPECT_THAT(host->reported, ElementsAre("KVO Test 27"));

    // The builders are gone; the plug-ins' code and data are not.
    const auto& plugin = pluginManager->functionPlugins()[0];
    // The metadata lives in an object the library built and is reached through its virtual
    // functions, so this needs the library still mapped.
    EXPECT_EQ(plugin->pluginMetadata().pluginName, "TestFunction");
    EXPECT_EQ(pluginManager->deviceFinderPlugins()[0]->pluginMetadata().pluginName, "TestFinder");
    auto device = std::make_shared<lumora::sdk::LumoraDevice>("Monitor", "SN", "Display", nullptr);
    // Each round appends a string to a vector inside the plug-in, so its heap memory is grown by
    // its own code well after loading. One round could pass without the vector having to move.
    for (int i = 0; i < 3; ++i) {
        plugin->notifiedDeviceChanged({device}, {});
        const auto features = plugin->getFeatures(device);
        ASSERT_EQ(features.size(), 1u);
        EXPECT_EQ(features[0].featureName, "Test Feature");
        EXPECT_EQ(features[0].hyperlink, "/stub/data");  // built with the host
        ASSERT_TRUE(features[0].bundle);                 // and with its resource bundle
        EXPECT_EQ(features[0].bundle->root(), plugins / "libTestFunction.bundle");
    }
    // The finder adds no row: the table has just the function plug-in's one feature.
    const auto table = pluginManager->buildFeatureTable(device);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].plugin.pluginName, "TestFunction");
}

TEST_F(LoadedPlugins, AMissingBundleIsOnlyLogged) {
    copyLibrary(TEST_FUNCTION_PLUGIN, plugins / "libTestFunction.so");
    auto pluginManager = manager();
    EXPECT_TRUE(pluginManager->loadPlugins(host));
    ASSERT_EQ(pluginManager->functionPlugins().size(), 1u);
    // The plug-in is registered all the same and simply holds a null bundle, so its users have to
    // expect one.
    EXPECT_FALSE(pluginManager->functionPlugins()[0]->bundle());
    EXPECT_THAT(informationBesidesLoading(),
                ElementsAre("dylib name: libTestFunction does not have bundle file " +
                            (plugins / "libTestFunction.bundle").string()));
    EXPECT_THAT(errors(), IsEmpty());
}

// Whatever is wrong with the data folder's Plugins, the application's own plug-ins (the device finder)
// still load; the reason is logged and printed.
TEST_F(PluginFolders, AnUnlistablePluginsFolderStillLoadsTheFrameworks) {
    const auto data = temp.path() / "Data";
    // Every entry ruins the Plugins path in another way; the loop below runs the same checks on
    // each and then rebuilds the folders.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"missing", [&] { fs::remove_all(plugins); }},
        {"a plain file",
         [&] {
             fs::remove_all(plugins);
             lumora::app::testing::touchFile(plugins);
         }},
        {"the data folder a plain file",
         [&] {
             // Removing the data folder takes Plugins with it, and the plain file put in its place
             // means that no path below it can exist.
             fs::remove_all(data);
             lumora::app::testing::touchFile(data);
         }},
    };
    for (const auto& [what, breakFolder] : cases) {
        breakFolder();
        // A fresh logger per case lets errors() be compared with exactly one line. It must be
        // replaced before manager() hands it on.
        logger = std::make_shared<RecordingLogger>();
        FakeLoader loader;
        // The fake loader goes by file name, so this entry answers for libFinder.so wherever it
        // lies.
        loader.libraries["libFinder.so"].deviceFinder = std::make_shared<FakeDeviceFinder>("Finder");
        lumora::app::testing::touchFile(framework("Finder"));

        auto pluginManager = manager(&loader);
        ::testing::internal::CaptureStderr();
        // False says that a folder could not be listed, not that nothing was loaded: the finder is
        // there in spite of it.
        EXPECT_FALSE(pluginManager->loadPlugins(host)) << what;
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(pluginManager->deviceFinderPlugins().size(), 1u) << what;
        ASSERT_EQ(errors().size(), 1u) << what;
        EXPECT_THAT(errors()[0], HasSubstr("Can't loaded plugins: " + plugins.string())) << what;
        EXPECT_THAT(printed, HasSubstr(plugins.string())) << what;
        // Removed first because the last case leaves a plain file here, on which creating the
        // folders would fail.
        fs::remove_all(data);
        fs::create_directories(plugins);
    }
}

TEST_F(PluginFolders, AMissingFrameworksFolderKeepsWhatTheDataFolderGave) {
    // The mirror case: the second folder is the unreadable one, so the result is false although
    // libA.so was loaded before it and stays.
    fs::remove_all(frameworks);
    FakeLoader loader;
    loader.libraries["libA.so"].functionPlugin = std::make_shared<FakeFunctionPlugin>("A", 1);
    lumora::app::testing::touchFile(plugins / "libA.so");

    auto pluginManager = manager(&loader);
    EXPECT_FALSE(pluginManager->loadPlugins(host));
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Can't loaded plugins: " + frameworks.string())));
    EXPECT_EQ(pluginManager->functionPlugins().size(), 1u);
}

TEST_F(PluginFolders, AnEmptyPluginsFolderStillLoadsTheFrameworks) {
    FakeLoader loader;
    // Kept as a reference so that the test can read afterwards what the fake library noted: the
    // order of its builders, its bundle and its host.
    auto& both = loader.libraries["libBoth.so"];
    both.deviceFinder = std::make_shared<FakeDeviceFinder>("Both");
    both.functionPlugin = std::make_shared<FakeFunctionPlugin>("Both", 1);
    lumora::app::testing::touchFile(framework("Both"));

    auto pluginManager = manager(&loader);
    EXPECT_TRUE(pluginManager->loadPlugins(host));
    // Opened through the library inside the framework folder, by absolute path.
    EXPECT_THAT(loader.opened, ElementsAre(framework("Both")));
    // One library that builds both kinds lands in both lists, the finder built first, without bundle.
    EXPECT_EQ(pluginManager->deviceFinderPlugins().size(), 1u);
    EXPECT_EQ(pluginManager->functionPlugins().size(), 1u);
    EXPECT_THAT(both.calls, ElementsAre("finder", "function"));
    EXPECT_FALSE(both.bundle);
    EXPECT_EQ(both.host.lock(), host);
    EXPECT_THAT(logger->lines(), IsEmpty());

    // A second load starts from empty lists.
    EXPECT_TRUE(pluginManager->loadPlugins(host));
    EXPECT_EQ(pluginManager->functionPlugins().size(), 1u);
}

TEST_F(PluginFolders, FailingLibrariesAreLoggedAndSkippedAndLoadingGoesOn) {
    FakeLoader loader;
    // The last argument is the SDK version the plug-in needs: 2 against the 1 this SDK has, which
    // is what the error line names.
    loader.libraries["libNewer.so"].functionPlugin = std::make_shared<FakeFunctionPlugin>("Newer", 1, 2);
    loader.libraries["libThrows.so"].builderThrows = true;
    loader.libraries["libGood.so"].functionPlugin = std::make_shared<FakeFunctionPlugin>("Good", 1);
    for (const char* name : {"libGood.so", "libMissing.so", "libNewer.so", "libThrows.so", "libUnknown.so"}) {
        lumora::app::testing::touchFile(plugins / name);
    }
    auto pluginManager = manager(&loader);

    loader.openError = "cannot open shared object file";
    // Still true, because a library that fails is no failure of the load; the tests above get
    // false when a folder itself cannot be listed.
    EXPECT_TRUE(pluginManager->loadPlugins(host));
    ASSERT_EQ(pluginManager->functionPlugins().size(), 1u);
    EXPECT_EQ(pluginManager->functionPlugins()[0]->pluginMetadata().pluginName, "Good");
    const std::string path = plugins.string() + "/";
    EXPECT_THAT(
        errors(),
        ElementsAre("Error opening lib: cannot open shared object file, path: " + path + "libMissing.so",
                    "Error loading lib: plugin Newer needs SDK version 2, this SDK is version 1, path: " +
                        path + "libNewer.so",
                    "Error loading lib: finder failed, path: " + path + "libThrows.so",
                    "Error opening lib: cannot open shared object file, path: " + path + "libUnknown.so"));

    // A loader failure without any text.
    loader.openError.reset();
    EXPECT_TRUE(pluginManager->loadPlugins(host));
    // Only the last line is compared, since the log still holds the four errors of the first load.
    // The second load ends with libUnknown.so, the last name in order.
    EXPECT_THAT(errors().back(), "Error opening lib: unknown error, path: " + path + "libUnknown.so");
}

// From a.so.x.so only the final ".so" goes, which gives a.so.x.bundle. Cutting at the first dot
// would look for a.bundle and find nothing. The name also shows that a plug-in needs no "lib"
// prefix.
TEST_F(PluginFolders, TheBundleNameReplacesOnlyTheLastExtension) {
    FakeLoader loader;
    auto& library = loader.libraries["a.so.x.so"];
    library.functionPlugin = std::make_shared<FakeFunctionPlugin>("A", 1);
    lumora::app::testing::touchFile(plugins / "a.so.x.so");
    fs::create_directories(plugins / "a.so.x.bundle");

    EXPECT_TRUE(manager(&loader)->loadPlugins(host));
    ASSERT_TRUE(library.bundle);
    EXPECT_EQ(library.bundle->root(), plugins / "a.so.x.bundle");
}

// What counts is the name in the plug-in's metadata, not its file name: the finder lies in
// libFinder.so but calls itself DisplayFinder, and so the framework DisplayFinder is skipped.
TEST_F(PluginFolders, AFrameworkNamedLikeAPluginFromTheDataFolderIsSkipped) {
    FakeLoader loader;
    loader.libraries["libPellora.so"].functionPlugin = std::make_shared<FakeFunctionPlugin>("Pellora", 10);
    loader.libraries["libFinder.so"].deviceFinder = std::make_shared<FakeDeviceFinder>("DisplayFinder");
    lumora::app::testing::touchFile(plugins / "libPellora.so");
    lumora::app::testing::touchFile(plugins / "libFinder.so");
    for (const char* name : {"DisplayFinder", "Pellora", "LumoraCenter-SDK"}) {
        lumora::app::testing::touchFile(framework(name));
    }

    auto pluginManager = manager(&loader);
    EXPECT_TRUE(pluginManager->loadPlugins(host));
    // libPellora.so was created first but is opened second: the libraries are taken in order of
    // their names, whatever order they were made in.
    EXPECT_THAT(loader.opened, ElementsAre(plugins / "libFinder.so", plugins / "libPellora.so"));
}

TEST_F(PluginFolders, RelativeFoldersAreOpenedByAbsolutePath) {
    FakeLoader loader;
    loader.libraries["libA.so"].functionPlugin = std::make_shared<FakeFunctionPlugin>("A", 1);
    lumora::app::testing::touchFile(plugins / "libA.so");
    // The working folder belongs to the whole process. It is put back before the first ASSERT,
    // which could leave the test early and strand later tests in a folder that is about to be
    // removed.
    const fs::path previous = fs::current_path();
    fs::current_path(temp.path());
    // Built by hand because manager() always passes an absolute data folder; here "Data" is
    // resolved against the temporary folder set just above.
    auto pluginManager =
        std::make_shared<PluginManager>(logger, nullptr, std::make_shared<FixedDataManager>("Data"),
                                        PluginManagerEnvironment{frameworks, &loader, queue});
    EXPECT_TRUE(pluginManager->loadPlugins(host));
    fs::current_path(previous);
    ASSERT_EQ(loader.opened.size(), 1u);
    EXPECT_TRUE(loader.opened[0].is_absolute());
    EXPECT_EQ(loader.opened[0].filename(), "libA.so");
}

}  // namespace

// The two steps load what one load does: the data folder and the bundle's finder first, the other
// frameworks second, and only then count as loaded. A finder installed in the data folder still
// stands in for the bundle's copy. The second step's plug-ins hear of the monitors listed before them.
TEST_F(PluginFolders, TheTwoStepLoadTakesTheFindersFirst) {
    // Taken from the manager's own list, so the test follows when that list changes.
    const std::string finder(PluginManager::kDeviceFinderFrameworkNames.front());
    struct Case {
        const char* what;
        bool finderInDataFolder;
    } cases[] = {{"the bundle's finder", false}, {"a finder installed in the data folder", true}};
    for (const Case& c : cases) {
        // Emptied for each case, so that the finder lies in Plugins only when the case puts it
        // there.
        fs::remove_all(plugins);
        fs::create_directories(plugins);
        FakeLoader loader;
        // Held here as well as in the loader, so that the events they recorded can be read after
        // both steps.
        const auto data = std::make_shared<FakeFunctionPlugin>("Data", 1);
        const auto presets = std::make_shared<FakeFunctionPlugin>("APresets", 2);
        loader.libraries["libData.so"].functionPlugin = data;
        loader.libraries["lib" + finder + ".so"].deviceFinder = std::make_shared<FakeDeviceFinder>(finder);
        loader.libraries["libAPresets.so"].functionPlugin = presets;
        loader.libraries["libZTools.so"].functionPlugin = std::make_shared<FakeFunctionPlugin>("ZTools", 3);
        lumora::app::testing::touchFile(plugins / "libData.so");
        if (c.finderInDataFolder) {
            lumora::app::testing::touchFile(plugins / ("lib" + finder + ".so"));
        }
        // The two other frameworks lie beside the finder from the start, so the first step has the
        // chance to open them and must not.
        for (const std::string& name : {std::string("APresets"), finder, std::string("ZTools")}) {
            lumora::app::testing::touchFile(framework(name));
        }
        // The one path that differs between the cases. As the lists below are exact, the bundle's
        // copy must stay closed when the data folder has a finder.
        const fs::path finderFile =
            c.finderInDataFolder ? plugins / ("lib" + finder + ".so") : framework(finder);

        auto pluginManager = manager(&loader);
        std::vector<bool> announced;
        const auto connection =
            pluginManager->pluginsLoaded.observe([&](bool loaded) { announced.push_back(loaded); });
        EXPECT_TRUE(pluginManager->loadDeviceFinders(host)) << c.what;
        EXPECT_THAT(loader.opened, ElementsAre(plugins / "libData.so", finderFile)) << c.what;
        EXPECT_EQ(pluginManager->deviceFinderPlugins().size(), 1u) << c.what;
        // The finder is already in use here, but whoever waits for pluginsLoaded must go on
        // waiting until the second step is done.
        EXPECT_FALSE(pluginManager->pluginsLoaded.get()) << c.what;

        const std::vector<lumora::sdk::LumoraDevicePtr> listed = {
            std::make_shared<lumora::sdk::LumoraDevice>("NK27QG", "A1", "NK27QG display", nullptr)};
        EXPECT_TRUE(pluginManager->loadOtherPlugins(host, listed)) << c.what;
        // The loader's list covers both steps: the first two paths appear once, so the second step
        // reopened nothing.
        EXPECT_THAT(loader.opened, ElementsAre(plugins / "libData.so", finderFile, framework("APresets"),
                                               framework("ZTools")))
            << c.what;
        std::vector<std::string> names;
        for (const auto& plugin : pluginManager->functionPlugins())
            names.push_back(plugin->pluginMetadata().pluginName);
        EXPECT_THAT(names, ElementsAre("Data", "APresets", "ZTools")) << c.what;
        // Exactly one value over both steps: the first step announced nothing, not even a false.
        EXPECT_THAT(announced, ElementsAre(true)) << c.what;
        // One device added and none removed, which is the single record passed in as listed.
        EXPECT_THAT(presets->events, ElementsAre("device 1+0")) << c.what;
        EXPECT_THAT(data->events, IsEmpty()) << "the first step's plug-ins heard the reports themselves";
        EXPECT_THAT(errors(), IsEmpty()) << c.what;
    }
}

namespace {

// Opens nothing; notes what the log held when each library was opened, where its constructors run.
class LogWatchingLoader final : public lumora::platform::DynamicLoader {
public:
    // Keeps a reference, so the logger has to live as long as the loader.
    explicit LogWatchingLoader(const RecordingLogger& logger) : logger_(logger) {}
    std::vector<std::vector<std::string>> loggedAtOpen;

    lumora::platform::LoadedLibrary open(const fs::path&) override {
        // Stores the whole log as it stands at this moment; a line written after the open would be
        // missing here, and that is what the test looks for.
        loggedAtOpen.push_back(logger_.messages());
        return {nullptr, std::string("crashed in its constructor")};
    }
    void* symbol(void*, const std::string&) override { return nullptr; }

private:
    const RecordingLogger& logger_;
};

}  // namespace

// A pipe named like a plug-in held the loader, and the start with it, for good: every entry of the data
// folder's Plugins that is not a regular file (a pipe, a folder, a link) is logged and skipped. The log
// names each library before the loader runs its constructors, so one that crashes the start is found.
TEST_F(PluginFolders, OnlyRegularFilesAreLoadedAndEachIsNamedBeforeItsConstructorsRun) {
    // Opening a pipe to read blocks until someone opens it to write, so the kind of file has to be
    // checked before the loader touches it.
    ASSERT_EQ(::mkfifo((plugins / "libPipe.so").c_str(), 0600), 0);
    fs::create_directory(plugins / "libFolder.so");
    // The link's target is a regular file outside Plugins. A check that followed links would
    // accept it, so the link itself has to be looked at.
    lumora::app::testing::touchFile(temp.path() / "elsewhere.so");
    fs::create_symlink(temp.path() / "elsewhere.so", plugins / "libLink.so");
    lumora::app::testing::touchFile(plugins / "libCrash.so");

    LogWatchingLoader loader(*logger);
    auto pluginManager = manager(&loader);
    EXPECT_TRUE(pluginManager->loadPlugins(host));
    const auto crash = (plugins / "libCrash.so").string();
    ASSERT_EQ(loader.loggedAtOpen.size(), 1u) << "only the regular file was opened";
    EXPECT_THAT(loader.loggedAtOpen[0], ::testing::Contains("Loading plugin: " + crash));
    // The order is fixed: libCrash.so comes first by name, and the three refused entries follow in
    // the same order, between them covering a folder, a link and a pipe.
    std::vector<std::string> refused{"Error opening lib: crashed in its constructor, path: " + crash};
    for (const char* name : {"libFolder.so", "libLink.so", "libPipe.so"}) {
        refused.push_back("Error opening lib: not a regular file, path: " + (plugins / name).string());
    }
    EXPECT_EQ(errors(), refused);
}

namespace {

// Opens nothing: ends the process where a plug-in's constructor would crash it, or notes what it opened.
class CrashingLoader final : public lumora::platform::DynamicLoader {
public:
    explicit CrashingLoader(std::string crashes) : crashes_(std::move(crashes)) {}
    std::vector<std::string> opened;

    lumora::platform::LoadedLibrary open(const fs::path& path) override {
        // Ends the process by a signal rather than an exit code, which is what the test asks of
        // the child's status.
        if (path.filename() == crashes_) std::abort();
        opened.push_back(path.filename().string());
        return {nullptr, std::string("no library")};
    }
    void* symbol(void*, const std::string&) override { return nullptr; }

private:
    std::string crashes_;
};

}  // namespace

// A plug-in that aborts in its constructor ended every start: the start after such a crash skips it and
// says so, until its file changes; the plug-in being loaded is named in the system log first.
TEST_F(PluginFolders, AStartAfterACrashDuringLoadingSkipsThatPlugin) {
    // One name sorts before the crashing library and one after it, so libZ.so shows that loading
    // goes on past the skipped one.
    for (const char* name : {"libA.so", "libCrash.so", "libZ.so"}) {
        lumora::app::testing::touchFile(plugins / name);
    }
    // The crash happens in a child so that the test survives it. The child's memory is lost with
    // it, so a later manager can know of the crash only from what was kept outside that process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashingLoader loader("libCrash.so");
        ::freopen("/dev/null", "w", stderr);
        manager(&loader)->loadPlugins(host);
        // Were it reached, leaving this way would run no destructors, so the parent's temporary
        // folder would stay, and the normal exit would fail the signal check below.
        std::_Exit(0);  // never reached: the loader ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the start crashed while loading";

    // Two starts, because the skip has to last: a start that went well without the plug-in must
    // not cause it to be tried again.
    for (int start = 0; start < 2; ++start) {
        // This loader would still abort on libCrash.so, now in the test's own process, so the skip
        // has to happen before the library is opened.
        CrashingLoader loader("libCrash.so");
        lumora::platform::MemorySystemLog systemLog;
        // Built by hand because manager() passes no system log.
        auto pluginManager = std::make_shared<PluginManager>(
            logger, nullptr, std::make_shared<FixedDataManager>(temp.path() / "Data"),
            PluginManagerEnvironment{frameworks, &loader, queue, &systemLog});
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(pluginManager->loadPlugins(host));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loader.opened, (std::vector<std::string>{"libA.so", "libZ.so"})) << "start " << start;
        EXPECT_THAT(said, HasSubstr("libCrash.so crashed a start while it was being loaded; it is skipped"))
            << said;
        EXPECT_TRUE(systemLog.contains("Loading plugin: " + (plugins / "libA.so").string()));
    }

    // A new file of the same name is tried again.
    std::ofstream(plugins / "libCrash.so") << "rebuilt";
    // No file is called "none", so nothing aborts this time. The loader still returns no library:
    // opened lists the attempts, not loaded plug-ins, and libCrash.so is back among them.
    CrashingLoader loader("none");
    manager(&loader)->loadPlugins(host);
    EXPECT_EQ(loader.opened, (std::vector<std::string>{"libA.so", "libCrash.so", "libZ.so"}));
}
