#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/shared_file.h"
#include "lumora/platform/stored_file_notices.h"
#include "lumora/platform/stored_json.h"
#include "lumora/platform/user_defaults.h"

namespace lumora::platform {

namespace {

std::optional<UserDefaults::Value> fromJson(const nlohmann::json& json) {
    if (json.is_boolean()) {
        return UserDefaults::Value{json.get<bool>()};
    }
    if (json.is_number_integer()) {
        return UserDefaults::Value{json.get<std::int64_t>()};
    }
    if (json.is_number_float()) {
        return UserDefaults::Value{json.get<double>()};
    }
    if (json.is_string()) {
        return UserDefaults::Value{json.get<std::string>()};
    }
    return std::nullopt;  // kinds we never write are dropped
}

nlohmann::json toJson(const UserDefaults::Value& value) {
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

}  // namespace

std::optional<std::map<std::string, UserDefaults::Value>> parseUserDefaults(std::string_view bytes,
                                                                           std::string* problem) {
    const auto document = parseStoredJson(bytes, kUserDefaultsBounds, problem);
    if (!document || !document->is_object()) {
        if (document && problem != nullptr) {
            *problem = "not a JSON object";
        }
        return std::nullopt;
    }
    std::map<std::string, UserDefaults::Value> values;
    for (const auto& [key, item] : document->items()) {
        if (auto value = fromJson(item)) {
            values.emplace(key, std::move(*value));
        }
    }
    return values;
}

namespace {

// What a user-defaults file holds, as one read found it.
struct StoredUserDefaults {
    enum class State { values, missing, link, unreadable, damaged };
    State state = State::missing;
    std::map<std::string, UserDefaults::Value> values;
    std::error_code error;
    bool read = false;  // whether its bytes were read
};

StoredUserDefaults readUserDefaultsFile(const std::filesystem::path& file) {
    StoredUserDefaults stored;
    // A file past the size bound is not read at all; the other bounds end the parse where they break.
    const auto bytes = readOwnFile(file, stored.error, kUserDefaultsBounds.bytes);
    if (!bytes) {
        const auto reason = stored.error.default_error_condition();
        if (reason == std::errc::no_such_file_or_directory || reason == std::errc::not_a_directory) {
            stored.state = StoredUserDefaults::State::missing;  // nothing stored yet
        } else if (reason == std::errc::too_many_symbolic_link_levels) {
            stored.state = StoredUserDefaults::State::link;
        } else if (reason == std::errc::file_too_large) {
            stored.state = StoredUserDefaults::State::damaged;  // not read: kept aside as it is
        } else {
            stored.state = StoredUserDefaults::State::unreadable;
        }
        return stored;
    }
    stored.read = true;
    auto parsed = parseUserDefaults(*bytes);
    if (!parsed) {
        stored.state = StoredUserDefaults::State::damaged;
        return stored;
    }
    stored.state = StoredUserDefaults::State::values;
    stored.values = std::move(*parsed);
    return stored;
}

void logUserDefaultsLink(const std::filesystem::path& file) {
    std::cerr << "[UserDefaults] " << file << " is a link where the file belongs; it is left alone\n";
}

// Moves a damaged file aside; false (with a line) when it cannot be, so that it is not written over.
bool keepDamagedUserDefaultsAside(const std::filesystem::path& file, const char* goingOn) {
    std::error_code error;
    if (const auto aside = keepDamagedFileAside(file, systemClock(), error)) {
        std::cerr << "[UserDefaults] damaged " << file << " kept as " << *aside << "; " << goingOn << "\n";
        StoredFileNotices::shared().keptAside(file, *aside);
        return true;
    }
    std::cerr << "[UserDefaults] damaged " << file << " cannot be kept aside (" << error.message()
              << "); it is not written over\n";
    return false;
}

}  // namespace

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    // Read while the caller goes on building the window: the first read of a value waits for it.
    loader_ = std::thread([this] { load(); });
}

JsonFileUserDefaults::~JsonFileUserDefaults() {
    flush();
    std::lock_guard join(joinMutex_);
    if (loader_.joinable()) loader_.join();
    if (worker_.joinable()) worker_.join();
}

void JsonFileUserDefaults::load() {
    auto seen = fileStampOf(file_);
    auto stored = readUserDefaultsFile(file_);
    std::size_t reads = stored.read ? 1 : 0;
    std::optional<FileLock> lock;
    if (stored.state == StoredUserDefaults::State::damaged) {
        // Another process's save may be replacing it right now: only what is there in our turn is kept
        // aside, and read again only when it was replaced meanwhile.
        lock.emplace(file_);
        if (const auto now = fileStampOf(file_); now != seen || !now) {
            seen = now;
            stored = readUserDefaultsFile(file_);
            reads += stored.read ? 1 : 0;
        }
    }
    bool writable = true;
    switch (stored.state) {
        case StoredUserDefaults::State::values:
        case StoredUserDefaults::State::missing:
            break;
        case StoredUserDefaults::State::link:
            logUserDefaultsLink(file_);
            writable = false;
            break;
        case StoredUserDefaults::State::unreadable:
            std::cerr << "[UserDefaults] cannot read " << file_ << " (" << stored.error.message()
                      << "); it is not written over\n";
            writable = false;
            break;
        case StoredUserDefaults::State::damaged:
            // The user's choices are in there: kept for them, never replaced by the defaults.
            writable = keepDamagedUserDefaultsAside(file_, "starting from the defaults");
            seen = fileStampOf(file_);
            break;
    }
    lock.reset();
    {
        std::lock_guard guard(mutex_);
        if (stored.state == StoredUserDefaults::State::values) {
            values_ = std::move(stored.values);
        }
        writable_ = writable;
        seen_ = seen;
        fileReads_ += reads;
        loaded_ = true;
        stateChanged_.notify_all();
    }
}

void JsonFileUserDefaults::waitUntilLoaded(std::unique_lock<std::mutex>& lock) const {
    stateChanged_.wait(lock, [this] { return loaded_; });
}

void JsonFileUserDefaults::refresh(std::unique_lock<std::mutex>& lock) const {
    if (!writable_ || working_) {
        // Left alone, or the worker is at the file now: a save reads it anyway, and a read's own stamp
        // is taken then.
        return;
    }
    if (fileStampOf(file_) == seen_) {
        return;
    }
    // Another process saved: its values are read on the worker, from a file of bounded size.
    reloadWanted_ = true;
    startWorker();
    stateChanged_.wait(lock, [this] { return !working_; });
}

void JsonFileUserDefaults::applyUnsaved(std::map<std::string, Value>& values) const {
    for (const auto& key : unsaved_) {
        if (auto own = values_.find(key); own != values_.end()) {
            values.insert_or_assign(key, own->second);
        } else {
            values.erase(key);
        }
    }
}

void JsonFileUserDefaults::startWorker() const {
    if (working_) {
        return;  // it looks for more work before it ends
    }
    working_ = true;
    std::lock_guard join(joinMutex_);
    // The one before said it ended under mutex_ and touches nothing after: joining it is at once.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this] { work(); });
}

void JsonFileUserDefaults::work() const {
    std::unique_lock lock(mutex_);
    while (reloadWanted_ || saveWanted_) {
        // A save reads the file under its lock anyway: it stands for a read too.
        const bool save = saveWanted_;
        saveWanted_ = false;
        reloadWanted_ = false;
        lock.unlock();
        save ? saveFile() : reloadFile();
        lock.lock();
    }
    working_ = false;
    stateChanged_.notify_all();
}

void JsonFileUserDefaults::reloadFile() const {
    const auto stamp = fileStampOf(file_);
    auto stored = readUserDefaultsFile(file_);
    std::lock_guard lock(mutex_);
    fileReads_ += stored.read ? 1 : 0;
    seen_ = stamp;
    if (stored.state != StoredUserDefaults::State::values &&
        stored.state != StoredUserDefaults::State::missing) {
        fileHoldsValues_ = false;
        return;  // the next save deals with it, under the lock
    }
    fileHoldsValues_ = true;
    // Changes of ours that are not in the file yet still read as ours.
    applyUnsaved(stored.values);
    values_ = std::move(stored.values);
}

std::optional<UserDefaults::Value> JsonFileUserDefaults::value(const std::string& key) const {
    std::unique_lock lock(mutex_);
    waitUntilLoaded(lock);
    refresh(lock);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional<Value>(it->second);
}

void JsonFileUserDefaults::setValue(const std::string& key, Value value) {
    {
        std::unique_lock lock(mutex_);
        waitUntilLoaded(lock);
        // What the file holds already is not written again (with its wait for the disk): callers store
        // what they show, the settings page every choice at every start. Another process's save is
        // taken in first, so a value it changed is written back.
        refresh(lock);
        const auto present = values_.find(key);
        if (!fileHoldsValues_ || !unsaved_.empty() || present == values_.end() || present->second != value) {
            values_[key] = std::move(value);
            unsaved_.insert(key);
            saved_ = true;
            saveWanted_ = true;
            startWorker();
        }
    }
    didChange(key);
}

void JsonFileUserDefaults::removeValue(const std::string& key) {
    {
        std::unique_lock lock(mutex_);
        waitUntilLoaded(lock);
        refresh(lock);
        if (values_.erase(key) == 0) {
            return;
        }
        unsaved_.insert(key);
        saved_ = true;
        saveWanted_ = true;
        startWorker();
    }
    didChange(key);
}

void JsonFileUserDefaults::saveFile() const {
    // What this store changed, as it stands now; sets made while the file is written wait for the next
    // round.
    std::map<std::string, std::optional<Value>> changes;
    std::map<std::string, Value> held;
    {
        std::lock_guard lock(mutex_);
        if (!writable_) {
            saveFailure_ = file_.string() + " cannot be read and is not written over";
            StoredFileNotices::shared().notSaved(file_, saveFailure_, kSettingsNotSavedLead);
            return;
        }
        for (const auto& key : unsaved_) {
            const auto own = values_.find(key);
            changes[key] = own == values_.end() ? std::nullopt : std::optional<Value>(own->second);
        }
        held = values_;
    }
    // Told in the window as it happens, also after the window showed.
    const auto fail = [this](std::string why) {
        StoredFileNotices::shared().notSaved(file_, why, kSettingsNotSavedLead);
        std::lock_guard lock(mutex_);
        saveFailure_ = std::move(why);
    };
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    // Other processes save the same file: each takes its turn, reads what is there now and merges in
    // only its own changes, so no one's keys are lost.
    const FileLock fileLock(file_);
    if (!fileLock.locked()) {
        const std::string why = "cannot lock " + file_.string() + ": " + fileLock.error().message();
        std::cerr << "[UserDefaults] " << why << "; the change stays in memory\n";
        return fail(why);
    }
    auto stored = readUserDefaultsFile(file_);
    {
        std::lock_guard lock(mutex_);
        fileReads_ += stored.read ? 1 : 0;
    }
    switch (stored.state) {
        case StoredUserDefaults::State::values:
        case StoredUserDefaults::State::missing:
            break;
        case StoredUserDefaults::State::link:
            logUserDefaultsLink(file_);
            return fail(file_.string() + " is a link where the file belongs");
        case StoredUserDefaults::State::unreadable:
            std::cerr << "[UserDefaults] cannot read " << file_ << " (" << stored.error.message()
                      << "); it is not written over\n";
            return fail("cannot read " + file_.string() + ": " + stored.error.message());
        case StoredUserDefaults::State::damaged:
            if (!keepDamagedUserDefaultsAside(file_, "saving the values last read from it")) {
                return fail("damaged " + file_.string() + " cannot be kept aside");
            }
            stored.values = held;
            break;
    }
    for (const auto& [key, change] : changes) {
        if (change) {
            stored.values.insert_or_assign(key, *change);
        } else {
            stored.values.erase(key);
        }
    }
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : stored.values) {
        document[key] = toJson(value);
    }
    if (!writeFileAtomically(file_, document.dump(2) + "\n")) {
        const std::string why = "cannot write " + file_.string() + ": " + std::strerror(errno);
        std::cerr << "[UserDefaults] " << why << "\n";
        return fail(why);
    }
    const auto stamp = fileStampOf(file_);
    StoredFileNotices::shared().saved(file_);
    std::lock_guard lock(mutex_);
    saveFailure_.clear();
    // Keys changed again while the file was written stay unsaved, for the next round.
    for (const auto& [key, change] : changes) {
        const auto own = values_.find(key);
        const bool same = change ? own != values_.end() && own->second == *change : own == values_.end();
        if (same) unsaved_.erase(key);
    }
    applyUnsaved(stored.values);
    values_ = std::move(stored.values);
    fileHoldsValues_ = true;
    seen_ = stamp;
}

void JsonFileUserDefaults::flush() {
    std::unique_lock lock(mutex_);
    stateChanged_.wait(lock, [this] { return loaded_ && !working_; });
    // Both threads have ended: joined here, so a program that flushes before it returns from main
    // leaves none behind.
    std::lock_guard join(joinMutex_);
    lock.unlock();
    if (loader_.joinable()) loader_.join();
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

std::size_t JsonFileUserDefaults::fileReads() const {
    std::lock_guard lock(mutex_);
    return fileReads_;
}

std::string JsonFileUserDefaults::savingProblem() const {
    std::unique_lock lock(mutex_);
    stateChanged_.wait(lock, [this] { return loaded_ && !working_; });
    if (saved_) {
        return saveFailure_;
    }
    if (!writable_) {
        return file_.string() + " cannot be read and is not written over";
    }
    // Nothing saved yet: whether a save could land, without writing anything.
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    const FileLock probe(file_, FileLock::Mode::tryOnce);
    if (!probe.locked() && !probe.heldElsewhere()) {
        return "cannot lock " + file_.string() + ": " + probe.error().message();
    }
    if (::access(file_.parent_path().c_str(), W_OK) != 0) {
        return "cannot write in " + file_.parent_path().string() + ": " + std::strerror(errno);
    }
    return {};
}

UserDefaults& standardUserDefaults() {
    static JsonFileUserDefaults defaults(Paths::configFolder() / "LumoraCenter" / "user-defaults.json");
    return defaults;
}

}  // namespace lumora::platform
