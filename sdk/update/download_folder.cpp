#include "download_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "lumora/update/update_error.h"

namespace lumora::sdk {

UpdateError UpdateError::posix(int error, const std::string& what) {
    return {kPOSIXErrorDomain, error, what + ": " + std::strerror(error)};
}

namespace update_detail {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> installerFileName(const std::string& encodedPath) {
    const std::string encoded = encodedPath.substr(encodedPath.find_last_of('/') + 1);
    std::string name;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            name.push_back(encoded[i]);
            continue;
        }
        if (i + 2 >= encoded.size() || hexValue(encoded[i + 1]) < 0 || hexValue(encoded[i + 2]) < 0) {
            return std::nullopt;
        }
        name.push_back(static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2])));
        i += 2;
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

void preparePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw UpdateError::posix(errno, "cannot create " + folder.string());
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        throw UpdateError::posix(errno, "cannot examine " + folder.string());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        throw UpdateError::posix(ENOTDIR, folder.string() + " is no private folder of this user");
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        throw UpdateError::posix(errno, "cannot make " + folder.string() + " private");
    }
}

std::filesystem::path partialDownloadPath(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "." + string.
    std::string name(1, '.');
    name += target.filename().string();
    name += '.';
    name += suffix;
    name += ".part";
    return target.parent_path() / name;
}

}  // namespace update_detail
}  // namespace lumora::sdk
