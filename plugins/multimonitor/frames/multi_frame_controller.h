#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frames/layout_geometry.h"
#include "frames/overlay_geometry.h"
#include "frames/overlay_host.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/mouse_event.h"
#include "lumora/contract/observable.h"
#include "shell/controller_services.h"
#include "shell/multiscreen_config.h"

namespace lumora::multimonitor {

// The favourite layouts before the user picks any: items 0, 1 and 12 (layouts 1, 2 and 13).
const std::set<std::int64_t>& defaultSelectedLayoutItems();
// Applications whose windows are never snapped: the suite itself and the file manager.
const std::vector<std::string>& excludedBundleIdentifiers();

// Window frames: while enabled, the plug-in is a mouse client of the host; a window dragged by its
// title bar opens the overlay, and a release over a drop target moves it into a frame. Main queue.
// Pointer positions arrive top-down; the geometry works bottom-up (y up from the bottom of the
// primary screen), converted at this class's edge.
class MultiFrameController : public std::enable_shared_from_this<MultiFrameController> {
public:
    explicit MultiFrameController(ControllerServices services);

    // Working copies, edited by the settings page.
    sdk::Published<bool> tempIsMultiFrameEnable{false};
    sdk::Published<std::set<std::int64_t>> tempSelectedLayoutItems{defaultSelectedLayoutItems()};
    // The favourites panel of the overlay is shown.
    sdk::Published<bool> isLayoutVisable{false};
    bool isUserConfigChanged = false;

    // Applied values.
    bool isMultiFrameEnable = false;
    std::set<std::int64_t> selectedLayoutItems = defaultSelectedLayoutItems();

    sdk::LumoraDevicePtr device;
    const std::optional<MultiFrame>& userConfig() const { return userConfig_; }
    const sdk::BundlePtr& bundle() const { return services_.bundle; }

    // The file's section, or nothing without a file; registers as mouse client when enabled.
    void setUserConfig(const std::optional<MultiFrame>& config);
    // When changed: commits the working copies and registers or unregisters as mouse client.
    void applyUserConfig();

    void onLeftMouseDown();
    // The same, with where the press is: a drag counts from there.
    void onLeftMouseDown(const sdk::MouseEvent& event);
    void onLeftMouseDragged(const sdk::MouseEvent& event);
    void onLeftMouseUp(const sdk::MouseEvent& event);

    // Moves the recorded front window into a frame of a screen, place and size in one request. An
    // unknown frame moves nothing; a window that refuses sizes goes to the frame's corner with its own
    // size. Returns without waiting for the desktop, whose answer comes on the main queue.
    void moveRunningApp(const ScreenInfo& screen, std::int64_t layoutID, std::int64_t index);
    // The moves asked that the desktop has not answered yet: read back a drop's frame once none is.
    std::size_t framesAwaitingAnswer() const { return framesAwaitingAnswer_; }

    // State of the current press, for the pages and tests.
    const std::vector<ScreenInfo>& screens() const { return screens_; }
    std::int64_t currentScreenID() const { return currentScreenID_; }
    bool isWindowCreated() const { return isWindowCreated_; }
    bool isRunningAppSizeChanged() const { return isRunningAppSizeChanged_; }
    std::optional<std::size_t> highlightedTarget() const { return highlighted_; }
    // The content of the "FrameEvent" window as it stands.
    OverlayContent overlayContent() const;
    double primaryHeight() const { return primaryHeight_; }

private:
    bool readFrontWindow(platform::WindowHandle& window) const;
    void recordRunningApplication();
    bool isRunningAppMoved();
    bool isRunningAppSizeUnchanged();
    bool isExcluded() const;

    void showFrameEventWindow(double x, double y);
    void showScreenIDWindow(const ScreenInfo& screen);
    std::optional<Point> overlayPoint(const sdk::MouseEvent& event) const;
    void updateHoveredFrame(const sdk::MouseEvent& event);
    void triggerFrameEvent(const sdk::MouseEvent& event);
    void triggerTarget(const DropTarget& target);
    void handleMainFrameEvent(const DropTarget& target);
    void handleLayoutFrameEvent(const DropTarget& target);
    void showFrameMask(std::int64_t screenID, std::int64_t layoutID, std::int64_t index);
    const ScreenInfo* screenWithID(std::int64_t id) const;
    void refreshOverlay();
    // The one decision of hover and release: the drop target that acts with the pointer at `event`
    // (`point` in the overlay), if any. None before the pointer is the drag distance from where the drag
    // began, and none that the pointer has not entered since the overlay opened.
    std::optional<std::size_t> actingTarget(const OverlayGeometry& geometry, Point point,
                                            const sdk::MouseEvent& event);

    ControllerServices services_;
    // Where the press's drag began (the press, else its first drag), and the drop targets under the
    // pointer when the overlay opened: those act only after the pointer has left them and come back.
    std::optional<Point> dragStart_;
    std::set<std::size_t> underPointerAtOpen_;
    std::optional<MultiFrame> userConfig_;
    std::int64_t currentScreenID_ = 0;
    bool isMouseEventDragged_ = false;
    bool isMouseEventUp_ = false;
    bool isRunningAppSizeChanged_ = false;
    std::vector<ScreenInfo> screens_;
    std::vector<ScreenDescription> screenDescriptions_;
    double primaryHeight_ = 0;
    std::optional<platform::RunningApplication> runningApplication_;
    platform::WindowPoint runningAppPosition_;
    platform::WindowSize runningAppSize_;
    bool isWindowCreated_ = false;
    std::optional<std::size_t> highlighted_;
    std::size_t framesAwaitingAnswer_ = 0;
};

}  // namespace lumora::multimonitor
