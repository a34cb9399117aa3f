#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumora/glassesdevice/hid_backend.h"
#include "lumora/glassesdevice/report_builder.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/sim/simulated_hid_service.h"

namespace lumora::glassesdevice {

// The environment variable that names a simulated glasses definition file.
inline constexpr const char* kSimulatedGlassesVariable = "LUMORA_SIM_GLASSES";

// Simulated glasses: their device properties and the motion they report.
struct SimulatedGlassesDefinition {
    platform::HIDDeviceInfo device;
    double gravity = 9.8;  // m/s², starting level
    // Constant rotation rate in rad/s about the head's axes (x right, y forward, z up).
    std::array<double, 3> rotationRate{0, 0, 0};
    // The earth's field in the reference frame (z up, north in the y-z plane).
    std::array<double, 3> magneticField{0, 0.4, -0.6};
    double reportRate = 1000;  // reports per second
    struct Touch {
        double at = 0;  // seconds after the start
        std::uint8_t code = 0;
        std::uint8_t slide = 0;
    };
    std::vector<Touch> touches;
};

class SimulatedGlasses {
public:
    // Reads a definition (JSON); nothing when the file cannot be read or is not a definition.
    static std::optional<SimulatedGlassesDefinition> load(const std::filesystem::path& file);
    static std::optional<SimulatedGlassesDefinition> definitionFromEnvironment();
    // The sensor report the glasses send `seconds` after the start.
    static std::vector<std::uint8_t> reportAt(const SimulatedGlassesDefinition& definition, double seconds,
                                              std::uint8_t touchCode = 0, std::uint8_t slide = 0);
};

// A HID backend whose service holds one pair of simulated glasses, fed on a thread of its own at the
// definition's report rate while the service is in use.
class SimulatedGlassesBackend final : public HIDBackend {
public:
    SimulatedGlassesBackend(SimulatedGlassesDefinition definition, const platform::Clock& clock);
    ~SimulatedGlassesBackend() override;

    std::shared_ptr<platform::HIDService> open(std::shared_ptr<platform::DispatchQueue> queue) override;
    void close() override;

private:
    void feed(std::shared_ptr<platform::SimulatedHIDDevice> device);

    const SimulatedGlassesDefinition definition_;
    const platform::Clock& clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread feeder_;
};

}  // namespace lumora::glassesdevice
