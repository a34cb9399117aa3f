#pragma once

// The window's fixtures: the application core's fake plug-ins and loader, a manual main queue that
// also stands in for the background queue, in-memory defaults, and an update channel that reaches
// no server.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "lumora/app/main_window_model.h"
#include "lumora/platform/http_client.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/update/software_update_information.h"
#include "test_support.h"

namespace lumora::app::testing {

// Answers every request with a refused connection and counts them.
class CountingHttpClient final : public platform::HttpClient {
public:
    platform::HttpResult send(const platform::HttpRequest&, const platform::TransferControl& = {}) override {
        ++requests;
        return refused();
    }
    platform::HttpResult download(const platform::HttpRequest&, const std::filesystem::path&,
                                  const platform::TransferControl& = {}) override {
        ++requests;
        return refused();
    }
    std::atomic<int> requests{0};

private:
    static platform::HttpResult refused() {
        platform::HttpResult result;
        result.error = platform::HttpError{platform::HttpErrorKind::cannotConnect, "refused", 0};
        return result;
    }
};

// Everything the main window is built from, with recorders for what it does to the desktop. The
// plug-in set's queue is the main queue and stands in for the background queue too.
class WindowFixture : public FakePluginSet {
public:
    WindowFixture();
    ~WindowFixture();

    // Function plug-ins in load order, each offering the given features for every monitor.
    void loadPlugins(const std::vector<std::pair<std::string, std::vector<std::string>>>& plugins);
    MainWindowParts parts();
    std::shared_ptr<MainWindowModel> makeModel();
    // An update channel that reaches no server, its checks run on `checks` (the fixture's own: on `queue`).
    std::shared_ptr<sdk::SoftwareUpdateInformation> makeUpdateChannel(
        std::shared_ptr<platform::DispatchQueue> checks);

    static sdk::LumoraDevicePtr monitor(const std::string& name, const std::string& serial);
    std::string currentFeatureName() const;

    platform::MemoryUserDefaults defaults;
    sdk::ThemeEnvironment theme{defaults};
    std::shared_ptr<DevicesViewModel> devices = std::make_shared<DevicesViewModel>();
    std::shared_ptr<ApplicationSetting> setting = std::make_shared<ApplicationSetting>();
    std::shared_ptr<UserPreferences> preferences = std::make_shared<UserPreferences>(defaults);
    std::shared_ptr<CountingHttpClient> http = std::make_shared<CountingHttpClient>();
    std::shared_ptr<sdk::SoftwareUpdateInformation> update;
    LocalNotificationCenter center;

    std::vector<std::string> console;
    std::vector<bool> tapSwitches;  // every switch of the brightness tap, in order
    bool trusted = true;
    int prompts = 0;
    std::vector<std::string> opened;
    bool browserOpens = true;  // what the desktop's opener answers
};

}  // namespace lumora::app::testing
