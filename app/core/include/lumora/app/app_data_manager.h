#pragma once

#include <filesystem>
#include <string>

#include "lumora/contract/logger.h"

namespace lumora::sdk {
class FileLogger;
}

namespace lumora::app {

// The application's data folders as the rest of the application needs them.
class IAppDataManager {
public:
    virtual ~IAppDataManager() = default;

    virtual const std::filesystem::path& appBaseUrl() const = 0;
    virtual const std::filesystem::path& loggerUrl() const = 0;
    virtual const std::filesystem::path& pluginsUrl() const = 0;
    // Creates the missing folders, each one tried; true when every one of them is a folder afterwards.
    virtual bool createFolders() = 0;
};

// The data folder with its "Logs", "Plugins", "Settings" and "UserConfig" folders. Creating it opens
// the service log in "Logs" (the SDK's shared log first, then the given logger on the same file).
// Created and used on the main thread; the paths never change afterwards.
class AppDataManager final : public IAppDataManager {
public:
    // The data folder of this machine (platform::Paths::dataFolder()) and the SDK's shared log.
    explicit AppDataManager(sdk::LoggerPtr logger);
    AppDataManager(sdk::LoggerPtr logger, const std::filesystem::path& baseFolder,
                   sdk::FileLogger& sdkLogger);

    const std::filesystem::path& appBaseUrl() const override { return appBaseUrl_; }
    const std::filesystem::path& loggerUrl() const override { return loggerUrl_; }
    const std::filesystem::path& pluginsUrl() const override { return pluginsUrl_; }
    const std::filesystem::path& settingUrl() const { return settingUrl_; }
    const std::filesystem::path& userConfigUrl() const { return userConfigUrl_; }
    bool createFolders() override;

    // The data folder as plug-ins see it: an absolute path without a trailing separator.
    std::string dataFolder() const { return appBaseUrl_.string(); }

    // "file://" + the percent-encoded path + "/": how a folder appears in messages.
    static std::string folderUrlText(const std::filesystem::path& folder);

private:
    std::filesystem::path appBaseUrl_;
    std::filesystem::path loggerUrl_;
    std::filesystem::path pluginsUrl_;
    std::filesystem::path settingUrl_;
    std::filesystem::path userConfigUrl_;
    sdk::LoggerPtr logger_;
    sdk::FileLogger& sdkLogger_;
};

}  // namespace lumora::app
