#pragma once

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumora::multimonitor::testing {

// The folder for pictures a reviewer looks at: LUMORA_TEST_ARTIFACTS, else the temporary folder.
inline std::filesystem::path artifactsFolder() {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    std::filesystem::path path =
        folder != nullptr && *folder ? folder : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(path);
    return path;
}

// Renders the widget offscreen into a PNG of the artifacts folder; true when it was written.
inline bool savePicture(QWidget& widget, const std::string& fileName) {
    return widget.grab().save(QString::fromStdString((artifactsFolder() / fileName).string()), "PNG");
}

}  // namespace lumora::multimonitor::testing
