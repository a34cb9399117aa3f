#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/desktop_layout.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/display_configuration.h"
#include "lumora/platform/display_settings.h"
#include "lumora/platform/gnome/mutter_monitors_plan.h"

namespace sdbus {
class IConnection;
}

namespace lumora::platform {

// How long a change made through ApplyMonitorsConfig lasts: `temporary` for the session, asking
// nothing; `persistent` stored as GNOME's Settings store theirs, after the desktop asked whether to keep
// it ("Keep these display settings?", put back after 20 seconds unanswered).
enum class MutterMethod : std::uint32_t { verify = 0, temporary = 1, persistent = 2 };

// The requests of GNOME's display configuration; the real one speaks to org.gnome.Mutter.DisplayConfig
// on the session bus, tests hand in a fake of their own or a stand-in service on a private bus.
class MutterCalls {
public:
    virtual ~MutterCalls() = default;
    // GetCurrentState with the ApplyMonitorsConfigAllowed property; nothing when the service does not
    // answer.
    virtual std::optional<MutterState> read() = 0;
    // ApplyMonitorsConfig; empty on success, else the desktop's reason ("Logical monitors not adjacent").
    virtual std::string apply(std::uint32_t serial, MutterMethod method, const MutterMonitorsConfig& config) = 0;
    // Each MonitorsChanged signal runs `changed` on a thread of the bus's; a later call replaces it, an
    // empty one ends the watch.
    virtual void setChangeCallback(std::function<void()> changed) = 0;
};

// Over a session-bus connection (the process's one, sessionBusConnection()); null when
// org.gnome.Mutter.DisplayConfig does not answer on it.
std::unique_ptr<MutterCalls> makeDbusMutterCalls(std::shared_ptr<sdbus::IConnection> connection);

// GNOME's monitors through its display configuration: where they are for the display registry (a
// desktop layout followed through MonitorsChanged), their mirroring (a display configuration) and their
// rotation (display settings), numbered like the registry's DRM connectors (matched by EDID identity,
// then by connector name). Places and rotations are read from the state GNOME last told, so nobody
// waits on the bus for them; rotations are applied on a worker queue and told through the outcome
// callback, mirroring waits for GNOME's answer as its callers do. The program's own changes (mirroring,
// rotations following the monitor) are made for the session (temporary: no dialog each time the monitor
// turns); a rotation the user picks is made persistent, so the desktop asks whether to keep it and a
// put-back is told. Refusals, a desktop that allows no changes and put-backs are logged with the
// desktop's words. Thread-safe.
class MutterDisplays final : public DesktopLayout,
                             public DisplayConfiguration,
                             public DisplaySettings,
                             public std::enable_shared_from_this<MutterDisplays> {
public:
    using LogLine = std::function<void(const std::string& line)>;
    // How long after a persistent rotation the rotation going back counts as the desktop's put-back.
    static constexpr std::chrono::seconds kKeepQuestionWindow{40};

    // Null when the calls give no state. `worker` runs the rotations and the reads after each
    // MonitorsChanged (a serial queue of its own by default).
    static std::shared_ptr<MutterDisplays> open(std::shared_ptr<MutterCalls> calls, ConnectorNumbers numbers,
                                                LogLine log, std::shared_ptr<DispatchQueue> worker = nullptr);
    ~MutterDisplays() override;
    MutterDisplays(const MutterDisplays&) = delete;
    MutterDisplays& operator=(const MutterDisplays&) = delete;

    // Puts back the arrangement from before the first change not completed for good.
    void undoChangesForThisRun();
    // Stops following MonitorsChanged and ends the worker; afterwards changes are refused.
    void shutDown();
    // GNOME's state read anew (and kept), for those that must see a change at once.
    std::optional<MutterState> readState() { return refresh(); }
    // Connector -> display number for every monitor of `state`.
    std::map<std::string, std::uint32_t> numbersOf(const MutterState& state) const;

    // DesktopLayout
    std::optional<std::vector<ArrangedScreen>> screens() override;
    std::string source() const override { return "GNOME's display configuration"; }
    void setChangeCallback(std::shared_ptr<DispatchQueue> queue, std::function<void()> changed) override;

    // DisplayConfiguration
    std::unique_ptr<Change> begin() override;
    std::optional<std::vector<std::uint32_t>> activeDisplays(std::size_t maxCount) const override;

    // DisplaySettings: GNOME offers no HDR preference through its display configuration.
    std::vector<PanelDisplay> displays() const override;
    void setPreferHDRModes(std::uint32_t displayID, bool enabled) override;
    void setOrientation(std::uint32_t displayID, int degrees, OrientationRequest request) override;
    double rotation(std::uint32_t displayID) const override;

    // One monitor where GNOME shows it now, numbered as the registry numbers its connector.
    struct PlacedScreen {
        std::uint32_t displayID = 0;
        ArrangedScreen screen;
        bool primary = false;  // on GNOME's primary logical monitor
    };
    // The monitors read anew from GNOME, in its order; nothing when it does not answer.
    std::optional<std::vector<PlacedScreen>> placedScreens();
    // Moves displays' top left corners (display number -> x, y) for this session (the temporary method:
    // the program arranges the screens it uses, so the desktop asks nothing), then reads the places
    // back. Empty once GNOME shows them there, else why not, in the desktop's words where it refused.
    std::string place(const std::map<std::uint32_t, std::pair<int, int>>& origins);

    // What the page and the log say when the desktop allows no changes.
    static constexpr const char* kNotAllowed =
        "the desktop does not allow display changes in this session (ApplyMonitorsConfigAllowed is false)";

private:
    class MutterChange;
    struct PendingKeep {
        std::string connector;
        std::uint32_t displayID = 0;
        int degrees = 0;
        std::uint32_t applied = 0;
        std::uint32_t previous = 0;
        std::chrono::steady_clock::time_point until;
    };

    MutterDisplays(std::shared_ptr<MutterCalls> calls, ConnectorNumbers numbers, LogLine log,
                   std::shared_ptr<DispatchQueue> worker);
    std::optional<std::string> connectorOf(const MutterState& state, std::uint32_t display) const;
    std::optional<MutterState> cached() const;
    // Reads the state anew and keeps it; after a change, the put-back check and the layout's callback.
    std::optional<MutterState> refresh();
    void monitorsChanged();
    void turn(std::uint32_t displayID, int degrees, OrientationRequest request);
    // Applies on GNOME; the desktop's reason on refusal, empty on success.
    std::string apply(const MutterState& before, const MutterMonitorsConfig& config, MutterMethod method);

    std::shared_ptr<MutterCalls> calls_;
    ConnectorNumbers numbers_;
    LogLine log_;
    mutable std::mutex mutex_;  // the state below
    std::shared_ptr<DispatchQueue> worker_;
    std::optional<MutterState> state_;
    std::optional<PendingKeep> pendingKeep_;
    std::optional<MutterMonitorsConfig> restoreAtEnd_;  // before the first change that was not for good
    std::shared_ptr<DispatchQueue> changeQueue_;
    std::function<void()> changed_;
    bool shutDown_ = false;
    std::mutex applyMutex_;  // one change at a time, from reading the serial to GNOME's answer
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace lumora::platform
