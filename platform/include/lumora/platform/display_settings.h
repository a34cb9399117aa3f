#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace lumora::platform {

// One display as the display-panel service lists it. The service numbers displays with signed
// integers; a negative number is a panel it could not identify.
struct PanelDisplay {
    int displayID = -1;
    bool hasHDRModes = false;
    bool preferHDRModes = false;
    bool canChangeOrientation = false;
    int orientation = 0;  // degrees, 0, 90, 180 or 270
};

// The system's HDR preference and rotation of displays. Callable from any thread.
class DisplaySettings {
public:
    virtual ~DisplaySettings() = default;

    // The listed displays in the service's order; empty when the service is not available.
    virtual std::vector<PanelDisplay> displays() const = 0;
    virtual void setPreferHDRModes(int displayID, bool enabled) = 0;
    virtual void setOrientation(int displayID, int degrees) = 0;
    // The rotation in degrees of the display with this system display number (0 when unknown).
    virtual double rotation(std::uint32_t displayID) const = 0;
};

// A configurable set of displays; the setters change the listed display with that number.
class SimulatedDisplaySettings final : public DisplaySettings {
public:
    SimulatedDisplaySettings() = default;
    explicit SimulatedDisplaySettings(std::vector<PanelDisplay> displays) : displays_(std::move(displays)) {}

    void setDisplays(std::vector<PanelDisplay> displays);

    std::vector<PanelDisplay> displays() const override;
    void setPreferHDRModes(int displayID, bool enabled) override;
    void setOrientation(int displayID, int degrees) override;
    double rotation(std::uint32_t displayID) const override;

private:
    mutable std::mutex mutex_;
    std::vector<PanelDisplay> displays_;
};

}  // namespace lumora::platform
