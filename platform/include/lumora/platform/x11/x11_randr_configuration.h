#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lumora/platform/desktop_layout.h"
#include "lumora/platform/display_configuration.h"
#include "lumora/platform/display_settings.h"
#include "lumora/platform/x11/x11_connection.h"

namespace lumora::platform {

// What RandR says of the screen's outputs, CRTCs and modes, as far as mirroring and rotation need it.
struct RandrMode {
    std::uint32_t id = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};
struct RandrOutput {
    std::uint32_t id = 0;
    std::string name;
    bool connected = false;
    std::vector<std::uint8_t> edid;
    std::uint32_t crtc = 0;            // 0: shows nothing
    std::vector<std::uint32_t> crtcs;  // the CRTCs it can use
    std::vector<std::uint32_t> modes;  // its modes, the preferred ones first
    int preferredCount = 0;
};
struct RandrCrtc {
    std::uint32_t id = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t mode = 0;
    std::uint16_t rotation = 1;   // RandR's rotation bits: 1 normal, 2 left (90), 4 inverted, 8 right
    std::uint16_t rotations = 1;  // the rotations it offers
    std::vector<std::uint32_t> outputs;
};
struct RandrState {
    std::vector<RandrOutput> outputs;
    std::vector<RandrCrtc> crtcs;
    std::map<std::uint32_t, RandrMode> modes;
    std::uint16_t width = 0;  // the screen (root window)
    std::uint16_t height = 0;
    std::uint16_t maxWidth = 0;
    std::uint16_t maxHeight = 0;
    std::uint32_t primaryOutput = 0;
    std::uint32_t configTimestamp = 0;  // what a CRTC change must name, so a change made meanwhile fails

    const RandrOutput* output(std::uint32_t id) const;
    const RandrCrtc* crtc(std::uint32_t id) const;
};

// A CRTC's new setting; mode 0 switches it off.
struct CrtcSetting {
    std::uint32_t crtc = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint32_t mode = 0;
    std::uint16_t rotation = 1;
    std::vector<std::uint32_t> outputs;
    friend bool operator==(const CrtcSetting&, const CrtcSetting&) = default;
};
struct RandrPlan {
    std::vector<CrtcSetting> crtcs;
    std::uint16_t width = 0;  // the screen size the new arrangement needs
    std::uint16_t height = 0;
};

// The RandR requests the display configuration makes; the real one speaks to the X server, tests
// hand in a fake of their own.
class RandrCalls {
public:
    virtual ~RandrCalls() = default;
    // Nothing when the server does not answer.
    virtual std::optional<RandrState> read() = 0;
    // Sets the CRTCs and the screen size; empty on success, else the server's reason.
    virtual std::string apply(const RandrState& before, const RandrPlan& plan) = 0;
};

// Over the session's shared X11 connection; null without RandR 1.3 or later.
std::unique_ptr<RandrCalls> makeXcbRandrCalls(std::shared_ptr<X11Connection> connection);

// One output to mirror `source` (another output), or to show its own picture when `source` is empty.
struct MirrorRequest {
    std::uint32_t output = 0;
    std::optional<std::uint32_t> source;
};

// The arrangement after the requests: a mirrored output takes its source's position and mode (its own
// mode of that size where it lacks the very mode); an output that shares its place with others is
// given back its preferred mode and a place right of all the others, while the primary output (else
// the first of the group in the server's order) keeps its place; an output already on its own stays.
// The server's reason-like text when it cannot be done.
std::variant<RandrPlan, std::string> planMirrors(const RandrState& state,
                                                 const std::vector<MirrorRequest>& requests);
// The outputs' CRTCs (output id -> origin) moved there, the others kept; the whole arrangement then
// shifted so its top left is at (0,0), where RandR's screen begins. Why not when an output shows
// nothing or shares its CRTC, or the screen would outgrow the server's limit.
std::variant<RandrPlan, std::string> planPlacement(const RandrState& state,
                                                   const std::map<std::uint32_t, std::pair<int, int>>& origins);
// The output's CRTC turned to `degrees` (0, 90, 180, 270) where the CRTC offers it.
std::variant<RandrPlan, std::string> planRotation(const RandrState& state, std::uint32_t output, int degrees);

// RandR's outputs are numbered by ConnectorNumbers: the number of the DRM connector that shows the
// output (matched by EDID, then by name, then by the size it shows), else a stable number derived from
// the output's name.
// Mirroring and rotation of an X11 session's outputs through RandR. A change completed for good
// lasts as long as the X session (RandR keeps no file; the desktop's own settings may bring their
// stored arrangement back at the next login); one completed otherwise is undone by
// undoChangesForThisRun() (the program calls it as it ends, while its X connection is still open) or
// when this object ends. A refused change fails with the server's reason in the log. Thread-safe.
class X11DisplayConfiguration final : public DisplayConfiguration, public DisplaySettings {
public:
    using LogLine = std::function<void(const std::string& line)>;
    X11DisplayConfiguration(std::unique_ptr<RandrCalls> calls, ConnectorNumbers numbers, LogLine log);
    ~X11DisplayConfiguration() override;

    // Puts back the arrangement from before the first change not completed for good.
    void undoChangesForThisRun();

    std::unique_ptr<Change> begin() override;
    std::optional<std::vector<std::uint32_t>> activeDisplays(std::size_t maxCount) const override;

    // No X11 desktop offers an HDR preference: every display reports no HDR modes.
    std::vector<PanelDisplay> displays() const override;
    void setPreferHDRModes(std::uint32_t displayID, bool enabled) override;
    // Applied at once, for the X session either way (RandR keeps no file); a refusal is told with the
    // server's reason.
    void setOrientation(std::uint32_t displayID, int degrees, OrientationRequest request) override;
    double rotation(std::uint32_t displayID) const override;

    // Each output that shows a picture, numbered as the registry numbers its display, where RandR
    // places it on the root window; nothing when the server does not answer.
    struct PlacedOutput {
        std::uint32_t displayID = 0;
        std::string name;
        DisplayBounds bounds;
        int rotationDegrees = 0;
        bool primary = false;
    };
    std::optional<std::vector<PlacedOutput>> placedOutputs() const;
    // Moves displays (display number -> origin on the root window, as placedOutputs() gives them) for
    // the X session, keeping their modes; empty when done, else why not.
    std::string place(const std::map<std::uint32_t, std::pair<int, int>>& origins);

private:
    class RandrChange;
    // Output id -> display number, for the outputs of `state`.
    std::map<std::uint32_t, std::uint32_t> numbersOf(const RandrState& state) const;
    std::optional<std::uint32_t> outputOf(const RandrState& state, std::uint32_t display) const;
    bool apply(const RandrState& before, const RandrPlan& plan, const std::string& what);

    mutable std::mutex mutex_;
    std::unique_ptr<RandrCalls> calls_;
    ConnectorNumbers numbers_;
    LogLine log_;
    std::optional<RandrState> restoreAtEnd_;  // before the first change that was not for good
};

}  // namespace lumora::platform
