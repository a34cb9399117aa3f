// Draws one view of the glasses plug-in offscreen to a PNG file, over in-memory settings and a
// channel that reaches no host, so that a person can look at a page or editor without the glasses:
//   veyra-render --view NAME --theme KEY --out FILE      (veyra-render --list names the views)

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "layout/render_views.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "model/glasses_settings.h"
#include "model/veyra_ipc.h"
#include "pages/settings_look.h"

namespace {

using namespace lumora;

constexpr const char* kUsage =
    "usage: veyra-render --view NAME --theme KEY --out FILE [--bundle DIR] [--probe]\n"
    "       veyra-render --list\n"
    "Draws a view of the glasses plug-in offscreen to a PNG file. KEY is velmorTheme, qorTheme or\n"
    "standardTheme (any other key draws the standard look). --bundle names the plug-in's resource\n"
    "folder; without it the build's framework resources are used. The view lies on the application\n"
    "window's ground of the look; --probe paints it over the kit's probe colour instead, so that a\n"
    "check can tell what the view does not paint itself.\n";

QString argument(const QStringList& args, const char* name) {
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

int render(const veyra::RenderView& view, const sdk::ThemeKey& key, const QString& out,
           const sdk::BundlePtr& bundle, bool probe) {
    platform::MemoryUserDefaults defaults;
    // Nothing drains the queue: time-outs and delayed work never run in a still picture.
    auto queue = std::make_shared<platform::ManualQueue>();
    veyra::GlassesSettings settings(defaults, queue);
    veyra::VeyraIPC channel(std::make_shared<platform::SimulatedMessageBus>(), queue);
    sdk::ThemeEnvironment theme(defaults);
    theme.selectTheme(key);

    veyra::PageContext context;
    context.settings = &settings;
    context.channel = &channel;
    context.mainQueue = queue;
    context.themeProvider = &theme;
    // The tool is not the plug-in's library, so the views cannot find the plug-in's own resources
    // from their code's path: the bundle is handed in as both.
    context.bundle = bundle;
    context.ownBundle = bundle;

    std::unique_ptr<QWidget> widget(view.make(context));
    if (!widget) {
        std::fprintf(stderr, "veyra-render: the view %s made no widget\n", view.name.c_str());
        return 1;
    }
    if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized)) {
        widget->resize(widget->sizeHint().expandedTo(QSize(1, 1)));
    }
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    QApplication::processEvents();
    QImage image(widget->size(), QImage::Format_ARGB32);
    // The views lie in the application's window, whose ground shows through their translucent parts: a
    // picture shows that ground, or the probe where a check must tell what the view paints itself.
    image.fill(probe ? sdk::kProbeColor : veyra::windowGroundColor(veyra::settingsLook(key)));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "veyra-render: could not write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s %dx%d\n", qPrintable(out), image.width(), image.height());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QApplication::setFont(sdk::kitFont(13));
    const QStringList args = app.arguments();
    if (args.contains("--list")) {
        for (const auto& view : veyra::renderViews()) {
            std::printf("%s\n", view.name.c_str());
        }
        return 0;
    }
    const QString name = argument(args, "--view");
    const QString theme = argument(args, "--theme");
    const QString out = argument(args, "--out");
    if (name.isEmpty() || theme.isEmpty() || out.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const auto view = veyra::findRenderView(name.toStdString());
    if (!view) {
        std::fprintf(stderr, "veyra-render: no view named %s (see --list)\n", qPrintable(name));
        return 2;
    }
    QString bundleDir = argument(args, "--bundle");
    if (bundleDir.isEmpty()) {
        bundleDir = QStringLiteral(VEYRA_RENDER_DEFAULT_BUNDLE);
    }
    // A picture without the plug-in's images would pass for the page: no bundle, no picture.
    const sdk::BundlePtr bundle = sdk::Bundle::open(bundleDir.toStdString());
    if (!bundle) {
        std::fprintf(stderr, "veyra-render: no plug-in bundle at %s (name one with --bundle)\n",
                     qPrintable(bundleDir));
        return 1;
    }
    return render(*view, sdk::ThemeKey(theme.toStdString()), out, bundle, args.contains("--probe"));
}
