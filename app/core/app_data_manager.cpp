#include "lumora/app/app_data_manager.h"

#include <array>
#include <system_error>

#include "lumora/contract/file_logger.h"
#include "lumora/platform/paths.h"

namespace lumora::app {
namespace fs = std::filesystem;
namespace {

// Absolute, without "." or ".." parts and without a trailing separator, so that the text plug-ins
// build paths from never ends in "/".
fs::path cleanFolder(const fs::path& folder) {
    std::error_code error;
    fs::path clean = fs::absolute(folder, error);
    if (error) {
        clean = folder;
    }
    clean = clean.lexically_normal();
    std::string text = clean.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

AppDataManager::AppDataManager(sdk::LoggerPtr logger)
    : AppDataManager(std::move(logger), platform::Paths::dataFolder(), sdk::sharedFileLogger()) {}

AppDataManager::AppDataManager(sdk::LoggerPtr logger, const fs::path& baseFolder, sdk::FileLogger& sdkLogger)
    : appBaseUrl_(cleanFolder(baseFolder)),
      loggerUrl_(appBaseUrl_ / "Logs"),
      pluginsUrl_(appBaseUrl_ / "Plugins"),
      settingUrl_(appBaseUrl_ / "Settings"),
      userConfigUrl_(appBaseUrl_ / "UserConfig"),
      sdkLogger_(sdkLogger) {
    // The SDK's log first, so that the application's logger finds the new file to attach to.
    (void)sdkLogger_.initLogFile(loggerUrl_.string());
    logger_ = std::move(logger);
    if (logger_) {
        (void)logger_->initLogFile(loggerUrl_.string());
    }
}

bool AppDataManager::createFolders() {
    const std::array<const fs::path*, 5> folders{&appBaseUrl_, &loggerUrl_, &pluginsUrl_, &settingUrl_,
                                                 &userConfigUrl_};
    bool allCreated = true;
    for (const fs::path* folder : folders) {
        std::error_code error;
        const fs::file_status status = fs::status(*folder, error);
        bool ok = fs::is_directory(status);
        if (!ok && !fs::exists(status)) {
            ok = fs::create_directories(*folder, error) || fs::is_directory(*folder, error);
        }
        // A plain file where a folder belongs is a failure too: nothing could be stored in it. The other
        // folders are still made, so the rest of the data folder works.
        if (!ok) {
            sdkLogger_.logError("Can't create " + folderUrlText(*folder));
            allCreated = false;
        }
    }
    return allCreated;
}

std::string AppDataManager::folderUrlText(const fs::path& folder) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (const unsigned char c : folder.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 0x0F];
        }
    }
    if (text.back() != '/') {
        text += '/';
    }
    return text;
}

}  // namespace lumora::app
