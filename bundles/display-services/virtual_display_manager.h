#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lumora/platform/virtual_displays.h"

namespace lumora::macservice {

struct VirtualDisplayItem {
    std::int64_t id = 0;
    std::int64_t displayId = 0;
};

struct VirtualDisplayList {
    std::int64_t count = 0;
    std::vector<VirtualDisplayItem> virtualDisplays;
};

// Compact {"count":N,"virtualDisplays":[{"id":…,"displayId":…},…]}.
nlohmann::ordered_json toJson(const VirtualDisplayList& list);

// The fixed colour and geometry of every virtual display, and the mode list, for a display of
// `width` × `height` pixels at `pixelsPerInch`.
platform::VirtualDisplayDescriptor virtualDisplayDescriptor(std::int32_t width, std::int32_t height,
                                                            std::int32_t pixelsPerInch,
                                                            std::uint32_t vendorId, std::uint32_t productId,
                                                            std::uint32_t serialNumber, std::string name);
std::vector<platform::VirtualDisplayMode> virtualDisplayModes(std::int32_t width, std::int32_t height,
                                                              bool hiDPI);

// The host's virtual displays by its own ids, at most five at a time. Thread-safe.
class VirtualDisplayManager {
public:
    static constexpr std::int64_t maxVirtualDisplayCount = 5;

    VirtualDisplayManager(std::shared_ptr<platform::VirtualDisplayService> service,
                          std::function<void(const std::string&)> console);

    bool addVirtualDisplay(std::int64_t id, std::int32_t width, std::int32_t height, std::uint32_t vid,
                           std::uint32_t pid, std::uint32_t sn);
    void removeVirtualDisplay(std::int64_t id);
    std::int64_t getDisplayIdFromId(std::int64_t id) const;
    VirtualDisplayList getVirtualDisplayList() const;

    // The builder of one display. Its caller has no id of its own in the host's table, so the display
    // is entered under its display id: it counts against the five, is listed, and goes with
    // removeVirtualDisplay(that display id), like any of the host's. Nothing when five displays exist,
    // when the display id is already a host id, or when the system refuses it.
    platform::VirtualDisplay* createVirtualDisplay(std::int32_t width, std::int32_t height,
                                                   std::int32_t pixelsPerInch, std::uint32_t hiDPI,
                                                   std::uint32_t vendorId, std::uint32_t productId,
                                                   std::uint32_t serialNumber, const std::string& name,
                                                   std::uint32_t* displayId);

private:
    std::unique_ptr<platform::VirtualDisplay> build(std::int32_t width, std::int32_t height,
                                                    std::int32_t pixelsPerInch, std::uint32_t hiDPI,
                                                    std::uint32_t vendorId, std::uint32_t productId,
                                                    std::uint32_t serialNumber, const std::string& name);

    std::shared_ptr<platform::VirtualDisplayService> service_;
    std::function<void(const std::string&)> console_;
    mutable std::mutex mutex_;
    // By the host's id; a builder's display by its display id.
    std::map<std::int64_t, std::unique_ptr<platform::VirtualDisplay>> virtualDisplays_;
};

}  // namespace lumora::macservice
