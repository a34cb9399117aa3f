#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lumora/platform/paths.h"

namespace lumora::platform {

class Clock;

// A file that several threads and processes change (a configuration, a state table): each writer takes
// FileLock(file), reads what is on disk at that moment, merges only its own change into it and writes the
// whole file back atomically, so no writer drops another's change.

// Which file stands at a name, with its size and time of change: writers replace a file with a new one,
// so the same stamp means the same bytes.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
// Nothing when nothing stands at the name (a link is stamped itself, never followed).
std::optional<FileStamp> fileStampOf(const std::filesystem::path& file);

// What a reader found at the path.
enum class SharedFileState {
    missing,    // nothing there: a new file may be written
    read,       // `accept` took the bytes
    keptAside,  // `accept` refused them: the damaged file now has its ".damaged" name; a new one may be
                // written
    unusable,   // it could not be read, or not kept aside: it must not be written over
};

using SharedFileLog = std::function<void(const std::string& line)>;
// Parses the file's bytes; false for a damaged file.
using SharedFileAccept = std::function<bool(const std::string& bytes)>;

// Reads `file` and hands its bytes to `accept`; a file it refuses, or one over `sizeLimit` bytes (not
// read at all), is kept aside (damagedFilePath()) and the user told once (StoredFileNotices::shared()).
// `log` gets one line for a damaged or unusable file. The caller holds FileLock(file), if it could.
SharedFileState readSharedFile(const std::filesystem::path& file, Clock& clock,
                               const SharedFileAccept& accept, const SharedFileLog& log,
                               std::uintmax_t sizeLimit = kOwnFileSizeLimit);

// readSharedFile() for a reader that changes nothing: writers replace the file in one piece, so a file
// that is missing or that `accept` takes needs no lock; FileLock(file) is waited for only to keep a
// refused file aside, read again (`accept` running twice) only when a writer replaced it meanwhile.
SharedFileState loadSharedFile(const std::filesystem::path& file, Clock& clock,
                               const SharedFileAccept& accept, const SharedFileLog& log,
                               std::uintmax_t sizeLimit = kOwnFileSizeLimit);

// Writes the whole file in one piece; false when nothing was written.
using SharedFileWrite = std::function<bool(const std::filesystem::path& file, const std::string& bytes)>;

// Under FileLock(file): readSharedFile(), then the bytes `merge` returns (built from what `accept` took,
// or from nothing for a missing or damaged file) written by `write` (default: writeFileAtomically()).
// False, with a log line, when the file could not be locked, read or written; a file that cannot be
// read is left as it is. The user is told of a file that cannot be saved until a save lands
// (StoredFileNotices::shared()).
bool mergeIntoSharedFile(const std::filesystem::path& file, Clock& clock, const SharedFileAccept& accept,
                         const std::function<std::string()>& merge, const SharedFileLog& log,
                         const SharedFileWrite& write = {}, std::uintmax_t sizeLimit = kOwnFileSizeLimit);

}  // namespace lumora::platform
