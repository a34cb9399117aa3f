#pragma once

#include <filesystem>
#include <string>

namespace lumora::platform {

// The folders the suite uses on this machine. Each reads the environment on every call, so tests
// can point them elsewhere.
struct Paths {
    // LUMORA_DATA_DIR, else $XDG_DATA_HOME (default ~/.local/share) + "/Kavo/LumoraCenter".
    static std::filesystem::path dataFolder();
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::filesystem::path configFolder();
    // $XDG_CACHE_HOME, else ~/.cache: files that can be fetched again, such as downloads.
    static std::filesystem::path cacheFolder();
    // $XDG_DESKTOP_DIR, else ~/Desktop when it exists, else the home folder.
    static std::filesystem::path desktopFolder();
    // The user's temporary folder as text ending with a separator ($TMPDIR, else "/tmp/").
    static std::string temporaryFolderText();
    static std::filesystem::path homeFolder();
};

// A fresh folder under the temporary folder, removed with everything in it when the object goes.
// For tests and scratch work.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "lumora");
    ~TemporaryFolder();

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `contents` to a temporary file beside `target` and renames it over `target`, so a reader
// sees either the old or the new file, never a part of one. Returns false (and leaves `target`
// untouched) on any failure.
bool writeFileAtomically(const std::filesystem::path& target, const std::string& contents);

}  // namespace lumora::platform
