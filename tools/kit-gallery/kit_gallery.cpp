// Renders every control of the UI kit in every state, once per look, to PNG files, so that a person
// can look at the kit without the application:  kit-gallery --out DIR  (runs offscreen).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "gallery_sheet.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace {

using namespace lumora::sdk;
using namespace lumora::gallery;

bool renderLook(const ThemeKey& key, const QDir& out, lumora::platform::ManualQueue& queue) {
    lumora::platform::MemoryUserDefaults defaults;
    ThemeEnvironment theme(defaults);
    theme.selectTheme(key);

    QWidget page;
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, pageColor(key));
    page.setPalette(palette);
    Sheet sheet(theme, page);

    GalleryState state;
    std::vector<std::function<void()>> later;
    Gallery gallery{sheet, theme, state, later, queue};
    // Top to bottom, the order in which the sheet shows the families.
    for (auto* add : {addButtons, addCheckboxes, addScrollViews, addDialogs, addDropdowns, addSliders,
                      addSwitches, addRadioButtons, addTextFields, addTextPopup, addStepViews}) {
        add(gallery);
    }

    page.resize(sheet.size());
    page.show();
    for (const auto& open : later) open();
    QImage image(page.size(), QImage::Format_ARGB32);
    image.fill(pageColor(key));
    page.render(&image);
    const QString file = out.filePath(QString::fromStdString(key.key()) + ".png");
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "kit-gallery: could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QApplication::setFont(kitFont(13));
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf("usage: kit-gallery --out DIR\n");
        return 0;
    }
    const int at = args.indexOf("--out");
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: kit-gallery --out DIR\n");
        return 2;
    }
    const QDir out(args.at(at + 1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "kit-gallery: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    lumora::platform::ManualQueue queue;  // the timer dialog's time-out never runs here
    bool ok = true;
    for (const ThemeKey& key : themes()) {
        ok = renderLook(key, out, queue) && ok;
    }
    return ok ? 0 : 1;
}
