#pragma once

#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumora/testing/null_main_app_service.h"
#include "lumora/uikit/theme_environment.h"
#include "model/veyra_plugin.h"
#include "pages/settings_look.h"
#include "pages_fixture.h"

namespace lumora::veyra::testing {

// A host that records the pages it is asked to jump to.
class JumpRecordingHost : public lumora::testing::NullMainAppService {
public:
    void jumpToPage(const std::string& pageName) override { jumps.push_back(pageName); }
    std::vector<std::string> jumps;
};

// The pages' fixture with a theme environment of its own and the page context built over it.
struct PagesWidgetFixture : PagesFixture {
    PageContext context(std::int64_t identifier = 1) {
        PageContext page;
        page.identifer = identifier;
        page.host = host;
        page.settings = &settings;
        page.channel = &channel;
        page.mainQueue = queue;
        page.themeProvider = &theme;
        page.bundle = ownResourceBundle();
        // The test program is not the plug-in's library: the images come from the build's bundle, as the
        // host hands the plug-in its own.
        if (const char* resources = std::getenv("LUMORA_VEYRA_RESOURCES")) {
            page.ownBundle = sdk::Bundle::open(resources);
            page.bundle = page.bundle ? page.bundle : page.ownBundle;
        }
        return page;
    }

    platform::MemoryUserDefaults themeStore;
    sdk::ThemeEnvironment theme{themeStore};
    std::shared_ptr<JumpRecordingHost> host = std::make_shared<JumpRecordingHost>();
};

// The folder for pictures a reviewer looks at: LUMORA_TEST_ARTIFACTS, else the temporary folder.
inline std::filesystem::path artifactsFolder() {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    std::filesystem::path path =
        folder != nullptr && *folder ? folder : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(path);
    return path;
}

inline bool savePicture(QWidget& widget, const std::string& fileName) {
    return widget.grab().save(QString::fromStdString((artifactsFolder() / fileName).string()), "PNG");
}

// A page's picture as the window shows it: over the ground the window paints in the look, not over
// the ground a top-level widget gets.
inline bool savePicture(QWidget& widget, const std::string& fileName, const sdk::ThemeEnvironment& theme) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(windowGroundColor(settingsLook(theme)));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.save(QString::fromStdString((artifactsFolder() / fileName).string()), "PNG");
}

}  // namespace lumora::veyra::testing
