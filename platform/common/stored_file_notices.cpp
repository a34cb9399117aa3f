/*
 * Collects, for the whole process, which stored files were kept aside or could not be saved, and
 * turns that into lines of text. Each report updates the entry of its file under the mutex and
 * calls the change callback only if something new was recorded. The callback runs after the mutex
 * is released, so it may call lines() itself.
 */
#include "lumora/platform/stored_file_notices.h"

#include <algorithm>
#include <utility>

namespace lumora::platform {

StoredFileNotices& StoredFileNotices::shared() {
    static StoredFileNotices notices;
    return notices;
}

// The caller must hold the mutex, and use the reference only while holding it. Files are told
// apart by their full path, though lines() shows just the file name.
StoredFileNotices::Entry& StoredFileNotices::entryFor(const std::filesystem::path& file) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&file](const Entry& entry) { return entry.file == file; });
    if (found != entries_.end()) {
        return *found;
    }
    return entries_.emplace_back(Entry{file, {}, {}, {}});
}

void StoredFileNotices::keptAside(const std::filesystem::path& file, const std::filesystem::path& aside) {
    {
        std::lock_guard lock(mutex_);
        Entry& entry = entryFor(file);
        // Told once: a second damaged file of the same name in one run says nothing new.
        if (!entry.keptAs.empty()) {
            return;
        }
        entry.keptAs = aside.filename().string();
    }
    changed();
}

void StoredFileNotices::notSaved(const std::filesystem::path& file, const std::string& why,
                                 const std::string& lead) {
    {
        std::lock_guard lock(mutex_);
        Entry& entry = entryFor(file);
        const std::string told = why.empty() ? std::string("it cannot be written") : why;
        // Repeated failures with the same reason and lead stay silent, so a save retried over and
        // over does not call the callback each time.
        if (entry.notSaved == told && entry.notSavedLead == lead) {
            return;
        }
        entry.notSaved = told;
        entry.notSavedLead = lead;
    }
    changed();
}

void StoredFileNotices::saved(const std::filesystem::path& file) {
    {
        std::lock_guard lock(mutex_);
        // Searched without entryFor(), which would add an entry for a file that never had trouble.
        // A kept-aside notice stays.
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&file](const Entry& entry) { return entry.file == file; });
        if (found == entries_.end() || found->notSaved.empty()) {
            return;
        }
        found->notSaved.clear();
    }
    changed();
}

std::vector<std::string> StoredFileNotices::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& entry : entries_) {
        const std::string name = entry.file.filename().string();
        if (!entry.keptAs.empty()) {
            lines.push_back(name + " could not be read: it is kept as " + entry.keptAs +
                            " and a new one is started.");
        }
        if (!entry.notSaved.empty()) {
            lines.push_back(
                (entry.notSavedLead.empty() ? name + " is not being saved: " : entry.notSavedLead) +
                entry.notSaved + ".");
        }
    }
    return lines;
}

void StoredFileNotices::setOnChange(std::function<void()> onChange) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

void StoredFileNotices::changed() {
    std::function<void()> onChange;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so setOnChange() can swap the callback
        // meanwhile.
        onChange = onChange_;
    }
    if (onChange) {
        onChange();
    }
}

}  // namespace lumora::platform
