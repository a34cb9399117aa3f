#include "monitor_list.h"

#include <algorithm>

#include "lumora/contract/decimal_text.h"
#include "lumora/contract/file_logger.h"
#include "lumora/contract/product_settings.h"
#include "lumora/monitor/display_listing.h"
#include "lumora/monitor/silicon_ddc.h"
#include "lumora/monitor/silicon_ddc_func.h"
#include "lumora/platform/i2c_channel.h"

namespace lumora::sdk {

namespace {

EDIDBlock edidBlockOf(const std::vector<std::uint8_t>& edid) {
    EDIDBlock block{};
    std::copy_n(edid.begin(), block.size(), block.begin());
    return block;
}

}  // namespace

MonitorList::MonitorList(DisplayManager& manager, platform::Clock& clock, std::FILE* out)
    : manager_(manager), defaultClock_(clock), out_(out) {}

MonitorList& MonitorList::shared() {
    static MonitorList list(DisplayManager::shared(), platform::systemClock(), stdout);
    return list;
}

platform::Clock& MonitorList::clock() const {
    std::lock_guard lock(mutex_);
    return clock_ ? *clock_ : defaultClock_;
}

void MonitorList::setClock(platform::Clock* clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock;
}

std::string MonitorList::doubleText(double value) { return decimalWithFraction(value); }

std::vector<MonitorData> MonitorList::rebuild() { return build(std::nullopt); }

std::optional<MonitorData> MonitorList::rebuildWith(std::uint32_t displayID) {
    const auto monitors = build(displayID);
    if (monitors.empty()) {
        return std::nullopt;
    }
    return monitors.front();
}

std::vector<MonitorData> MonitorList::build(std::optional<std::uint32_t> only) {
    std::lock_guard rebuilding(rebuildMutex_);
    std::vector<EdidNames> previousNames = std::move(edidNames_);
    edidNames_.clear();
    {
        std::lock_guard lock(mutex_);
        monitors_.clear();
    }
    // One look at the registry for the listing, the displays and their buses; for one display asked,
    // the others are not read beyond what places it.
    const auto registry = manager_.registry();
    const auto snapshot = only ? registry->snapshotOf(*only) : registry->snapshot();
    const auto listing = parseDisplayListing(snapshot.listing);
    if (!listing || listing->empty()) {
        std::fprintf(out_, "Get SPDisplaysDataType information failed\n");
        return {};
    }
    auto online = snapshot.online;
    if (online.size() > DisplayManager::kMaxDisplays) {
        online.resize(DisplayManager::kMaxDisplays);
    }
    SiliconDDCfunc ddc(manager_, clock(), sdkSystemLog());
    // A plain copy: an optimiser may read the optional's payload before its flag, and a payload left
    // unset by nullopt then reads as uninitialised memory to a checker of the C interface's clients.
    const std::uint32_t asked = only.value_or(0);
    const std::string& makerVendor = productSettings().displayVendorId;
    std::vector<MonitorData> monitors;
    for (const auto& listed : *listing) {
        const auto display =
            std::find_if(online.begin(), online.end(), [&](const platform::OnlineDisplay& d) {
                return listed.displayID && d.displayId == *listed.displayID && d.displayId != 0;
            });
        if (display == online.end()) {
            continue;
        }
        const std::uint32_t number = display->displayId;
        const bool ofTheMaker = listed.vendorId && *listed.vendorId == makerVendor;
        // One display asked for: the others cost an EDID read each (50 ms) and could not be its answer.
        if (only && (number != asked || !ofTheMaker)) {
            continue;
        }
        std::fprintf(out_, "FindDisplay\xEF\xBC\x9A%u\n", number);
        std::string name = listed.name;
        std::string serial = listed.serialNumber;
        auto service = DisplayManager::serviceAtDisplayLocation(snapshot, number);
        if (service) {
            std::fprintf(out_, "FindService\xEF\xBC\x9A%s\n", service->path().c_str());
            const auto known =
                std::find_if(previousNames.begin(), previousNames.end(), [&](const EdidNames& read) {
                    return read.channel == service && read.listedName == listed.name &&
                           read.listedSerial == listed.serialNumber;
                });
            // The kernel's copy of the EDID where it has one: the monitor's own memory costs 50 ms a read.
            const auto names = known != previousNames.end() ? known->names
                               : display->edid.size() >= std::tuple_size_v<EDIDBlock>
                                   ? SiliconDDC::nameAndSerial(edidBlockOf(display->edid))
                                   : ddc.GetModelNameAndSerialNumber(service);
            edidNames_.push_back({service, listed.name, listed.serialNumber, names});
            if (names.first == name) {
                serial = names.second;
            }
        } else {
            std::fprintf(out_, "Failed to get AVService for displayID: %u\n", number);
        }
        const auto& bounds = display->bounds;
        std::fprintf(out_, "x:%s y:%s w:%s h:%s\n", doubleText(bounds.x).c_str(),
                     doubleText(bounds.y).c_str(), doubleText(bounds.width).c_str(),
                     doubleText(bounds.height).c_str());
        if (ofTheMaker && service) {
            monitors.push_back({number, name, serial, service});
        }
    }
    if (only) {
        // The names of the displays this build passed by stay known for the next full build.
        for (auto& read : previousNames) {
            const bool replaced =
                std::any_of(edidNames_.begin(), edidNames_.end(),
                            [&](const EdidNames& now) { return now.channel == read.channel; });
            if (!replaced) {
                edidNames_.push_back(std::move(read));
            }
        }
    }
    std::fflush(out_);
    std::lock_guard lock(mutex_);
    monitors_ = monitors;
    return monitors;
}

std::optional<MonitorData> MonitorList::find(std::uint32_t displayID) const {
    std::lock_guard lock(mutex_);
    for (const auto& monitor : monitors_) {
        if (monitor.displayID == displayID) {
            return monitor;
        }
    }
    return std::nullopt;
}

}  // namespace lumora::sdk
