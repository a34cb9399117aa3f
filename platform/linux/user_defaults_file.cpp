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

std::optional<std::map<std::string, UserDefaults::Value>> parseUserDefaults(std::string_view bytes) {
    const auto document = parseStoredJson(bytes);
    if (!document || !document->is_object()) {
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
};

StoredUserDefaults readUserDefaultsFile(const std::filesystem::path& file) {
    StoredUserDefaults stored;
    const auto bytes = readOwnFile(file, stored.error);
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
        return true;
    }
    std::cerr << "[UserDefaults] damaged " << file << " cannot be kept aside (" << error.message()
              << "); it is not written over\n";
    return false;
}

}  // namespace

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    seen_ = stampOf(file_);
    auto stored = readUserDefaultsFile(file_);
    std::optional<FileLock> lock;
    if (stored.state == StoredUserDefaults::State::damaged) {
        // Another process's save may be replacing it right now: only what is there in our turn is kept
        // aside, and read again only when it was replaced meanwhile.
        lock.emplace(file_);
        if (const auto now = stampOf(file_); now != seen_ || !now) {
            seen_ = now;
            stored = readUserDefaultsFile(file_);
        }
    }
    switch (stored.state) {
        case StoredUserDefaults::State::values:
            values_ = std::move(stored.values);
            return;
        case StoredUserDefaults::State::missing:
            return;
        case StoredUserDefaults::State::link:
            logUserDefaultsLink(file_);
            writable_ = false;
            return;
        case StoredUserDefaults::State::unreadable:
            std::cerr << "[UserDefaults] cannot read " << file_ << " (" << stored.error.message()
                      << "); it is not written over\n";
            writable_ = false;
            return;
        case StoredUserDefaults::State::damaged:
            // The user's choices are in there: kept for them, never replaced by the defaults.
            writable_ = keepDamagedUserDefaultsAside(file_, "starting from the defaults");
            seen_ = stampOf(file_);
            return;
    }
}

std::optional<JsonFileUserDefaults::FileStamp> JsonFileUserDefaults::stampOf(
    const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void JsonFileUserDefaults::refresh() const {
    if (!writable_) {
        return;  // the file is left alone: what this store has is all it knows
    }
    const auto stamp = stampOf(file_);
    if (stamp == seen_) {
        return;
    }
    seen_ = stamp;
    auto stored = readUserDefaultsFile(file_);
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

void JsonFileUserDefaults::applyUnsaved(std::map<std::string, Value>& values) const {
    for (const auto& key : unsaved_) {
        if (auto own = values_.find(key); own != values_.end()) {
            values.insert_or_assign(key, own->second);
        } else {
            values.erase(key);
        }
    }
}

std::optional<UserDefaults::Value> JsonFileUserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    refresh();
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional<Value>(it->second);
}

void JsonFileUserDefaults::setValue(const std::string& key, Value value) {
    {
        std::lock_guard lock(mutex_);
        // What the file holds already is not written again (with its wait for the disk): callers store
        // what they show, the settings page every choice at every start.
        refresh();
        const auto present = values_.find(key);
        if (!fileHoldsValues_ || !unsaved_.empty() || present == values_.end() || present->second != value) {
            values_[key] = std::move(value);
            unsaved_.insert(key);
            save();
        }
    }
    didChange(key);
}

void JsonFileUserDefaults::removeValue(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        refresh();
        if (values_.erase(key) == 0) {
            return;
        }
        unsaved_.insert(key);
        save();
    }
    didChange(key);
}

void JsonFileUserDefaults::save() {
    saved_ = true;
    if (!writable_) {
        saveFailure_ = file_.string() + " cannot be read and is not written over";
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    // Other processes save the same file: each takes its turn, reads what is there now and merges in
    // only its own changes, so no one's keys are lost.
    const FileLock lock(file_);
    if (!lock.locked()) {
        saveFailure_ = "cannot lock " + file_.string() + ": " + lock.error().message();
        std::cerr << "[UserDefaults] " << saveFailure_ << "; the change stays in memory\n";
        return;
    }
    auto stored = readUserDefaultsFile(file_);
    switch (stored.state) {
        case StoredUserDefaults::State::values:
        case StoredUserDefaults::State::missing:
            break;
        case StoredUserDefaults::State::link:
            logUserDefaultsLink(file_);
            saveFailure_ = file_.string() + " is a link where the file belongs";
            return;
        case StoredUserDefaults::State::unreadable:
            std::cerr << "[UserDefaults] cannot read " << file_ << " (" << stored.error.message()
                      << "); it is not written over\n";
            saveFailure_ = "cannot read " + file_.string() + ": " + stored.error.message();
            return;
        case StoredUserDefaults::State::damaged:
            if (!keepDamagedUserDefaultsAside(file_, "saving the values last read from it")) {
                saveFailure_ = "damaged " + file_.string() + " cannot be kept aside";
                return;
            }
            stored.values = values_;
            break;
    }
    applyUnsaved(stored.values);
    values_ = std::move(stored.values);
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        document[key] = toJson(value);
    }
    if (!writeFileAtomically(file_, document.dump(2) + "\n")) {
        saveFailure_ = "cannot write " + file_.string() + ": " + std::strerror(errno);
        std::cerr << "[UserDefaults] " << saveFailure_ << "\n";
        return;
    }
    saveFailure_.clear();
    unsaved_.clear();
    fileHoldsValues_ = true;
    seen_ = stampOf(file_);
}

std::string JsonFileUserDefaults::savingProblem() const {
    std::lock_guard lock(mutex_);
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
