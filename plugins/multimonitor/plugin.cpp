// The Tessaly plug-in file: createPlugin and the builder, the only exported symbol.
#include "lumora/contract/plugin_builder.h"
#include "lumora/contract/product_settings.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/workspace.h"
#include "shell/tessaly.h"

#ifdef TESSALY_WITH_PAGES
#include <QGuiApplication>
#include <QMessageBox>

#include "lumora/uikit/theme_environment.h"
#include "pages/multi_screen_view.h"
#include "pages/overlay_windows.h"
#endif

namespace lumora::multimonitor {
namespace {

// The plug-in with the services of the running program and, where the build has them, its windows.
class TessalyPlugin final : public Tessaly {
public:
    // Makes the link queue and hands it to the private constructor. The base class is built before
    // `links_` exists, so the queue must already be a parameter when `pages(links)` runs.
    TessalyPlugin(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
                  sdk::BundlePtr bundle)
        : TessalyPlugin(logger, std::move(eventCollector), host, bundle,
                        std::make_shared<platform::SerialQueue>("Tessaly.links")) {}

private:
    // `logger`, `host` and `bundle` are copied, not moved, because several base arguments read
    // them and their order of evaluation is unspecified. Only the event collector, used once, is
    // moved.
    TessalyPlugin(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
                  sdk::BundlePtr bundle, std::shared_ptr<platform::SerialQueue> links)
        : Tessaly(logger, std::move(eventCollector), host, bundle, programServices(bundle, host, logger),
                  pages(links)),
          links_(std::move(links)) {}

    // Static, like `programServices`, because it runs while the base's arguments are evaluated,
    // before any member can be used.
    static PageFactory pages([[maybe_unused]] const std::shared_ptr<platform::SerialQueue>& links) {
#ifdef TESSALY_WITH_PAGES
        // The desktop's opener can take seconds: it runs on the plug-in's own queue, never the GUI thread.
        std::weak_ptr<platform::SerialQueue> queue = links;
        PageLinks pageLinks{
            faqAddress(sdk::productSettings().supportSite),
            [queue](const std::string& address, std::function<void(const std::string&)> unopened) {
                // The factory holds the queue weakly, so a page cannot keep it alive. Once the
                // plug-in has released it, a click does nothing and `unopened` is not called.
                if (auto q = queue.lock()) {
                    q->post([address, unopened = std::move(unopened)] {
                        if (!platform::systemWorkspace().open(address) && unopened) {
                            // This runs on the link queue's thread, so the callback has to switch
                            // to the GUI thread itself before it touches a widget.
                            unopened(address);
                        }
                    });
                }
            },
            {}};  // the page's view says what happens when nothing opened it
        return [pageLinks](const sdk::LumoraDevicePtr&, std::int64_t, sdk::ThemeEnvironment& themeProvider,
                           const sdk::BundlePtr& bundle,
                           const std::shared_ptr<MultiScreenController>& controller) -> QWidget* {
            return new MultiScreenView(controller, themeFromKey(themeProvider.currentTheme().key()), bundle,
                                       themeProvider, showAlert, pageLinks);
        };
#else
        return {};
#endif
    }

#ifdef TESSALY_WITH_PAGES
    // `exec` runs a nested event loop and returns only when the box is closed, so this belongs on
    // the GUI thread.
    static void showAlert(const std::string& message, const std::string& button) {
        QMessageBox box;
        box.setWindowTitle(QGuiApplication::applicationDisplayName());
        box.setText(QString::fromStdString(message));
        box.addButton(QString::fromStdString(button), QMessageBox::AcceptRole);
        box.exec();
    }
#endif

    static ControllerServices programServices(const sdk::BundlePtr& bundle,
                                              const sdk::MainAppServicePtr& host,
                                              const sdk::LoggerPtr& logger) {
        ControllerServices services =
            defaultControllerServices(chooseResourceBundle(bundle, logger), host, logger);
#ifdef TESSALY_WITH_PAGES
        // The overlay host is added after the defaults because it takes the chosen bundle and the
        // window control from them. The control is asked at each call, not once here; without one,
        // windows count as composited.
        services.overlayHost = std::make_shared<QtOverlayHost>(
            services.bundle,
            [windows = services.windowControl] { return !windows || windows->compositesWindows(); });
#endif
        return services;
    }

    // The lasting owner of the link queue. As a member of the derived class it is destroyed before
    // the base, so the weak pointers in the base's page factory expire first.
    std::shared_ptr<platform::SerialQueue> links_;
};

using TessalyBuilder = sdk::FunctionPluginBuilderFor<TessalyPlugin>;

}  // namespace
}  // namespace lumora::multimonitor

LUMORA_EXPORT_PLUGIN(lumora::multimonitor::TessalyBuilder)
