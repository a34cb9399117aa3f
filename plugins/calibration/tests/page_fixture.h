#pragma once

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "controller_fixture.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/uikit/theme_environment_qt.h"

namespace lumora::calibration::testing {

// The folder for pictures a reviewer looks at: LUMORA_TEST_ARTIFACTS, else the build's own folder.
inline std::filesystem::path artifactsFolder() {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    std::filesystem::path path = folder != nullptr && *folder ? folder : CHROMASET_ARTIFACTS;
    std::filesystem::create_directories(path);
    return path;
}

// A page over the controller fixture, the generated bundle and a theme environment of its own, shown
// in a window of its own size as the host shows it.
struct PageFixture : ControllerFixture {
    platform::MemoryUserDefaults defaults;
    sdk::ThemeEnvironment theme{defaults};
    sdk::BundlePtr bundle = sdk::Bundle::open(CHROMASET_BUNDLE_DIR);
    QWidget window;

    explicit PageFixture(const std::string& themeKey = "velmorTheme") {
        if (const auto key = sdk::themeKeyFromString(themeKey)) {
            theme.selectTheme(*key);
        }
        window.setObjectName("host");
        window.setStyleSheet("#host { background: #1B1E25; }");
        sdk::withThemeEnvironment(window, theme);
    }
    // Hosts the page in the window and shows it, as the host does when the feature is chosen.
    template <typename Page>
    Page* showPage(Page* page) {
        page->setParent(&window);
        window.resize(page->size());
        window.show();
        page->show();
        QApplication::processEvents();
        return page;
    }
    // Runs both queues and lets Qt handle what they caused.
    void settleAll() {
        settle();
        QApplication::processEvents();
        settle();
    }
    bool savePicture(const std::string& fileName) {
        QApplication::processEvents();
        return window.grab().save(QString::fromStdString((artifactsFolder() / fileName).string()), "PNG");
    }
};

}  // namespace lumora::calibration::testing
