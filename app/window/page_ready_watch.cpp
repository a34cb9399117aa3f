#include "lumora/app/page_ready_watch.h"

#include <QTimer>
#include <memory>

#include "lumora/app/main_window.h"

namespace lumora::app {

PageReadyWatch::PageReadyWatch(MainWindowModel& model, std::string featureName)
    : model_(model), featureName_(std::move(featureName)) {}

PageReadyWatch::State PageReadyWatch::look() {
    const MainWindowParts& parts = model_.parts();
    const bool choosing =
        !parts.devicesList->deviceList.get().empty() && !parts.pluginManager->currentDevice.get();
    if (parts.applicationSetting->isShowingBusyView.get() || choosing) {
        // The overlay covers a feature reload or a page reading its values; without a current monitor
        // the reload has not started.
        quietLooks_ = 0;
        return State::waiting;
    }
    if (!featureName_.empty()) {
        const auto& current = parts.pluginManager->currentFeature.get();
        const bool shown =
            model_.currentPage() == WindowPage::feature && current && current->featureName == featureName_;
        if (!shown) {
            // A link never becomes the current page: its address is opened once, and the window,
            // which keeps its page, is pictured as it is rather than tapped again until the limit.
            const std::optional<sdk::FeatureInfo> listed = model_.listedFeatureNamed(featureName_);
            if (listed && listed->featureType == sdk::FeatureType::hyperlink) {
                model_.tapFeature(*listed);
                return State::link;
            }
            if (model_.tapFeatureNamed(featureName_)) {
                quietLooks_ = 0;
                return State::waiting;
            }
            // Not listed once the sidebar has settled: the monitor has no such feature.
            return ++quietLooks_ >= kQuietLooks ? State::featureMissing : State::waiting;
        }
    }
    return ++quietLooks_ >= kQuietLooks ? State::ready : State::waiting;
}

void whenPageReady(MainWindow& window, std::string featureName, std::chrono::milliseconds limit,
                   std::function<void(PageReadyWatch::State)> done) {
    auto watch = std::make_shared<PageReadyWatch>(window.model(), featureName);
    auto* timer = new QTimer(&window);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MainWindowModel* model = &window.model();
    QObject::connect(timer, &QTimer::timeout, &window,
                     [timer, watch, deadline, model, featureName, done = std::move(done)] {
                         PageReadyWatch::State state = watch->look();
                         if (state == PageReadyWatch::State::waiting) {
                             if (std::chrono::steady_clock::now() < deadline) {
                                 return;
                             }
                             // A feature that never came to the sidebar is missing, not merely slow.
                             if (!featureName.empty() && !model->listedFeatureNamed(featureName)) {
                                 state = PageReadyWatch::State::featureMissing;
                             }
                         }
                         timer->stop();
                         timer->deleteLater();
                         done(state);
                     });
    timer->start(100);
}

}  // namespace lumora::app
