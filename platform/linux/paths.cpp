#include "lumora/platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace lumora::platform {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under home.
std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& underHome) {
    std::filesystem::path base = environment(variable);
    if (base.empty() || !base.is_absolute()) {
        base = Paths::homeFolder() / underHome;
    }
    return base;
}

}  // namespace

std::filesystem::path Paths::homeFolder() {
    if (auto home = environment("HOME"); !home.empty()) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path Paths::dataFolder() {
    if (auto overridden = environment("LUMORA_DATA_DIR"); !overridden.empty()) {
        return overridden;
    }
    return xdgFolder("XDG_DATA_HOME", ".local/share") / "Kavo" / "LumoraCenter";
}

std::filesystem::path Paths::cacheFolder() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path Paths::configFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path Paths::desktopFolder() {
    if (auto desktop = environment("XDG_DESKTOP_DIR"); !desktop.empty()) {
        return desktop;
    }
    std::error_code error;
    auto desktop = homeFolder() / "Desktop";
    if (std::filesystem::is_directory(desktop, error)) {
        return desktop;
    }
    return homeFolder();
}

std::string Paths::temporaryFolderText() {
    std::string folder = environment("TMPDIR");
    if (folder.empty()) {
        folder = "/tmp/";
    }
    if (folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = Paths::temporaryFolderText() + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

bool writeFileAtomically(const std::filesystem::path& target, const std::string& contents) {
    std::string temporary = target.string() + ".tmp-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // mkstemp creates the file 0600; files we keep follow the user's umask like any other.
    const mode_t mask = umask(0);
    umask(mask);
    ok = ok && fchmod(fd, 0666 & ~mask) == 0;
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), target.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace lumora::platform
