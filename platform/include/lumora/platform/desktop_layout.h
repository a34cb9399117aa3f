#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/display_registry.h"

namespace lumora::platform {

// A display as a desktop names it from its EDID where it hands out no EDID bytes (GNOME's display
// configuration): the vendor's PNP id, the product (the name descriptor, else "0x" and the product code
// in four hex digits) and the serial (the serial descriptor, else "0x" and the serial number in eight).
struct DisplayIdentity {
    std::string vendor;
    std::string product;
    std::string serial;
    bool empty() const { return vendor.empty() && product.empty() && serial.empty(); }
    friend bool operator==(const DisplayIdentity&, const DisplayIdentity&) = default;
};

// The identity a desktop gives the display with this EDID; nothing for bytes that are no EDID.
std::optional<DisplayIdentity> displayIdentityOfEdid(const std::vector<std::uint8_t>& edid);

// One screen as the desktop arranges it, in root-window coordinates (origin at the top left of the
// desktop, y downwards).
struct ArrangedScreen {
    std::string name;                      // the desktop's name of the screen, e.g. "DP-1"
    std::vector<std::string> outputNames;  // the outputs that show it, e.g. {"DP-1"}; may be empty
    std::vector<std::uint8_t> edid;        // its outputs' EDID, empty when the desktop gives none
    DisplayBounds bounds;
    int rotationDegrees = 0;    // 0, 90, 180 or 270, clockwise
    DisplayIdentity identity;  // the desktop's names from its EDID where it gives no EDID bytes
};

// The session's arrangement of screens as its display server tells it. Thread-safe.
class DesktopLayout {
public:
    virtual ~DesktopLayout() = default;
    // The screens now; nothing when the server no longer answers.
    virtual std::optional<std::vector<ArrangedScreen>> screens() = 0;
    // Where the arrangement comes from, for the log: "RandR", "the compositor".
    virtual std::string source() const = 0;
    // `changed` runs on `queue` after the arrangement changed (a screen plugged, moved, turned); a
    // burst of changes may be told once. A later call replaces the earlier callback.
    virtual void setChangeCallback(std::shared_ptr<DispatchQueue> queue, std::function<void()> changed) = 0;
};

// A layout the program hands in as it learns it, e.g. the screens its toolkit lists from the
// compositor of a Wayland session. Thread-safe; update() tells the change callback.
class SnapshotDesktopLayout final : public DesktopLayout {
public:
    explicit SnapshotDesktopLayout(std::string source) : source_(std::move(source)) {}

    void update(std::vector<ArrangedScreen> screens);
    std::optional<std::vector<ArrangedScreen>> screens() override;
    std::string source() const override { return source_; }
    void setChangeCallback(std::shared_ptr<DispatchQueue> queue, std::function<void()> changed) override;

private:
    const std::string source_;
    std::mutex mutex_;
    std::optional<std::vector<ArrangedScreen>> screens_;
    std::shared_ptr<DispatchQueue> queue_;
    std::function<void()> changed_;
};

// A display connector as the matching sees it: its DRM name ("card0-HDMI-A-1"), its EDID and the
// sizes of the modes it offers (width, height; the preferred one first, empty when unknown).
struct ConnectorIdentity {
    std::string connectorName;
    std::vector<std::uint8_t> edid;
    std::vector<std::pair<int, int>> modes = {};
};

// The connected DRM connectors with their display numbers (the registry's connectedConnectors()), for
// a desktop's display configuration to number its outputs as the registry numbers its displays.
using ConnectorNumbers = std::function<std::vector<std::pair<ConnectorIdentity, std::uint32_t>>()>;

// The names a desktop may give a DRM connector: "card0-DP-1" is "DP-1" or "DP1"; "card0-HDMI-A-1"
// also "HDMI-1" or "HDMI1".
std::vector<std::string> desktopNamesOfConnector(const std::string& connectorName);

// For each connector, the index of its screen in `screens`: the screen whose outputs carry the same
// EDID base block (or whose identity is the one the connector's EDID gives), else the one named like
// the connector (its own name or one of its outputs'), else, by its size, the one screen left with no
// other EDID that shows one of the connector's modes (turned as the screen is) where no other
// connector left offers that size; nothing for a connector the desktop does not show. A screen goes to
// one connector at most; where two connectors carry the same EDID (two monitors of one model without
// serial numbers) the name decides.
std::vector<std::optional<std::size_t>> matchConnectorsToScreens(
    const std::vector<ConnectorIdentity>& connectors, const std::vector<ArrangedScreen>& screens);

}  // namespace lumora::platform
