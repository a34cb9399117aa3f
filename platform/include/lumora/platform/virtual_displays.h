#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform {

struct Chromaticity {
    double x = 0;
    double y = 0;
};

// What a virtual display is made of: its identity, its size and colour facts, and its modes.
struct VirtualDisplayDescriptor {
    std::string name;
    std::uint32_t vendorId = 0;
    std::uint32_t productId = 0;
    std::uint32_t serialNumber = 0;
    std::int32_t maxPixelsWide = 0;
    std::int32_t maxPixelsHigh = 0;
    double widthMillimetres = 0;
    double heightMillimetres = 0;
    Chromaticity whitePoint;
    Chromaticity red;
    Chromaticity green;
    Chromaticity blue;
};

struct VirtualDisplayMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double refreshRate = 0;
};

// One live virtual display; releasing the object takes the display away.
class VirtualDisplay {
public:
    virtual ~VirtualDisplay() = default;
    virtual std::uint32_t displayId() const = 0;
};

// Displays that exist only in software. Thread-safe.
class VirtualDisplayService {
public:
    virtual ~VirtualDisplayService() = default;
    // Nothing when the system refuses the settings.
    virtual std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor& descriptor, bool hiDPI,
                                                   const std::vector<VirtualDisplayMode>& modes) = 0;
    // Why no creation can succeed here (the desktop offers no virtual displays), for the refusal's log
    // line; empty where creations may succeed.
    virtual std::string unavailableReason() const { return {}; }
};

// Where the desktop can add no virtual display (an X11 session): every creation refused, for `reason`.
std::shared_ptr<VirtualDisplayService> unavailableVirtualDisplays(std::string reason);

// The simulation: display ids from `firstId` upward, never reused; the live displays can be listed and
// the next creation refused.
class SimulatedVirtualDisplays final : public VirtualDisplayService {
public:
    explicit SimulatedVirtualDisplays(std::uint32_t firstId = 0x100);

    std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor& descriptor, bool hiDPI,
                                           const std::vector<VirtualDisplayMode>& modes) override;

    struct Live {
        std::uint32_t displayId = 0;
        VirtualDisplayDescriptor descriptor;
        bool hiDPI = false;
        std::vector<VirtualDisplayMode> modes;
    };
    std::vector<Live> live() const;
    void refuseNext();

private:
    struct State;
    class Display;
    std::shared_ptr<State> state_;
};

// The process's virtual displays, as its desktop services installed them (GNOME's virtual monitors, or
// none with the reason where the desktop offers none); until they do, a simulation shared by every
// user in the process.
std::shared_ptr<VirtualDisplayService> processVirtualDisplays();
// Null puts the simulation back.
void setProcessVirtualDisplays(std::shared_ptr<VirtualDisplayService> service);

}  // namespace lumora::platform
