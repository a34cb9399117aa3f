#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::platform {

// What the user hears of the files we store, once for each file: one that could not be read (damaged,
// or past what it may hold) and was kept aside, one whose changes cannot be saved. The readers and
// writers of the files note it on any thread; the window shows the lines. Thread-safe.
class StoredFileNotices {
public:
    // The process's notices, which the stored-file helpers fill. Tests build their own.
    static StoredFileNotices& shared();

    void keptAside(const std::filesystem::path& file, const std::filesystem::path& aside);
    // Told as "<name> is not being saved: <why>.", or as `lead` + "<why>." when given.
    void notSaved(const std::filesystem::path& file, const std::string& why, const std::string& lead = {});
    // A save landed: the file is no longer said to be unsaved.
    void saved(const std::filesystem::path& file);

    // One line per file with something to tell, in the order first noted.
    std::vector<std::string> lines() const;
    // Runs after each change of the lines, on the thread that changed them, outside the lock; replaces
    // the one set before (empty: none).
    void setOnChange(std::function<void()> onChange);

private:
    struct Entry {
        std::filesystem::path file;
        std::string keptAs;    // the name it was kept aside under; empty when it was not
        std::string notSaved;  // why its changes are not being saved; empty while they are
        std::string notSavedLead;
    };
    Entry& entryFor(const std::filesystem::path& file);  // called with mutex_ held
    void changed();

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::function<void()> onChange_;
};

}  // namespace lumora::platform
