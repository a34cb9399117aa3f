/*
 * Builds the list of online displays and pairs each one, where possible, with the I2C service that
 * reaches it. prepareAllMonitors runs the whole sequence: read the registry into online_, create
 * Display entries, number equal names, then match services. Name lookup and service matching read
 * the cached online_, so both depend on an earlier refresh, whereas serviceAtDisplayLocation works
 * from a fresh registry snapshot. mutex_ guards the cached lists and must be recursive, because
 * methods that hold it call others that lock it again.
 */
#include "lumora/monitor/display_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "lumora/contract/file_logger.h"
#include "lumora/platform/system_log.h"

namespace lumora::sdk {

namespace {

constexpr const char* kManagerLogCategory = "DisplayManager";

// A missing number and a real 0 both print as "0", in the logs and in prefsId alike.
std::string numberText(std::optional<std::uint32_t> number) { return std::to_string(number.value_or(0)); }

// "en_US" from LC_ALL / LC_MESSAGES / LANG such as "en_US.UTF-8".
std::string currentLocaleIdentifier() {
    // The first variable that is set and not empty wins, even if no product name exists for it.
    // With no "." or "@" the whole value is kept, so "de_DE" stays as it is.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            std::string text = value;
            return text.substr(0, text.find_first_of(".@"));
        }
    }
    return {};
}

}  // namespace

// Members initialise in declaration order, not in the order written here, so prefsId must stay
// declared before name. Otherwise makePrefsId would read displayName after it was moved from.
Display::Display(std::uint32_t displayId, std::string displayName, std::optional<std::uint32_t> vendor,
                 std::optional<std::uint32_t> model, std::optional<std::uint32_t> serial,
                 platform::SystemLog* log)
    : identifier(displayId),
      prefsId(makePrefsId(displayId, displayName, vendor, model)),
      name(std::move(displayName)),
      vendorNumber(vendor),
      modelNumber(model),
      serialNumber(serial) {
    if (log) {
        log->write(platform::SystemLogType::Info, kManagerLogCategory,
                   "Display init with prefsIdentifier " + prefsId);
    }
}

// Drops whitespace from the name and appends vendor, model and ID: "Desk Panel", vendor 10, model
// 20, ID 3 gives "(DeskPanel1020@3)". The ID keeps two identical monitors apart.
std::string Display::makePrefsId(std::uint32_t identifier, const std::string& name,
                                 std::optional<std::uint32_t> vendorNumber,
                                 std::optional<std::uint32_t> modelNumber) {
    std::string compact;
    for (const unsigned char c : name) {
        if (!std::isspace(c)) {
            compact.push_back(static_cast<char>(c));
        }
    }
    return "(" + compact + numberText(vendorNumber) + numberText(modelNumber) + "@" +
           std::to_string(identifier) + ")";
}

DisplayManager& DisplayManager::shared() {
    static DisplayManager manager(nullptr, sdkSystemLog());
    return manager;
}

DisplayManager::DisplayManager(std::shared_ptr<platform::DisplayRegistry> registry, platform::SystemLog& log)
    : registry_(std::move(registry)), log_(log) {}

// Without an injected registry, the platform's one is looked up on each call, which is how the
// shared manager works.
std::shared_ptr<platform::DisplayRegistry> DisplayManager::registry() const {
    return registry_ ? registry_ : platform::displayRegistry();
}

std::vector<DisplayPtr> DisplayManager::displays() const {
    // The returned vector is a copy, but its pointers lead to the same Display objects the manager
    // holds.
    std::lock_guard lock(mutex_);
    return displays_;
}

std::vector<std::shared_ptr<platform::I2CChannel>> DisplayManager::displaysService() const {
    std::lock_guard lock(mutex_);
    return displaysService_;
}

void DisplayManager::refreshDisplayList() {
    std::lock_guard lock(mutex_);
    displays_.clear();
    displaysService_.clear();
    // online_ has to be filled before the loop, since displayName looks each ID up in it. An entry
    // with ID 0 stays in online_ but gets no Display.
    online_ = registry()->onlineDisplays();
    if (online_.size() > kMaxDisplays) {
        online_.resize(kMaxDisplays);
    }
    for (const auto& display : online_) {
        if (display.displayId == 0) {
            continue;
        }
        const std::string name = displayName(display.displayId);
        // prefsId is derived here from the plain name, so the suffix numberDuplicateNames adds
        // later never enters it.
        auto entry = std::make_shared<Display>(display.displayId, name, display.vendorNumber,
                                               display.modelNumber, display.serialNumber, &log_);
        log_.write(platform::SystemLogType::Info, kManagerLogCategory,
                   "Display found - ID: " + std::to_string(display.displayId) + ", Name: " + name +
                       " (Vendor: " + numberText(display.vendorNumber) +
                       ", Model: " + numberText(display.modelNumber) + ")");
        displays_.push_back(std::move(entry));
    }
}

// Takes no lock itself; the caller must hold mutex_ while online_ is searched.
std::optional<platform::OnlineDisplay> DisplayManager::onlineDisplay(std::uint32_t displayID) const {
    for (const auto& display : online_) {
        if (display.displayId == displayID) {
            return display;
        }
    }
    return std::nullopt;
}

// Prefers the process locale, then en_US, then the first name listed. With names for de_DE and
// en_US and a locale of fr_FR, the en_US name is returned.
std::string DisplayManager::nameFromInformation(const platform::DisplayInformation& info) {
    const auto& names = info.productNames;
    const std::string locale = currentLocaleIdentifier();
    for (const std::string& wanted : {locale, std::string("en_US")}) {
        for (const auto& [identifier, name] : names) {
            // An unset locale is an empty string, which must not match an entry whose identifier
            // is empty.
            if (!wanted.empty() && identifier == wanted) {
                return name;
            }
        }
    }
    return names.empty() ? std::string() : names.front().second;
}

std::string DisplayManager::displayName(std::uint32_t displayID) const {
    std::lock_guard lock(mutex_);
    const std::string fallback = "Unknown";
    const auto display = onlineDisplay(displayID);
    if (!display || !display->information || display->information->productNames.empty()) {
        return fallback;
    }
    std::string name = nameFromInformation(*display->information);
    if (name.empty()) {
        return fallback;
    }
    // A mirroring display shows both names, as in "Panel | Projector". If the mirrored display is
    // not online or has no name, the display's own name stands alone.
    if (display->mirrorOf) {
        const auto mirrored = onlineDisplay(*display->mirrorOf);
        if (mirrored && mirrored->information && !mirrored->information->productNames.empty()) {
            const std::string other = nameFromInformation(*mirrored->information);
            if (!other.empty()) {
                return name + " | " + other;
            }
        }
    }
    return name;
}

// Counts all names before changing one, so the first of a group is numbered too: "Panel", "Panel",
// "Desk" become "Panel (1)", "Panel (2)", "Desk". Numbers follow list order.
void DisplayManager::numberDuplicateNames() {
    std::lock_guard lock(mutex_);
    std::map<std::string, int> counts;
    for (const auto& display : displays_) {
        ++counts[display->name];
    }
    std::map<std::string, int> positions;
    for (const auto& display : displays_) {
        const std::string original = display->name;
        if (counts[original] >= 2) {
            display->name = original + " (" + std::to_string(++positions[original]) + ")";
        }
    }
}

// Appends to displaysService_ without clearing it, so refreshDisplayList must run before each
// call, as prepareAllMonitors ensures.
void DisplayManager::updateAVServices() {
    std::lock_guard lock(mutex_);
    log_.write(platform::SystemLogType::Info, kManagerLogCategory, "arm64 AVService update requested");
    std::vector<std::uint32_t> ids;
    for (const auto& display : displays_) {
        ids.push_back(display->identifier);
    }
    const auto records = collectIoregServices(*registry());
    const auto matches =
        matchServices(ids, records, [this](std::uint32_t id) -> std::optional<platform::DisplayInformation> {
            // Runs with mutex_ already held by updateAVServices, as onlineDisplay requires.
            const auto display = onlineDisplay(id);
            return display ? display->information : std::nullopt;
        });
    for (const auto& match : matches) {
        for (const auto& display : displays_) {
            if (display->identifier != match.displayID || !match.service) {
                continue;
            }
            const std::string number = std::to_string(match.displayID);
            display->arm64avService = match.service;
            displaysService_.push_back(match.service);
            log_.write(platform::SystemLogType::Info, kManagerLogCategory,
                       "Display service match successful for display " + number);
            // Discouraged and dummy matches keep the service assigned above, but arm64ddc is set
            // only for a match with neither flag.
            if (match.discouraged) {
                log_.write(platform::SystemLogType::Info, kManagerLogCategory,
                           "Display " + number + " is flagged as discouraged by SiliconDDC.");
            } else if (match.dummy) {
                log_.write(platform::SystemLogType::Info, kManagerLogCategory,
                           "Display " + number + " is flagged as dummy by SiliconDDC.");
            } else {
                display->arm64ddc = true;
            }
        }
    }
    log_.write(platform::SystemLogType::Info, kManagerLogCategory, "AVService update done");
}

// Holds the lock across all three steps, so displays() and displaysService() cannot return a
// half-built list. Numbering needs the refreshed entries, and matching needs their identifiers.
DisplayManager::Lists DisplayManager::prepareAllMonitors() {
    std::lock_guard lock(mutex_);
    refreshDisplayList();
    numberDuplicateNames();
    updateAVServices();
    return {displays_, displaysService_};
}

std::shared_ptr<platform::I2CChannel> DisplayManager::serviceAtDisplayLocation(std::uint32_t displayID) {
    return serviceAtDisplayLocation(registry()->snapshot(), displayID);
}

std::shared_ptr<platform::I2CChannel> DisplayManager::serviceAtDisplayLocation(
    const platform::RegistrySnapshot& snapshot, std::uint32_t displayID) {
    const auto display = std::find_if(snapshot.online.begin(), snapshot.online.end(),
                                      [&](const auto& online) { return online.displayId == displayID; });
    if (display == snapshot.online.end()) {
        return nullptr;
    }
    // The connection is used only when the display has no information at all. Information with an
    // empty displayLocation gives no service rather than falling back to the connection.
    const std::string& location =
        display->information ? display->information->displayLocation : display->connection;
    if (location.empty()) {
        return nullptr;
    }
    for (const auto& record : snapshot.records) {
        if (record.ioDisplayLocation == location) {
            // The first record at the location decides: if it is not "External", the result is
            // null and later records are not tried.
            return record.location == "External" ? record.service : nullptr;
        }
    }
    return nullptr;
}

std::shared_ptr<platform::I2CChannel> getDisplayAVService(std::uint32_t displayID) {
    return DisplayManager::shared().serviceAtDisplayLocation(displayID);
}

}  // namespace lumora::sdk
