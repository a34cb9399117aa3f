#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace lumora::app {

class MainWindow;
class MainWindowModel;

// Decides when the window's page can be pictured for review: a monitor is chosen, the asked feature (if
// any) is the current one, and the busy overlay has stayed off for a few looks in a row, so a page that
// reads its values behind the overlay is shown with them. A feature the settled sidebar does not list
// is missing. Main thread only.
class PageReadyWatch {
public:
    // link: the named feature is a link, opened once; the window keeps its page, ready as it is.
    enum class State { waiting, ready, featureMissing, link };
    // Looks in a row without the overlay before the page counts as ready.
    static constexpr int kQuietLooks = 3;

    // An empty name asks for whatever page the window chose itself.
    PageReadyWatch(MainWindowModel& model, std::string featureName);

    // One look at the window; taps the named feature once the sidebar lists it.
    State look();

private:
    MainWindowModel& model_;
    std::string featureName_;
    int quietLooks_ = 0;
};

// Looks every 100 ms until the page is ready or the feature is missing, at most `limit`; then calls
// `done` with the last state (waiting: the limit passed with the page still busy; a named feature not
// listed by then is missing).
void whenPageReady(MainWindow& window, std::string featureName, std::chrono::milliseconds limit,
                   std::function<void(PageReadyWatch::State)> done);

}  // namespace lumora::app
