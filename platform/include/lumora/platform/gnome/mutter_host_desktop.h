#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/host_desktop.h"

namespace sdbus {
class IConnection;
}

namespace lumora::platform {

// The glasses' host's desktop on GNOME. Its displays and screens are GNOME's monitors (MutterDisplays),
// placed about the primary monitor (the main display at 0,0, as displayplacer lists them). The pointer
// goes through GNOME's remote desktop on the process's session-bus connection, from its first use on
// (a program that never asks for the pointer starts no remote desktop): one remote-desktop
// session whose screen cast records every monitor with the cursor as metadata, so the pointer's place
// is read from the casts' cursor metadata and moved by absolute motion on the monitor's cast. Where
// GNOME offers no remote desktop, the pointer's place is not known (the answers say so, as the stand-in
// does) and moves do nothing. The host's main window is another backend's (`windows`), so that a window
// control of the desktop's can be put in its place. Thread-safe.
class MutterHostDesktop final : public HostDesktop {
public:
    static std::shared_ptr<MutterHostDesktop> open(std::shared_ptr<sdbus::IConnection> connection,
                                                   std::shared_ptr<MutterDisplays> displays,
                                                   std::shared_ptr<HostDesktop> windows);
    ~MutterHostDesktop() override;
    MutterHostDesktop(const MutterHostDesktop&) = delete;
    MutterHostDesktop& operator=(const MutterHostDesktop&) = delete;

    // Why the pointer is not GNOME's, once it was asked for and is not; empty otherwise.
    std::string pointerProblem() const;
    // Ends the remote-desktop session and its casts.
    void shutDown();

    std::vector<std::uint32_t> activeDisplays() override;
    std::optional<DisplayBounds> displayBounds(std::uint32_t displayId) override;
    std::optional<PointerLocation> pointerLocation() override;
    void warpPointer(double x, double y) override;
    void associateMouseAndPointer(bool associated) override;
    std::vector<DesktopScreen> screens() override;
    bool hasMainWindow() override;
    std::optional<std::size_t> mainWindowScreen() override;
    bool mainWindowIsFullScreen() override;
    void toggleMainWindowFullScreen() override;
    void setMainWindowFrame(const DisplayBounds& frame) override;

    class Pointer;  // the remote-desktop session with its monitors' casts

private:
    MutterHostDesktop(std::shared_ptr<sdbus::IConnection> connection, std::shared_ptr<MutterDisplays> displays,
                      std::shared_ptr<HostDesktop> windows);
    // GNOME's monitors now, the primary first, placed about it.
    std::vector<DesktopDisplay> displays();
    // The remote-desktop session, started at the first call; null where GNOME refuses it.
    Pointer* pointer();

    std::shared_ptr<sdbus::IConnection> connection_;
    std::shared_ptr<MutterDisplays> displays_;
    std::shared_ptr<HostDesktop> windows_;
    mutable std::mutex mutex_;
    std::unique_ptr<Pointer> pointer_;
    std::string pointerProblem_;
    bool tried_ = false;
    bool shutDown_ = false;
};

}  // namespace lumora::platform
