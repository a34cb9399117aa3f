#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "lumora/platform/display_registry.h"

namespace lumora::platform {

// One simulated screen: a display with its EDID and, for a monitor that speaks DDC/CI, the channel of
// its simulated monitor.
struct SimulatedScreen {
    std::uint32_t displayId = 0;
    std::vector<std::uint8_t> edid;  // 128 bytes; empty for a display without an information dictionary
    DisplayBounds bounds;
    bool builtIn = false;
    std::optional<std::uint32_t> mirrorOf;
    std::shared_ptr<I2CChannel> channel;
};

// A configurable set of screens, in the order they were given. Thread-safe.
class SimulatedDisplayRegistry final : public DisplayRegistry {
public:
    SimulatedDisplayRegistry() = default;
    explicit SimulatedDisplayRegistry(std::vector<SimulatedScreen> screens) : screens_(std::move(screens)) {}

    void setScreens(std::vector<SimulatedScreen> screens);
    void addScreen(SimulatedScreen screen);
    // False when no screen has that number.
    bool removeScreen(std::uint32_t displayId);
    std::vector<SimulatedScreen> screens() const;

    std::vector<OnlineDisplay> onlineDisplays() override;
    std::vector<RegistryRecord> registryRecords() override;

    // The connection path of a simulated screen, as its display and its record name it.
    static std::string locationOf(std::uint32_t displayId);

private:
    mutable std::mutex mutex_;
    std::vector<SimulatedScreen> screens_;
};

}  // namespace lumora::platform
