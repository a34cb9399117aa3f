#pragma once

#include <QRegion>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "frames/overlay_host.h"
#include "lumora/contract/bundle.h"

namespace lumora::multimonitor {

// The overlay windows as Qt top-level widgets: frameless, on top, never activating and transparent
// for input, so that the drag of the other application's window goes on underneath. `composited`
// tells, as each window opens, whether a compositing manager draws translucency (none given: yes);
// where none does, each window is shaped to what it paints and the mask drawn as an outline, so that
// nothing of the screen is hidden. GUI thread.
class QtOverlayHost final : public OverlayHost {
public:
    explicit QtOverlayHost(sdk::BundlePtr bundle, std::function<bool()> composited = {});
    ~QtOverlayHost() override;

    void showFrameEvent(const Rect& frame, const OverlayContent& content) override;
    void updateFrameEvent(const OverlayContent& content) override;
    void showScreenID(std::int64_t screenID, const Rect& frame) override;
    void showFrameMask(const Rect& frame) override;
    std::optional<Rect> windowFrame(const std::string& title) const override;
    bool closeWindow(const std::string& title) override;

    // The open window of that title, for rendering in tests.
    QWidget* window(const std::string& title) const;

private:
    QWidget* open(const std::string& title, QWidget* widget, const Rect& frame);
    bool composited() const;

    sdk::BundlePtr bundle_;
    std::function<bool()> composited_;
    std::map<std::string, std::unique_ptr<QWidget>> windows_;
    // The frames the desktop placed for us (a compositor, whose windows the toolkit cannot place nor
    // say where they are), by title.
    std::map<std::string, Rect> placedByDesktop_;
};

// The content of the "FrameEvent" window: the screen tiles, their strips and the favourites panel,
// painted from the same geometry that hit testing reads.
class FrameEventView final : public QWidget {
public:
    FrameEventView(sdk::BundlePtr bundle, OverlayContent content);
    void setContent(OverlayContent content);
    // From now on the window's shape is what it paints, following each new content.
    void shapeToWhatItPaints();
    // The targets and the panel as shown: what the view paints.
    QRegion paintedRegion() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::BundlePtr bundle_;
    OverlayContent content_;
    bool shaped_ = false;
};

}  // namespace lumora::multimonitor
