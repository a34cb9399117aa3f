#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "lumora/platform/shared_file.h"
#include "lumora/platform/stored_json.h"

namespace lumora::platform {

class DispatchQueue;

// A key-value store of small typed settings that survive a restart. A value read with the wrong type
// reads as absent. Thread-safe; every set takes effect at once for later reads.
class UserDefaults {
public:
    using Value = std::variant<bool, std::int64_t, double, std::string>;
    using ObserverId = std::uint64_t;

    UserDefaults();
    virtual ~UserDefaults() = default;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    virtual std::optional<Value> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, Value value) = 0;
    virtual void removeValue(const std::string& key) = 0;
    // Why changes are not being saved (the last save failed, or the file could not be locked or
    // written if one were made now); empty while they are. Stores that keep nothing give empty.
    virtual std::string savingProblem() const { return {}; }
    // Waits until every change made so far has been saved or has failed to be; stores that keep
    // nothing, or save at once, return at once.
    virtual void flush() {}

    bool contains(const std::string& key) const { return value(key).has_value(); }

    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::int64_t> intValue(const std::string& key) const;
    // Whole numbers read as doubles too.
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;

    void setBool(const std::string& key, bool v) { setValue(key, Value{v}); }
    void setInt(const std::string& key, std::int64_t v) { setValue(key, Value{v}); }
    void setDouble(const std::string& key, double v) { setValue(key, Value{v}); }
    void setString(const std::string& key, std::string v) { setValue(key, Value{std::move(v)}); }

    // What the typed reads give for a key that holds no value of their type. Registering a key again
    // replaces its default; nothing is stored.
    void registerDefaults(const std::map<std::string, Value>& defaults);
    std::optional<Value> registeredDefault(const std::string& key) const;

    // `onChange` runs on `queue` after each set or removal of `key` by any writer of this store; it
    // reads the value itself. An observer removed before its turn is not called.
    ObserverId addObserver(const std::string& key, std::shared_ptr<DispatchQueue> queue,
                           std::function<void()> onChange);
    void removeObserver(ObserverId id);

protected:
    // Implementations call this after every set or removal, outside their own lock.
    void didChange(const std::string& key);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// Keeps the values in memory only: the simulation, and what tests hand in.
class MemoryUserDefaults : public UserDefaults {
public:
    std::optional<Value> value(const std::string& key) const override;
    void setValue(const std::string& key, Value value) override;
    void removeValue(const std::string& key) override;

    // How many sets and removals reached the store (tests check that nothing was written).
    std::size_t writeCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
    std::size_t writes_ = 0;
};

// How the window tells that the user defaults are not being saved, before the reason.
inline constexpr const char* kSettingsNotSavedLead = "Settings are not being saved: ";

// What a user-defaults file may hold: the program writes a few dozen keys, the longest value a glasses
// layout of a few kilobytes; the rest is room for what later versions add.
inline constexpr StoredJsonBounds kUserDefaultsBounds{1024 * 1024, kStoredJsonNestingLimit, 4096, 64 * 1024};

// The values of a user-defaults file's bytes: one JSON object; members of kinds never written (arrays,
// objects, null) are dropped. Nothing when the bytes are not a JSON object or break kUserDefaultsBounds
// (a damaged file), with the reason in `problem` when given.
std::optional<std::map<std::string, UserDefaults::Value>> parseUserDefaults(std::string_view bytes,
                                                                           std::string* problem = nullptr);

// One JSON object in a file that several processes share (the application, lumora-ddc, the glasses
// host). Each change is saved at once: under the lock "<file>.lock" the file is read again, only the
// keys this store set or removed are merged into it (the other keys on disk win), and the result is
// written atomically. A read takes in another process's save once it notices the file changed.
// A missing file counts as empty. A damaged one (or one past kUserDefaultsBounds) is kept aside
// ("<name>.<UTC stamp>.damaged", with a line on standard error and StoredFileNotices::shared() told)
// and the store starts empty; a file that exists but cannot be read or kept aside, or a link where the
// file belongs, is never written over: values then stay in memory, as after a failed write, and a later
// save tries again.
// The file is read and written on a thread of the store's own, never on the caller's: it is read once
// when the store is made (the first read waits for it), saves run behind the sets that asked for them,
// and a change another process made is read there once a read notices it.
class JsonFileUserDefaults : public UserDefaults {
public:
    explicit JsonFileUserDefaults(std::filesystem::path file);
    ~JsonFileUserDefaults() override;

    std::optional<Value> value(const std::string& key) const override;
    void setValue(const std::string& key, Value value) override;
    void removeValue(const std::string& key) override;
    // Waits for the saves asked for so far.
    std::string savingProblem() const override;
    void flush() override;

    const std::filesystem::path& file() const { return file_; }
    // How many times the file's bytes were read (tests count them).
    std::size_t fileReads() const;

private:
    // The first read of the file, on loader_.
    void load();
    // Called with mutex_ held: waits for load().
    void waitUntilLoaded(std::unique_lock<std::mutex>& lock) const;
    // Called with mutex_ held: has the worker read the file again when another process replaced it, and
    // waits for that.
    void refresh(std::unique_lock<std::mutex>& lock) const;
    // Puts this store's unsaved sets and removals into `values` (a copy read from the file).
    void applyUnsaved(std::map<std::string, Value>& values) const;
    // Called with mutex_ held: starts the worker unless it runs.
    void startWorker() const;
    // The worker's loop: the reads and saves asked for, until there are none.
    void work() const;
    void reloadFile() const;  // on the worker, without mutex_
    void saveFile() const;    // on the worker, without mutex_

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable std::condition_variable stateChanged_;
    bool loaded_ = false;
    mutable bool reloadWanted_ = false;
    mutable bool saveWanted_ = false;
    mutable bool working_ = false;
    mutable std::size_t fileReads_ = 0;
    mutable std::thread loader_;
    mutable std::thread worker_;
    // Joins the threads that ended, outside mutex_.
    mutable std::mutex joinMutex_;
    mutable std::map<std::string, Value> values_;
    // Keys set or removed here that no save has brought to the file yet: a save merges only these.
    mutable std::set<std::string> unsaved_;
    // Which file was last read or written, and when, so a read notices another process's save.
    mutable std::optional<FileStamp> seen_;
    // False while the file last read could not be (damaged, unreadable): a set then saves even a value
    // it holds already, so that the save deals with the file.
    mutable bool fileHoldsValues_ = true;
    mutable bool writable_ = true;
    // Why the last save did not land; empty after one that did.
    mutable std::string saveFailure_;
    mutable bool saved_ = false;
};

// The process's standard user defaults: Paths::configFolder()/"LumoraCenter"/"user-defaults.json",
// created on first use. Tests build their own store instead.
UserDefaults& standardUserDefaults();

}  // namespace lumora::platform
