// The Tessaly plug-in file: createPlugin and the builder, the only exported symbol.
#include "lumora/contract/plugin_builder.h"
#include "shell/tessaly.h"

#ifdef TESSALY_WITH_PAGES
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
    TessalyPlugin(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
                  sdk::BundlePtr bundle)
        : Tessaly(logger, std::move(eventCollector), host, bundle, programServices(bundle, host, logger),
                  {}) {}

private:
    static PageFactory pages() {
#ifdef TESSALY_WITH_PAGES
        return [](const sdk::LumoraDevicePtr&, std::int64_t, sdk::ThemeEnvironment& themeProvider,
                  const sdk::BundlePtr& bundle,
                  const std::shared_ptr<MultiScreenController>& controller) -> QWidget* {
            return new MultiScreenView(controller, themeFromKey(themeProvider.currentTheme().key()), bundle,
                                       [](const std::string& message, const std::string& button) {
                                           QMessageBox box;
                                           box.setText(QString::fromStdString(message));
                                           box.addButton(QString::fromStdString(button),
                                                         QMessageBox::AcceptRole);
                                           box.exec();
                                       });
        };
#else
        return {};
#endif
    }

    static ControllerServices programServices(const sdk::BundlePtr& bundle,
                                              const sdk::MainAppServicePtr& host,
                                              const sdk::LoggerPtr& logger) {
        ControllerServices services =
            defaultControllerServices(chooseResourceBundle(bundle, logger), host, logger);
#ifdef TESSALY_WITH_PAGES
        services.overlayHost = std::make_shared<QtOverlayHost>(services.bundle);
#endif
        return services;
    }
};

using TessalyBuilder = sdk::FunctionPluginBuilderFor<TessalyPlugin>;

}  // namespace
}  // namespace lumora::multimonitor

LUMORA_EXPORT_PLUGIN(lumora::multimonitor::TessalyBuilder)
