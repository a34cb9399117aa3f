#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// One display as the display-panel service lists it, under its system display number (a derived number
// has the top bit set, so the number is unsigned throughout).
struct PanelDisplay {
    std::uint32_t displayID = 0;
    bool hasHDRModes = false;
    bool preferHDRModes = false;
    bool canChangeOrientation = false;
    int orientation = 0;  // degrees, 0, 90, 180 or 270
    // Why the orientation cannot be changed, in the desktop's words where it gave them; empty otherwise.
    std::string whyFixedOrientation;
};

// Who asks to turn a display, which decides how long the rotation lasts: a fixed angle the user picks
// is kept as the desktop's own settings keep theirs (the desktop may ask whether to keep it); the
// program's own turns, following the monitor, last the session and ask nothing.
enum class OrientationRequest : std::uint8_t { followingMonitor = 0, chosenByUser = 1 };

// What became of a rotation asked for, once the desktop answered.
struct OrientationOutcome {
    enum class Kind : std::uint8_t {
        applied = 0,            // the display shows the rotation (or already did)
        refused = 1,            // not changed; `reason` says why, in the desktop's words where it gave any
        revertedByDesktop = 2,  // applied, then put back by the desktop (its "keep?" was not answered)
    };
    std::uint32_t displayID = 0;
    int degrees = 0;
    Kind kind = Kind::applied;
    std::string reason;
    // The rotation the display shows as the desktop answered, in degrees: the one asked where it was
    // applied, the one it kept or put back otherwise; -1 when the desktop could not be read. Read with
    // the answer, so what the page shows does not depend on when it asks again.
    int inForce = -1;
};

// The system's HDR preference and rotation of displays. Callable from any thread.
class DisplaySettings {
public:
    virtual ~DisplaySettings() = default;

    // The listed displays in the service's order; empty when the service is not available.
    virtual std::vector<PanelDisplay> displays() const = 0;
    virtual void setPreferHDRModes(std::uint32_t displayID, bool enabled) = 0;
    // Turns the display; what became of it is told to the outcome callback, maybe after the call.
    virtual void setOrientation(std::uint32_t displayID, int degrees, OrientationRequest request) = 0;
    // The rotation in degrees of the display with this system display number (0 when unknown).
    virtual double rotation(std::uint32_t displayID) const = 0;

    using OutcomeCallback = std::function<void(const OrientationOutcome& outcome)>;
    // Each outcome of setOrientation runs `told` on `queue`; a later call replaces the earlier one.
    void setOrientationOutcomes(std::shared_ptr<DispatchQueue> queue, OutcomeCallback told);

protected:
    // Posts the outcome to the callback, if one is set.
    void tellOutcome(OrientationOutcome outcome) const;

private:
    mutable std::mutex outcomesMutex_;
    std::shared_ptr<DispatchQueue> outcomesQueue_;
    OutcomeCallback outcomes_;
};

// A configurable set of displays; the setters change the listed display with that number, and every
// rotation is applied at once.
class SimulatedDisplaySettings final : public DisplaySettings {
public:
    SimulatedDisplaySettings() = default;
    explicit SimulatedDisplaySettings(std::vector<PanelDisplay> displays) : displays_(std::move(displays)) {}
    // The display registry's online displays, listed anew at each call, each one turnable (the desktop's
    // display configuration in simulated mode), or none of them, for the reason given (no desktop's
    // display configuration is reached).
    static std::shared_ptr<SimulatedDisplaySettings> followingRegistry(std::string whyFixed = {});

    void setDisplays(std::vector<PanelDisplay> displays);

    std::vector<PanelDisplay> displays() const override;
    void setPreferHDRModes(std::uint32_t displayID, bool enabled) override;
    void setOrientation(std::uint32_t displayID, int degrees, OrientationRequest request) override;
    double rotation(std::uint32_t displayID) const override;

    // The requests so far, in order.
    std::vector<OrientationRequest> requests() const;

private:
    mutable std::mutex mutex_;
    std::vector<PanelDisplay> displays_;
    bool followsRegistry_ = false;
    std::string whyFixed_;  // while following the registry: why no display turns
    std::map<std::uint32_t, int> registryRotations_;  // by display number, while following the registry
    std::vector<OrientationRequest> requests_;
};

}  // namespace lumora::platform
