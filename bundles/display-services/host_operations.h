#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/host_desktop.h"

namespace lumora::macservice {

// The pointer, screen and window operations of the host application. Pointer moves, full-screen
// changes and the deferred step of a window move run on `mainQueue`; the rest on the caller's thread.
class HostOperations {
public:
    static constexpr std::chrono::milliseconds kFullScreenExitDelay{1000};

    HostOperations(std::shared_ptr<platform::HostDesktop> desktop,
                   std::shared_ptr<platform::DispatchQueue> mainQueue,
                   std::function<void(const std::string&)> console);

    void moveMouse(std::int32_t x, std::int32_t y);
    std::int64_t getDisplayIDFromMouse();
    double getMouseX();
    double getMouseY();
    void moveMouseToDisplay(std::int32_t displayId);
    std::int64_t getK7DisplayId();
    std::string getMainDisplayResolution();
    void moveWindowToDisplay(std::int32_t index);
    void setWindowFullscreen(bool on);
    std::int32_t checkUnityDisplayScreen();

private:
    void whenWindowSettled(platform::Task step);

    std::shared_ptr<platform::HostDesktop> desktop_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    std::function<void(const std::string&)> console_;
    std::mutex mutex_;
    // While a window move waits for the window to leave full screen, later window steps wait behind it.
    bool movePending_ = false;
    std::vector<platform::Task> afterMove_;
};

// A number as its shortest text that reads back as the same double, whole numbers with ".0".
std::string shortestDecimal(double value);

// Registers a callback for the host's termination (process exit); each call adds one more.
void registerTerminateCallback(void (*callback)());

}  // namespace lumora::macservice
