/*
 * Turns a few EDID facts into simulated hardware for tests. The facts from monitorFacts go into
 * makeMonitor, which encodes them as EDID bytes and returns a shared monitor, and screenWith puts
 * that monitor behind a screen as its channel. The screen's EDID is copied from the monitor, so
 * the two agree when the screen is built.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lumora/contract/logger.h"
#include "lumora/platform/edid_facts.h"
#include "lumora/platform/sim/simulated_display_registry.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/testing/recording_logger.h"

namespace lumora::sdk::testing {

using RecordingLogger = lumora::testing::RecordingLogger;

// Only the texts, the maker and the product id vary; the numeric serial is the same for each
// monitor, so tests tell two apart by name or serialText.
inline platform::EdidFacts monitorFacts(const std::string& name, const std::string& serialText,
                                        const std::string& pnpId = "KVO", std::uint16_t productId = 0x2701) {
    platform::EdidFacts facts;
    facts.pnpId = pnpId;
    facts.productId = productId;
    facts.serialNumber = 0x00012345;
    facts.week = 12;
    facts.year = 2024;
    facts.horizontalSizeMm = 600;
    facts.verticalSizeMm = 340;
    facts.name = name;
    facts.serialText = serialText;
    return facts;
}

// A simulated monitor of the maker with the given EDID facts, capability string and VCP table.
inline std::shared_ptr<platform::SimulatedMonitor> makeMonitor(
    const platform::EdidFacts& facts, const std::string& capabilities = "(prot(monitor)type(LCD)model(Q27))",
    std::map<std::uint8_t, platform::SimulatedVcpValue> vcp = {{0x10, {50, 100}}, {0xFF, {0, 0}}}) {
    platform::SimulatedMonitorDefinition definition;
    definition.name = facts.name;
    // The path derives from the name alone: two monitors named alike share one path.
    definition.path = "sim/" + facts.name;
    definition.edid = platform::makeEdid(facts);
    definition.capabilities = capabilities;
    definition.vcp = std::move(vcp);
    return std::make_shared<platform::SimulatedMonitor>(std::move(definition));
}

inline platform::SimulatedScreen screenWith(std::uint32_t displayId,
                                            std::shared_ptr<platform::SimulatedMonitor> monitor,
                                            double x = 0) {
    platform::SimulatedScreen screen;
    screen.displayId = displayId;
    // Must come before the move below, which leaves monitor null. A null monitor gives an empty
    // EDID and no channel.
    screen.edid = monitor ? monitor->edid() : std::vector<std::uint8_t>{};
    screen.bounds = {x, 0, 2560, 1440};
    screen.channel = std::move(monitor);
    return screen;
}

}  // namespace lumora::sdk::testing
