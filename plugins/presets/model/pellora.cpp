/*
 * Answers the host's questions about the plug-in: which sidebar entry a monitor gets, what page
 * belongs to it and which queue carries its work. Pages come from the injected factory, which
 * receives the plug-in itself and can so reach the shared context and the per-monitor queues.
 * Icons resolve against the host's bundle first and the packaged one otherwise.
 */
#include "model/pellora.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "lumora/platform/serial_queue.h"
#include "model/monitor_work_queue.h"
#include "model/packaged_bundle.h"
#include "model/pellora_context.h"
#include "model/product_line_table.h"

namespace lumora::presets {

namespace {

// The theme is held by address and read only when getFeatures() builds the icon sets, so building
// the table does not copy a key defined elsewhere.
struct IconPair {
    const sdk::ThemeKey* theme;
    const char* defaultIcon;
    const char* selectedIcon;
};

// The sidebar icons do not depend on the product line.
const std::array<IconPair, 3> kSidebarIcons{{
    {&sdk::ThemeKey::velmorTheme, "Velmor_kavo_qnc_sidebar_icon_lustrel_n",
     "Velmor_kavo_qnc_sidebar_icon_lustrel_s"},
    {&sdk::ThemeKey::qorTheme, "QOR_Tavrin", "QOR_Tavrin"},
    {&sdk::ThemeKey::standardTheme, "STD_kavo_qnc_sidebar_icon_tavrin_n",
     "STD_kavo_qnc_sidebar_icon_tavrin_s"},
}};

}  // namespace

std::vector<std::string> sidebarIconNames() {
    std::vector<std::string> names;
    for (const auto& pair : kSidebarIcons) {
        for (const char* name : {pair.defaultIcon, pair.selectedIcon}) {
            // A look may use one image for both states, as QOR_Tavrin does, so the six table
            // entries yield five names, in table order.
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.emplace_back(name);
            }
        }
    }
    return names;
}

Pellora::Pellora(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
                 sdk::BundlePtr bundle, PageFactory pageFactory,
                 std::shared_ptr<platform::DispatchQueue> monitorQueue, platform::DispatchQueue& mainQueue)
    : metadata_("Pellora", "1.0.1.1", 1, std::chrono::system_clock::now(), 1, ""),
      pageFactory_(std::move(pageFactory)),
      context_(std::make_shared<PelloraContext>()),
      sharedMonitorQueue_(std::move(monitorQueue)),
      mainQueue_(mainQueue) {
    // The services go through the base class's setters; a null bundle is acceptable, since
    // resourceBundle() then falls back to the packaged one.
    setLogger(std::move(logger));
    setEventCollector(std::move(eventCollector));
    setHost(host);
    setBundle(std::move(bundle));
}

// Defined here because destroying the map of unique_ptr needs the complete MonitorWorkQueue, which
// the header only declares.
Pellora::~Pellora() = default;

MonitorWorkQueue& Pellora::monitorWork(const sdk::LumoraDevicePtr& device) {
    // By the monitor's identity, which the page's identity follows too; a monitor seen again after a
    // new scan keeps its queue, so its earlier work stays ahead of the new.
    const std::string key = device ? device->deviceName() + "\n" + device->serialNumber() : std::string{};
    // The line break keeps name and serial apart, so "AB" with "C" differs from "A" with "BC". A
    // null device uses the empty key and gets a queue of its own.
    auto& work = monitorWork_[key];
    if (!work) {
        // Even with a shared dispatch queue each monitor gets its own wrapper, so waiting writes
        // collapse per monitor. Entries are never erased here, which keeps the returned reference
        // valid for the plug-in's life.
        work = std::make_unique<MonitorWorkQueue>(
            sharedMonitorQueue_ ? sharedMonitorQueue_
                                : std::make_shared<platform::SerialQueue>("Pellora monitor queue"),
            mainQueue_);
    }
    return *work;
}

sdk::BundlePtr Pellora::resourceBundle() const {
    if (auto handedIn = bundle()) {
        return handedIn;
    }
    // Reached only without a bundle from the host, so the packaged lookup and its possible error
    // line are avoided otherwise.
    return packagedResourceBundle(logger().get());
}

std::vector<sdk::FeatureInfo> Pellora::getFeatures(const sdk::LumoraDevicePtr& device) {
    // The glasses' model code: they have no picture presets.
    if (device && device->deviceName().find("K7") != std::string::npos) {
        return {};
    }
    // Resolved once, so every icon of the entry refers to the same bundle.
    const auto bundle = resourceBundle();
    std::vector<sdk::ThemedIconSet> icons;
    for (const auto& pair : kSidebarIcons) {
        icons.push_back({*pair.theme, std::make_shared<sdk::SidebarButtonIconSet>(
                                          sdk::ImageRef{pair.defaultIcon, bundle},
                                          sdk::ImageRef{pair.selectedIcon, bundle})});
    }
    // A null device looks up an empty name, and a name without a known line falls back to NONE, so
    // an entry is still returned.
    const auto line = productLineForDisplayName(device ? device->displayName() : std::string{});
    std::vector<sdk::FeatureInfo> features;
    features.emplace_back(featureNameForLine(line.value_or(sdk::ProductLine::NONE)), metadata_.pluginName,
                          sdk::FeatureType::view, std::nullopt, std::move(icons), 0, nullptr);
    return features;
}

void Pellora::notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                                    const std::vector<sdk::LumoraDevicePtr>& removedDevice) {
    // The grouping lives in the shared context, where pages see it; the work queues of removed
    // monitors stay.
    context_->deviceManager().notifiedDeviceChanged(addedDevice, removedDevice);
}

QWidget* Pellora::getFeatureContent(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                                    sdk::ThemeEnvironment& themeProvider) {
    return pageFactory_ ? pageFactory_(*this, device, identifier, themeProvider) : nullptr;
}

}  // namespace lumora::presets
