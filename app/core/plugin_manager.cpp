/*
 * Loads plug-ins from the data folder and from the application's frameworks folder, keeps the
 * device finders and function plug-ins they build, and keeps the table of features those offer.
 * Loading runs in one go, or in two steps with loadDeviceFinders() first and loadOtherPlugins()
 * after it; pluginsLoaded turns true only at the end of either way. Each library passes through
 * load(), which leaves a record on disk while foreign code runs, and build(), which makes the
 * objects. Changes to the feature table are posted to the main queue.
 */
#include "lumora/app/plugin_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "lumora/contract/bundle.h"
#include "lumora/contract/file_logger.h"
#include "lumora/contract/plugin_builder.h"
#include "lumora/contract/sdk_version.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/dynamic_loader.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"

namespace lumora::app {
namespace fs = std::filesystem;
namespace {

// The entries of a folder with the given extension, by name. The order in which the system lists
// a folder means nothing, so the manager settles on one that every start repeats.
std::optional<std::vector<fs::path>> listFolder(const fs::path& folder, const std::string& extension,
                                                std::error_code& error) {
    fs::directory_iterator entries(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<fs::path> kept;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        if (entries->path().extension() == extension) {  // exact: ".SO" is no plug-in
            kept.push_back(entries->path());
        }
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // the check inside it is reached. This check tells a listing that broke off from a complete
    // one.
    if (error) {
        return std::nullopt;
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Purely textual apart from the current folder: "/a/./b/../c.so" becomes "/a/c.so", and links are
// not resolved. If the current folder cannot be read, the path stays as given, only normalised.
fs::path absolutePath(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

// The record of the plug-in being loaded, in the data folder: left behind only by a start that ended
// while the plug-in's constructors ran. What earlier such starts left is kept in the second file.
constexpr const char* kLoadingRecordName = "PluginBeingLoaded";
constexpr const char* kCrashRecordsName = "PluginsThatCrashedLoading";

// "<size>:<modified> <path>": the same plug-in file as long as it is not replaced or changed.
std::optional<std::string> loadingRecord(const fs::path& path) {
    // A file of 4096 bytes modified at 1200 s and 5 ns gives "4096:1200.5 /p/libA.so". The
    // nanoseconds are not padded, which is enough because records are compared for equality and
    // not parsed. Without a stat there is no record, and load() goes on without one.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + " " + path.string();
}

// Splits the file into its lines, leaving out empty ones; the last line needs no newline. For
// "a\n\nb" the ends found are 1, 2 and, through min(), the size 4, which yields "a" and "b". A
// file that cannot be read gives an empty list, the same as no records.
std::vector<std::string> recordLines(const fs::path& file) {
    std::error_code error;
    std::vector<std::string> lines;
    if (const auto bytes = platform::readOwnFile(file, error, 64 * 1024)) {
        std::size_t start = 0;
        while (start < bytes->size()) {
            const std::size_t end = std::min(bytes->find('\n', start), bytes->size());
            if (end > start) lines.push_back(bytes->substr(start, end - start));
            start = end + 1;
        }
    }
    return lines;
}

// Rethrowing is the way to reach the type behind an exception_ptr. Plug-ins may throw something
// not derived from std::exception, hence the second handler.
std::string describeException(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

PluginManager::PluginManager(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                             std::shared_ptr<IAppDataManager> appDataManager,
                             PluginManagerEnvironment environment)
    : logger_(std::move(logger)),
      eventCollector_(std::move(eventCollector)),
      appDataManager_(std::move(appDataManager)),
      frameworksFolder_(environment.frameworksFolder.empty() ? defaultFrameworksFolder()
                                                             : std::move(environment.frameworksFolder)),
      loader_(environment.loader ? *environment.loader : platform::systemDynamicLoader()),
      mainQueue_(std::move(environment.mainQueue)),
      systemLog_(environment.systemLog ? *environment.systemLog : sdk::sdkSystemLog()) {}

fs::path PluginManager::defaultFrameworksFolder() {
    std::error_code error;
    // Three parents up from the program: /opt/L/Contents/MacOS/app leads to /opt/L, and so to
    // /opt/L/Contents/Frameworks.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // <bundle>/Contents/MacOS/<program>
    const fs::path bundle = executable.parent_path().parent_path().parent_path();
    return bundle / "Contents" / "Frameworks";
}

// Both results are taken before they are combined, so a data folder that cannot be listed does not
// keep the frameworks from loading.
bool PluginManager::loadPlugins(const sdk::MainAppServicePtr& host) {
    const bool dataFolderListed = startLoading(host);
    const bool frameworksListed = loadFrameworks(host, Frameworks::all);
    finishLoading();
    return dataFolderListed && frameworksListed;
}

// The first of two steps: pluginsLoaded stays false and waiting tasks stay parked until
// loadOtherPlugins() finishes the loading.
bool PluginManager::loadDeviceFinders(const sdk::MainAppServicePtr& host) {
    const bool dataFolderListed = startLoading(host);
    // The call stands on the left of && on purpose: the other way round, a failed data folder
    // would skip the device finders.
    return loadFrameworks(host, Frameworks::deviceFinders) && dataFolderListed;
}

// The crash records come first because load() checks each file against them. The lists are emptied
// before the data folder is read, since isLoadedName() later consults them to decide which
// frameworks are overridden.
bool PluginManager::startLoading(const sdk::MainAppServicePtr& host) {
    takeRecordOfACrash();
    pluginsLoaded.set(false);
    deviceFinderPlugins_.clear();
    functionPlugins_.clear();
    return loadDataFolder(host);
}

bool PluginManager::loadOtherPlugins(const sdk::MainAppServicePtr& host,
                                     const std::vector<sdk::LumoraDevicePtr>& listed) {
    // Marks where this call's plug-ins begin. With three function plug-ins there before and two
    // added, indices 3 and 4 are told of the listed devices and 0 to 2 are not.
    const std::size_t loadedBefore = functionPlugins_.size();
    const bool frameworksListed = loadFrameworks(host, Frameworks::others);
    if (!listed.empty()) {
        for (std::size_t i = loadedBefore; i < functionPlugins_.size(); ++i) {
            functionPlugins_[i]->notifiedDeviceChanged(listed, {});
        }
    }
    // Comes after the notifications, so tasks waiting for the plug-ins are posted once the new
    // ones have been told of the devices.
    finishLoading();
    return frameworksListed;
}

// Moves what an interrupted start left behind into the lasting list, then fills crashed_ for this
// start. It has to run before the first load(), which writes its own record over the same file.
void PluginManager::takeRecordOfACrash() {
    const fs::path folder = appDataManager_->appBaseUrl();
    crashed_ = recordLines(folder / kCrashRecordsName);
    const auto left = recordLines(folder / kLoadingRecordName);
    if (left.empty()) {
        return;
    }
    for (const auto& record : left) {
        // A record already on the list is not added again, so a repeated record does not make the
        // file grow.
        if (!crashedBefore(record)) crashed_.push_back(record);
    }
    std::string text;
    for (const auto& record : crashed_) text += record + "\n";
    // The loading record is removed only once the new list is on disk; in the other order, a start
    // that ended in between would lose it. If the write fails, crashed_ still holds the record for
    // this start.
    if (platform::writeFileAtomically(folder / kCrashRecordsName, text)) {
        std::error_code error;
        fs::remove(folder / kLoadingRecordName, error);
    }
}

// Compares the whole line, so a plug-in replaced by a file of another size or time no longer
// matches and is tried again.
bool PluginManager::crashedBefore(const std::string& record) const {
    return std::ranges::find(crashed_, record) != crashed_.end();
}

// The flag is set before the waiting tasks are taken: a task handed in from an observer of the
// flag then goes straight to the queue. The exchange empties the list, so a later load does not
// post the same tasks twice.
void PluginManager::finishLoading() {
    pluginsLoaded.set(true);
    for (auto& task : std::exchange(afterLoading_, {})) {
        platform::queueOrMain(mainQueue_)->post(std::move(task));
    }
}

// The task goes through the queue in both cases, so a caller need not care whether loading has
// ended already. It waits here if loading is still under way or has not begun.
void PluginManager::whenPluginsLoaded(std::function<void()> task) {
    if (pluginsLoaded.get()) {
        platform::queueOrMain(mainQueue_)->post(std::move(task));
    } else {
        afterLoading_.push_back(std::move(task));
    }
}

bool PluginManager::loadDataFolder(const sdk::MainAppServicePtr& host) {
    std::error_code error;
    // Made absolute here so that the paths listed, logged and handed to the loader are independent
    // of later changes of the current folder.
    const fs::path pluginsFolder = absolutePath(appDataManager_->pluginsUrl());
    const auto libraries = listFolder(pluginsFolder, ".so", error);
    if (!libraries) {
        // The application's own plug-ins (the device finder among them) do not depend on the data
        // folder: they are still loaded. The log may be unusable too, so the reason goes to stderr.
        const std::string reason = pluginsFolder.string() + ": " + error.message();
        logger_->logError("Can't loaded plugins: " + reason);
        std::fprintf(stderr,
                     "Lumora Center: the data folder's plug-ins cannot be listed (%s); going on with "
                     "the application's own\n",
                     reason.c_str());
        return false;
    }
    for (const fs::path& library : *libraries) {
        if (library.filename() == kSDKLibraryFileName) {
            continue;
        }
        // The loader would wait on a pipe named like a plug-in for good, holding the start with it; a
        // link where a file belongs is left alone, as for every file in the data folder.
        if (struct stat info{}; ::lstat(library.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            logger_->logError("Error opening lib: not a regular file, path: " + library.string());
            continue;
        }
        // Its constructors run inside the loader: should one crash every start, the log names the file
        // to remove. (The application's own plug-ins are not named: the first line loads the cipher.)
        logger_->logInformation("Loading plugin: " + library.string());
        // A plug-in that fails comes back as an empty pair, which keep() ignores; one bad file
        // neither stops the loop nor changes the result, which speaks of the listing alone.
        keep(loadPluginWithBundle(library, host));
    }
    return true;
}

// Goes through the frameworks in name order and loads the kind asked for. The two-step start calls
// this twice, with deviceFinders and then others; together the two calls cover what all covers in
// one.
bool PluginManager::loadFrameworks(const sdk::MainAppServicePtr& host, Frameworks which) {
    std::error_code error;
    const auto frameworks = listFolder(absolutePath(frameworksFolder_), ".framework", error);
    if (!frameworks) {
        logger_->logError("Can't loaded plugins: " + frameworksFolder_.string() + ": " + error.message());
        return false;
    }
    for (const fs::path& framework : *frameworks) {
        // Foo.framework gives the name "Foo", and the library loaded from it is
        // Foo.framework/libFoo.so.
        const std::string name = framework.stem().string();
        const bool finder =
            std::ranges::find(kDeviceFinderFrameworkNames, name) != kDeviceFinderFrameworkNames.end();
        if ((which == Frameworks::deviceFinders && !finder) || (which == Frameworks::others && finder)) {
            continue;
        }
        // A plug-in installed in the data folder overrides the copy inside the application.
        if (std::ranges::find(kLibraryFrameworkNames, name) != kLibraryFrameworkNames.end() ||
            isLoadedName(name)) {
            continue;
        }
        keep(loadPluginWithoutBundle(framework / ("lib" + name + ".so"), host));
    }
    return true;
}

LoadedPlugins PluginManager::loadPluginWithBundle(const fs::path& path, const sdk::MainAppServicePtr& host) {
    return load(path, host, true);
}

LoadedPlugins PluginManager::loadPluginWithoutBundle(const fs::path& path,
                                                     const sdk::MainAppServicePtr& host) {
    return load(path, host, false);
}

// Guards build() with the crash record: check it, write it, build, remove it. Both kinds of
// plug-in pass here, so one from the application's own frameworks can be skipped as well.
LoadedPlugins PluginManager::load(const fs::path& givenPath, const sdk::MainAppServicePtr& host,
                                  bool withBundle) {
    // By absolute path: a bare file name would make the loader search the library path instead.
    const fs::path path = absolutePath(givenPath);
    const std::string pathText = path.string();

    // Its constructors run inside the loader and the builder: should one crash the start, the plug-in
    // is named where the user can read it, and its record tells the next start to skip it.
    const auto record = loadingRecord(path);
    // Must come before the library is opened, since opening it already runs its constructors.
    // Without a record there is nothing to compare, and the plug-in is loaded.
    if (record && crashedBefore(*record)) {
        const std::string skipped = "Plug-in " + pathText +
                                    " crashed a start while it was being loaded; it is skipped until the "
                                    "file changes";
        logger_->logError(skipped);
        systemLog_.write(platform::SystemLogType::Error, "PluginManager", skipped);
        std::fprintf(stderr, "Lumora Center: %s\n", skipped.c_str());
        return {};
    }
    std::fprintf(stderr, "Lumora Center: loading plug-in %s\n", pathText.c_str());
    systemLog_.write(platform::SystemLogType::Info, "PluginManager", "Loading plugin: " + pathText);
    const fs::path loadingFile = appDataManager_->appBaseUrl() / kLoadingRecordName;
    // Written before build() so that it is on disk if the process ends inside the plug-in. A
    // failed write does not stop the loading; it only means that the next start will not know.
    const bool recorded = record && platform::writeFileAtomically(loadingFile, *record + "\n");
    // The destructor removes the record on an ordinary return and also when an exception leaves
    // build(). It does not run when the process dies, and the record left behind is what
    // takeRecordOfACrash() looks for. If nothing was written, nothing is removed.
    const struct Forget {
        fs::path file;
        bool recorded;
        ~Forget() {
            std::error_code error;
            if (recorded) fs::remove(file, error);
        }
    } forget{loadingFile, recorded};
    return build(path, host, withBundle);
}

// Opens the library, finds its entry function, has the builder make up to two plug-ins, and checks
// their SDK version. Each failure is logged and gives an empty pair, so a file is taken whole or
// not at all.
LoadedPlugins PluginManager::build(const fs::path& path, const sdk::MainAppServicePtr& host,
                                   bool withBundle) {
    const std::string pathText = path.string();
    // The library stays loaded for the life of the process whatever happens below: objects it made
    // may still run after they were let go.
    const platform::LoadedLibrary library = loader_.open(path);
    if (!library.handle) {
        logger_->logError("Error opening lib: " + library.error.value_or("unknown error") +
                          ", path: " + pathText);
        return {};
    }
    void* entry = loader_.symbol(library.handle, sdk::kCreatePluginSymbol);
    if (!entry) {
        logger_->logError("Error loading lib: symbol createPlugin not found, path: " + pathText);
        return {};
    }

    LoadedPlugins built;
    try {
        const auto createPlugin = reinterpret_cast<sdk::CreatePluginFunction>(entry);
        // The builder comes from the plug-in but is owned here and destroyed at the end of the try
        // block, so the plug-ins it made have to live without it.
        const std::unique_ptr<sdk::PluginBuilder> builder(createPlugin());
        if (!builder) {
            logger_->logError("Error loading lib: createPlugin returned no builder, path: " + pathText);
            return {};
        }
        // Built before the function plug-in; if a later step throws, this one is let go together
        // with the pair.
        built.deviceFinder = builder->buildDeviceFinderPlugin(logger_, eventCollector_, host);

        sdk::BundlePtr bundle;
        if (withBundle) {
            // libFoo.so -> libFoo.bundle beside it; only the final extension is replaced.
            const std::string name = path.stem().string();
            const fs::path bundlePath = path.parent_path() / (name + ".bundle");
            // A missing bundle is no failure: the plug-in is built with a null bundle and has to
            // cope with that.
            bundle = sdk::Bundle::open(bundlePath);
            if (!bundle) {
                logger_->logInformation("dylib name: " + name + " does not have bundle file " +
                                        bundlePath.string());
            }
        }
        built.functionPlugin =
            builder->buildFunctionPlugin(logger_, eventCollector_, host, std::move(bundle));
    } catch (...) {
        logger_->logError("Error loading lib: " + describeException(std::current_exception()) +
                          ", path: " + pathText);
        // Returning an empty pair, not the half-filled one, keeps out a device finder whose
        // sibling failed to build.
        return {};
    }

    // A plug-in written against a newer contract may call what this SDK lacks: skip the whole file.
    for (const sdk::PluginMetadata* metadata :
         {built.deviceFinder ? &built.deviceFinder->pluginMetadata() : nullptr,
          built.functionPlugin ? &built.functionPlugin->pluginMetadata() : nullptr}) {
        // The needed version is known only from the built objects, so the check comes after their
        // construction. With an SDK at version 5, a plug-in that needs 5 or less passes and one
        // that needs 6 is refused, along with the other plug-in of the same file.
        if (metadata && metadata->dependencySDKVersion > sdk::kSDKVersion) {
            logger_->logError("Error loading lib: plugin " + metadata->pluginName + " needs SDK version " +
                              std::to_string(metadata->dependencySDKVersion) + ", this SDK is version " +
                              std::to_string(sdk::kSDKVersion) + ", path: " + pathText);
            return {};
        }
    }
    return built;
}

// Either pointer may be null, as a file may hold one kind only or have failed. Appending keeps
// load order, on which the first match in functionPlugin() and ties in precedence depend.
void PluginManager::keep(LoadedPlugins plugins) {
    if (plugins.deviceFinder) {
        deviceFinderPlugins_.push_back(std::move(plugins.deviceFinder));
    }
    if (plugins.functionPlugin) {
        functionPlugins_.push_back(std::move(plugins.functionPlugin));
    }
}

// Looks at the name in the plug-in's metadata, not at its file name. A data folder plug-in
// therefore replaces a framework only if its pluginName equals the framework folder's name without
// the extension.
bool PluginManager::isLoadedName(const std::string& name) const {
    return std::any_of(deviceFinderPlugins_.begin(), deviceFinderPlugins_.end(),
                       [&](const auto& p) { return p->pluginMetadata().pluginName == name; }) ||
           std::any_of(functionPlugins_.begin(), functionPlugins_.end(),
                       [&](const auto& p) { return p->pluginMetadata().pluginName == name; });
}

// Sorts a copy, lowest precedence value first, and leaves the stored load order alone. The sort is
// stable, so plug-ins of equal precedence stay in load order and the table does not shuffle
// between calls.
std::vector<sdk::FunctionPluginPtr> PluginManager::functionPluginsByPrecedence() const {
    std::vector<sdk::FunctionPluginPtr> sorted = functionPlugins_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->precedence() < b->precedence(); });
    return sorted;
}

// The weak pointer lets queued work lapse if the manager is gone by then. It comes from
// weak_from_this(), so the manager must be owned by a shared_ptr; otherwise the work would be
// dropped without a word.
void PluginManager::onMainQueue(std::function<void(PluginManager&)> work) {
    std::weak_ptr<PluginManager> weak = weak_from_this();
    platform::queueOrMain(mainQueue_)->post([weak, work = std::move(work)] {
        if (auto self = weak.lock()) {
            work(*self);
        }
    });
}

void PluginManager::setCurrentDevice(sdk::LumoraDevicePtr device, std::function<void()> completion) {
    onMainQueue([device = std::move(device), completion = std::move(completion)](PluginManager& self) {
        // The table is set before the completion runs, so the completion can read the new rows. If
        // the manager is gone first, neither happens.
        self.featureTable.set(self.buildFeatureTable(device));
        if (completion) {
            completion();
        }
    });
}

// Gives the first match in load order, or null for an unknown name; callers have to check.
sdk::FunctionPluginPtr PluginManager::functionPlugin(const std::string& pluginName) const {
    for (const auto& plugin : functionPlugins_) {
        if (plugin->pluginMetadata().pluginName == pluginName) {
            return plugin;
        }
    }
    return nullptr;
}

std::vector<FeatureRow> PluginManager::buildFeatureTable(const sdk::LumoraDevicePtr& device) const {
    std::vector<FeatureRow> rows;
    for (const auto& plugin : functionPluginsByPrecedence()) {
        rows.push_back({plugin->pluginMetadata(), plugin->getFeatures(device)});
    }
    return rows;
}

// Rebuilds the rows on the main queue but asks only the named plug-in for its features; the other
// rows keep theirs. Without a current device nothing changes.
void PluginManager::refreshFeatures(const std::string& pluginName) {
    onMainQueue([pluginName](PluginManager& self) {
        const auto sorted = self.functionPluginsByPrecedence();
        const sdk::LumoraDevicePtr device = self.currentDevice.get();
        if (!device) {
            return;
        }
        const std::vector<FeatureRow>& present = self.featureTable.get();
        std::vector<FeatureRow> rows;
        for (const auto& plugin : sorted) {
            const sdk::PluginMetadata& metadata = plugin->pluginMetadata();
            if (metadata.pluginName == pluginName) {
                rows.push_back({metadata, plugin->getFeatures(device)});
                continue;
            }
            // Matched by name, not by position, because the present table may have been built from
            // another set of plug-ins. One with no row yet gets an empty feature list and is not
            // asked.
            const auto old = std::find_if(present.begin(), present.end(), [&](const FeatureRow& row) {
                return row.plugin.pluginName == metadata.pluginName;
            });
            rows.push_back(
                {metadata, old == present.end() ? std::vector<sdk::FeatureInfo>{} : old->features});
        }
        // The first feature of the first row that has one: rows with {}, {B1, B2} and {C1} give
        // B1. If all are empty it stays unset, which clears the selection below.
        std::optional<sdk::FeatureInfo> first;
        for (const FeatureRow& row : rows) {
            if (!row.features.empty()) {
                first = row.features.front();
                break;
            }
        }
        // Set only now because the loop above still reads the present rows. The selection follows
        // the table, so an observer of the selection finds the new rows in place.
        self.featureTable.set(std::move(rows));
        self.currentFeature.set(std::move(first));
        self.currentFixedbutton.set(FixedButtonSelection::none);
    });
}

// Calls the plug-ins directly, in load order and on the caller's thread, not through the main
// queue. Names in the set that match no plug-in are ignored.
void PluginManager::notifyMouseEventTriggered(const std::set<std::string>& activeClients,
                                              sdk::MouseEventType type, const sdk::MouseEvent& event) {
    for (const auto& plugin : functionPlugins_) {
        if (activeClients.count(plugin->pluginMetadata().pluginName) != 0) {
            plugin->notifiedMouseEventTriggered(type, event);
        }
    }
}

}  // namespace lumora::app
