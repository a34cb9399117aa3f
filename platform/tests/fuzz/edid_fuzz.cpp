// EDID blocks come from any monitor on any connector: what parses must give the registry record,
// the information dictionary and the online display's fields without a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumora/platform/display_registry.h"
#include "lumora/platform/edid_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::platform;
    const std::vector<std::uint8_t> edid(data, data + size);
    forEachEdidTextDescriptor(edid, [](std::uint8_t, std::span<const std::uint8_t>) {});
    const auto facts = parseEdidFacts(edid);
    registryRecordFromEdid(facts, "card0-DP-1", true);
    if (facts) {
        displayInformationFromEdid(*facts, "card0-DP-1");
        OnlineDisplay display;
        fillOnlineDisplayFromEdid(display, *facts, "card0-DP-1");
    }
    return 0;
}
