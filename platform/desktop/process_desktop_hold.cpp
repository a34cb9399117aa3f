// The desktop's services of a process not ours, opened through the same three steps as a program's own
// (DesktopServices::open), once per process.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/system_log.h"

namespace lumora::platform {

namespace {

// The set the libraries of a process not ours opened: never destroyed, since host threads may still
// call in while the process exits; its services are shut down at the last hold's end or at exit.
struct LibraryDesktop {
    std::mutex mutex;
    int holds = 0;
    bool exited = false;
    bool exitHandler = false;
    std::unique_ptr<Syslog> log;
    std::unique_ptr<DesktopServices> services;
};

LibraryDesktop& libraryDesktop() {
    static auto* state = new LibraryDesktop;
    return *state;
}

void closeLibraryDesktop(LibraryDesktop& state) {
    if (state.services) state.services->shutDown();
    state.services.reset();
}

}  // namespace

ProcessDesktopHold::ProcessDesktopHold() {
    auto& state = libraryDesktop();
    std::lock_guard lock(state.mutex);
    ++state.holds;
    if (state.services || state.exited || processDesktopServicesOpen()) return;
    DesktopOpenRequest request;
    request.facts = readDesktopFacts([](const char* name) { return std::getenv(name); }, {}, false);
    request.services = hostDesktopServices();
    request.queue = mainQueuePtr();
    if (!state.log) state.log = std::make_unique<Syslog>("com.kavo.LumoraCenter.VeyraHost");
    request.log = state.log.get();
    state.services = DesktopServices::open(std::move(request));
    if (!std::exchange(state.exitHandler, true)) {
        // Registered after everything the opening made, so it runs before any of that is destroyed.
        std::atexit([] {
            auto& exiting = libraryDesktop();
            std::lock_guard guard(exiting.mutex);
            exiting.exited = true;
            closeLibraryDesktop(exiting);
        });
    }
}

ProcessDesktopHold::~ProcessDesktopHold() {
    auto& state = libraryDesktop();
    std::lock_guard lock(state.mutex);
    if (--state.holds == 0) closeLibraryDesktop(state);
}

}  // namespace lumora::platform
