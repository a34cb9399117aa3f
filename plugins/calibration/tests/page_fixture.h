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
    sdk::BundlePtr bundle = controller->bundle();
    QWidget window;

    // The controllers and the pages share the generated bundle, as in the plug-in.
    explicit PageFixture(const std::string& themeKey = "velmorTheme")
        : ControllerFixture(std::make_shared<ScriptedVCPAPI>(), nullptr,
                            sdk::Bundle::open(CHROMASET_BUNDLE_DIR)) {
        if (const auto key = sdk::themeKeyFromString(themeKey)) {
            theme.selectTheme(*key);
        }
        // A palette, not a style sheet: a sheet would restyle every widget of the page under it.
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, QColor("#1B1E25"));
        window.setPalette(ground);
        window.setAutoFillBackground(true);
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
