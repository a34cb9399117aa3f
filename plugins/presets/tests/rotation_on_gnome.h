#pragma once

// The Preset page's Rotation over GNOME's display configuration, as the program joins them: the registry's
// display 71 named like the first virtual monitor (as on a desk whose DRM connector GNOME shows under that
// name), the host service over it, and the monitor's transform read back through GetCurrentState.
#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumora/app/host_service.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::presets::testing {

struct RotationOnGnome {
    explicit RotationOnGnome(const std::shared_ptr<sdbus::IConnection>& connection)
        : reader(platform::makeDbusMutterCalls(connection)),
          displays(platform::MutterDisplays::open(
              platform::makeDbusMutterCalls(connection),
              [] {
                  return std::vector<std::pair<platform::ConnectorIdentity, std::uint32_t>>{
                      {{"card0-Meta-0", {}}, 71}};
              },
              {})) {
        app::HostServiceParts parts;
        parts.displaySettings = displays;
        parts.mainQueue = hostQueue;
        parts.console = [](const std::string&) {};
        host = app::HostService::create(std::move(parts));
    }

    bool ready() const { return reader && displays; }
    // Meta-0's transform as GNOME has it now; -1 when it cannot be read.
    int transform() const {
        const auto state = reader->read();
        const auto* logical = state ? state->logicalMonitorOf("Meta-0") : nullptr;
        return logical ? static_cast<int>(logical->transform) : -1;
    }

    std::unique_ptr<platform::MutterCalls> reader;
    std::shared_ptr<platform::MutterDisplays> displays;
    std::shared_ptr<platform::ManualQueue> hostQueue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<app::HostService> host;
};

}  // namespace lumora::presets::testing
