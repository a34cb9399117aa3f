#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lumora/platform/desktop_layout.h"

namespace lumora::platform {

// What GNOME's display configuration (org.gnome.Mutter.DisplayConfig, GetCurrentState) says of the
// monitors, as far as their places, mirroring and rotation need it.
struct MutterMonitorSpec {
    std::string connector;  // e.g. "DP-1", "HDMI-1"
    std::string vendor;     // GNOME's names from the EDID (see desktopIdentityOfEdid)
    std::string product;
    std::string serial;
    friend bool operator==(const MutterMonitorSpec&, const MutterMonitorSpec&) = default;
};
struct MutterMode {
    std::string id;  // e.g. "1920x1080@60.000"
    int width = 0;
    int height = 0;
    double refreshRate = 0;
    double preferredScale = 1;
    bool current = false;
    bool preferred = false;
};
struct MutterMonitor {
    MutterMonitorSpec spec;
    std::vector<MutterMode> modes;
    bool builtIn = false;
    std::string displayName;

    const MutterMode* mode(const std::string& id) const;
    const MutterMode* currentMode() const;
    const MutterMode* preferredMode() const;  // else the current one, else the first
};
// Mutter's transforms: 0 normal, 1-3 turned by 90, 180 and 270 degrees, 4-7 the same flipped.
inline constexpr std::uint32_t kMutterTransformCount = 8;
struct MutterLogicalMonitor {
    int x = 0;
    int y = 0;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    std::vector<MutterMonitorSpec> monitors;  // several: they mirror one another
};
// How logical monitors are measured: in logical pixels (a mode divided by its scale) or in the modes'
// own pixels.
enum class MutterLayoutMode : std::uint32_t { logical = 1, physical = 2 };
struct MutterState {
    std::uint32_t serial = 0;  // what a change must name, so that one made meanwhile fails
    std::vector<MutterMonitor> monitors;
    std::vector<MutterLogicalMonitor> logicalMonitors;
    MutterLayoutMode layoutMode = MutterLayoutMode::logical;
    bool applyAllowed = true;  // the ApplyMonitorsConfigAllowed property

    const MutterMonitor* monitor(const std::string& connector) const;
    const MutterLogicalMonitor* logicalMonitorOf(const std::string& connector) const;
};

// One logical monitor as ApplyMonitorsConfig takes it.
struct MutterMonitorAssignment {
    std::string connector;
    std::string modeId;
    friend bool operator==(const MutterMonitorAssignment&, const MutterMonitorAssignment&) = default;
};
struct MutterLogicalMonitorConfig {
    int x = 0;
    int y = 0;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    std::vector<MutterMonitorAssignment> monitors;
    friend bool operator==(const MutterLogicalMonitorConfig&, const MutterLogicalMonitorConfig&) = default;
};
using MutterMonitorsConfig = std::vector<MutterLogicalMonitorConfig>;

// What is to change; each connector named at most once per kind.
struct MutterRequest {
    // A monitor to show the picture of another (the source connector), or its own one (none).
    std::vector<std::pair<std::string, std::optional<std::string>>> mirrors;
    // The transform of a monitor's logical monitor.
    std::map<std::string, std::uint32_t> transforms;
    // Where a monitor's logical monitor's top left corner goes.
    std::map<std::string, std::pair<int, int>> origins;
};

// The logical monitors as they are, in ApplyMonitorsConfig's form; what puts an arrangement back.
MutterMonitorsConfig currentMonitorsConfig(const MutterState& state);

// The logical monitors after the request, or why it cannot be done, in the words of what Mutter would
// refuse. In this order:
//  - A mirror joins its source's logical monitor with a mode of the source's size (the source's very
//    mode where it has it); one without such a mode is refused, as Mutter refuses "monitor modes in
//    logical monitor conflict". A logical monitor left empty goes; its primary role goes to the source.
//  - A monitor that shares its logical monitor and asks for its own picture gets a logical monitor of
//    its own with its preferred mode, right of all others at its old place's height; the first monitor
//    of the group keeps the place. One already on its own stays.
//  - A transform turns the monitor's logical monitor; the logical monitors right of or below its old
//    edges move by what it grew or shrank, so that neighbours stay neighbours.
//  - An origin moves the logical monitor there.
//  - The arrangement is moved so that its top left corner is at 0,0, and refused where logical monitors
//    would overlap or one would touch no other ("logical monitors not adjacent").
std::variant<MutterMonitorsConfig, std::string> planMonitorsConfig(const MutterState& state,
                                                                   const MutterRequest& request);

// The size a logical monitor takes on the desktop: its mode turned by its transform, divided by its
// scale where the layout is logical.
std::pair<int, int> logicalMonitorSize(int modeWidth, int modeHeight, double scale, std::uint32_t transform,
                                       MutterLayoutMode layoutMode);

// Rotation in degrees (0, 90, 180, 270) and Mutter's transforms; a flipped transform keeps its flip.
int degreesOfTransform(std::uint32_t transform);
std::optional<std::uint32_t> transformTurnedTo(std::uint32_t transform, int degrees);

// The screens as the display registry places them: one per monitor shown, at its logical monitor's
// place and size, named by its connector and carrying GNOME's identity of it, so that the registry
// matches its DRM connectors by EDID first and by name then.
std::vector<ArrangedScreen> arrangedScreensOf(const MutterState& state);

}  // namespace lumora::platform
