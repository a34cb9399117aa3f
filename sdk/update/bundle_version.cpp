/*
 * Builds the application's version text from an Info.json that lies one level above the
 * executable's directory. The path lookup feeds the file reader, whose text goes to the formatter;
 * a failure on the way ends in placeholder words, not an error.
 */
#include "lumora/update/bundle_version.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace lumora::sdk {

std::optional<std::filesystem::path> mainBundleInfoPath() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    // Two steps up from the program: /opt/app/bin/tool gives /opt/app/Info.json.
    auto info = executable.parent_path().parent_path() / "Info.json";
    if (!std::filesystem::is_regular_file(info, error)) {
        return std::nullopt;
    }
    return info;
}

std::string bundleVersionText(const std::optional<std::string>& infoJson) {
    nlohmann::json info;
    if (infoJson) {
        // With exceptions off, malformed text yields a discarded value, which is no object, so
        // both parts read "Unknown".
        info = nlohmann::json::parse(*infoJson, nullptr, false);
    }
    auto part = [&info](const char* key) -> std::string {
        if (info.is_object()) {
            if (const auto value = info.find(key); value != info.end() && value->is_string()) {
                return value->get<std::string>();
            }
        }
        return "Unknown";
    };
    // "1.2" and "345" give "1.2.345"; without usable JSON the result is "Unknown.Unknown".
    return part("CFBundleShortVersionString") + "." + part("CFBundleVersion");
}

std::string mainBundleVersionText() {
    std::optional<std::string> text;
    if (const auto path = mainBundleInfoPath()) {
        std::ifstream file(*path);
        std::stringstream contents;
        contents << file.rdbuf();
        text = contents.str();
    }
    return bundleVersionText(text);
}

}  // namespace lumora::sdk
