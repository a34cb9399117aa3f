/*
 * Finds the display connectors under a sysfs root and turns them into online displays, registry
 * records, or a snapshot holding both. The queries start from scan(), which reads each connector
 * folder afresh, so a result is only as current as its scan. onlineDisplaysOf() keeps the
 * connected ones and place() gives them bounds, from the desktop's layout if it answers and side
 * by side if not. recordsOf() covers the unconnected ones too and opens the I2C buses of external
 * displays. The layout, its log and the change callback can be set in either order and are shared
 * under layoutMutex_.
 */
#include "lumora/platform/linux/drm_display_registry.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <regex>
#include <system_error>

#include "lumora/platform/edid_facts.h"
#include "lumora/platform/linux/linux_i2c.h"

namespace lumora::platform {

namespace fs = std::filesystem;

namespace {

// Only the first line counts, with trailing spaces and line ends removed so that callers can
// compare it exactly. A missing or unreadable file gives an empty string.
std::string readText(const fs::path& path) {
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A connector folder is "card<N>-<type>-<index>"; the card folder itself and render nodes are not.
bool isConnectorFolder(const std::string& name) {
    static const std::regex pattern("card[0-9]+-.+");
    return std::regex_match(name, pattern);
}

// The dashes on both sides keep one type from matching inside another: "card0-eDP-1" contains
// "-eDP-", while "card0-DP-1" does not.
bool isBuiltInType(const std::string& name) {
    for (const char* type : {"-eDP-", "-LVDS-", "-DSI-"}) {
        if (name.find(type) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The /dev node of the bus a connector's "ddc" link points to: the link names the adapter "i2c-N"
// itself, or a device whose "i2c-dev" folder holds it. Only this connector's own link is read, so a
// connector never takes another connector's bus.
std::string busDeviceOf(const fs::path& connector, const fs::path& deviceRoot) {
    std::error_code error;
    const fs::path link = connector / "ddc";
    if (!fs::exists(link, error)) {
        return {};
    }
    // Resolving the link gives the adapter's real folder name, so a link ending at ".../i2c-5"
    // yields "i2c-5" under the device root.
    const fs::path target = fs::canonical(link, error);
    if (error) {
        return {};
    }
    static const std::regex busName("i2c-[0-9]+");
    if (std::regex_match(target.filename().string(), busName)) {
        return (deviceRoot / target.filename()).string();
    }
    // A missing "i2c-dev" folder sets the error and gives an end iterator, so the loop is skipped
    // and the result is empty.
    for (const auto& entry : fs::directory_iterator(target / "i2c-dev", error)) {
        if (std::regex_match(entry.path().filename().string(), busName)) {
            return (deviceRoot / entry.path().filename()).string();
        }
    }
    return {};
}

// The sizes of the connector's modes ("1920x1080", one a line, the preferred first; an interlaced
// mode ends in "i"), each size once.
std::vector<std::pair<int, int>> readModes(const fs::path& connector) {
    std::vector<std::pair<int, int>> modes;
    std::ifstream file(connector / "modes");
    // At most five digits a number keeps std::stoi below from overflowing. The open tail lets
    // "1920x1080i" through as 1920 by 1080.
    static const std::regex pattern("([0-9]{1,5})x([0-9]{1,5}).*");
    for (std::string line; std::getline(file, line);) {
        std::smatch size;
        if (!std::regex_match(line, size, pattern)) continue;
        const std::pair<int, int> mode{std::stoi(size[1].str()), std::stoi(size[2].str())};
        // The linear search keeps the file's order, which scan() relies on when it takes the first
        // mode as the connector's size.
        if (mode.first > 0 && mode.second > 0 && std::find(modes.begin(), modes.end(), mode) == modes.end())
            modes.push_back(mode);
    }
    return modes;
}

}  // namespace

DrmDisplayRegistry::DrmDisplayRegistry(fs::path sysfsRoot, fs::path deviceRoot, I2CChannelOpener opener)
    : sysfsRoot_(std::move(sysfsRoot)), deviceRoot_(std::move(deviceRoot)), opener_(std::move(opener)) {}

// Uses the connector_id file when its whole text is a decimal number from 1 to 0xFFFFFFFF.
// Otherwise, including when std::stoul throws, the number is derived from the folder name.
std::uint32_t DrmDisplayRegistry::displayNumberOf(const fs::path& connectorFolder) {
    const std::string idText = readText(connectorFolder / "connector_id");
    if (!idText.empty()) {
        try {
            std::size_t used = 0;
            const unsigned long id = std::stoul(idText, &used, 10);
            // std::stoul stops at the first non-digit, so "12ab" would pass as 12 without the
            // length check.
            if (used == idText.size() && id > 0 && id <= 0xFFFFFFFFul) {
                return static_cast<std::uint32_t>(id);
            }
        } catch (const std::exception&) {
        }
    }
    return derivedDisplayNumber(connectorFolder.filename().string());
}

std::uint32_t DrmDisplayRegistry::derivedDisplayNumber(const std::string& name) {
    // FNV-1a of the name, with the top bit set.
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : name) {
        hash = (hash ^ c) * 16777619u;
    }
    // Derived numbers thus lie at 0x80000000 or above, away from the small ids the kernel hands
    // out: a hash of 0x12345678 becomes 0x92345678.
    return hash | 0x80000000u;
}

// With `only` set, every connector is still returned, but just the one with that number gets its
// EDID and bus device read.
std::vector<DrmDisplayRegistry::Connector> DrmDisplayRegistry::scan(std::optional<std::uint32_t> only) const {
    std::vector<Connector> connectors;
    std::error_code error;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(sysfsRoot_, error)) {
        if (isConnectorFolder(entry.path().filename().string())) {
            folders.push_back(entry.path());
        }
    }
    // Directory order is unspecified. Sorting keeps the record ordinals and the side-by-side
    // placement the same from scan to scan; the order is textual, so "card0-DP-10" comes before
    // "card0-DP-2".
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        Connector connector;
        connector.folder = folder;
        connector.displayId = displayNumberOf(folder);
        connector.connected = readText(folder / "status") == "connected";
        connector.builtIn = isBuiltInType(folder.filename().string());
        if (!only || connector.displayId == *only) {
            connector.edid = readBytes(folder / "edid");
            connector.busDevice = busDeviceOf(folder, deviceRoot_);
        }
        connector.modes = readModes(folder);
        if (!connector.modes.empty()) {
            connector.width = connector.modes.front().first;
            connector.height = connector.modes.front().second;
        }
        connectors.push_back(std::move(connector));
    }
    return connectors;
}

std::vector<OnlineDisplay> DrmDisplayRegistry::onlineDisplays() { return onlineDisplaysOf(scan()); }

std::vector<OnlineDisplay> DrmDisplayRegistry::onlineDisplaysOf(const std::vector<Connector>& connectors) {
    std::vector<OnlineDisplay> displays;
    // Grows in step with displays, so that index i means the same connector in both when place()
    // reads them. The pointers refer into the caller's vector.
    std::vector<const Connector*> shown;
    for (const auto& connector : connectors) {
        if (!connector.connected) {
            continue;
        }
        OnlineDisplay display;
        display.displayId = connector.displayId;
        display.builtIn = connector.builtIn;
        display.connection = connector.folder.string();
        // A connected display whose EDID is missing or unreadable stays in the list, with only
        // what its folder tells.
        if (const auto facts = parseEdidFacts(connector.edid)) {
            fillOnlineDisplayFromEdid(display, *facts, connector.folder.string());
            display.edid = connector.edid;
        }
        displays.push_back(std::move(display));
        shown.push_back(&connector);
    }
    place(displays, shown);
    return displays;
}

RegistrySnapshot DrmDisplayRegistry::snapshot() { return snapshotFrom(scan()); }

RegistrySnapshot DrmDisplayRegistry::snapshotOf(std::uint32_t displayId) {
    {
        // A desktop's layout finds every connector's screen by its EDID: then all of them are read.
        std::lock_guard lock(layoutMutex_);
        if (layout_) return snapshotFrom(scan());
    }
    // The other connectors still appear in this snapshot, but without EDID facts, and no bus is
    // opened for them as their busDevice is empty.
    return snapshotFrom(scan(displayId));
}

// Both lists come from one scan and so agree on what is connected. The listing is computed last
// because it needs the finished online list.
RegistrySnapshot DrmDisplayRegistry::snapshotFrom(const std::vector<Connector>& connectors) {
    RegistrySnapshot snapshot{onlineDisplaysOf(connectors), recordsOf(connectors), {}};
    snapshot.listing = profilerListingOf(snapshot.online);
    return snapshot;
}

void DrmDisplayRegistry::place(std::vector<OnlineDisplay>& displays,
                               const std::vector<const Connector*>& connectors) {
    std::shared_ptr<DesktopLayout> layout;
    {
        std::lock_guard lock(layoutMutex_);
        layout = layout_;
    }
    // Empty both when there is no layout and when the layout gives no answer; only the logged text
    // tells the two apart.
    const auto screens = layout ? layout->screens() : std::nullopt;
    std::vector<std::optional<std::size_t>> match(connectors.size());
    if (screens) {
        std::vector<ConnectorIdentity> identities;
        for (const auto* connector : connectors) {
            identities.push_back({connector->folder.filename().string(), connector->edid, connector->modes});
        }
        match = matchConnectorsToScreens(identities, *screens);
    }
    // A connector the desktop does not show (switched off there) goes right of everything it shows,
    // so it never covers a screen the pointer can reach.
    double nextX = 0;
    // The right edge must be known before anything is placed, since an unmatched connector may
    // come first. Screens at x 0 and 1920, 1920 and 2560 wide, give 4480; an unmatched connector
    // 1280 wide goes there and the next one at 5760.
    for (std::size_t i = 0; i < connectors.size(); ++i) {
        if (match[i]) {
            const auto& bounds = (*screens)[*match[i]].bounds;
            nextX = std::max(nextX, bounds.x + bounds.width);
        }
    }
    std::string placement;
    for (std::size_t i = 0; i < connectors.size(); ++i) {
        const std::string name = connectors[i]->folder.filename().string();
        if (match[i]) {
            const auto& screen = (*screens)[*match[i]];
            displays[i].bounds = screen.bounds;
            placement += " " + name + " is " + screen.name;
        } else {
            displays[i].bounds = {nextX, 0, connectors[i]->width, connectors[i]->height};
            // Without a screen list nothing shows that the connector is off the desktop, so it
            // counts as on it.
            displays[i].onDesktop = !screens;
            nextX += connectors[i]->width;
            if (screens) placement += " " + name + " is not on the desktop";
        }
    }
    if (screens) {
        placement = "screens as " + layout->source() + " arranges them:" + placement;
    } else {
        placement = std::string(layout ? layout->source() + " does not answer"
                                       : "no desktop tells the arrangement (a console or an offscreen run)") +
                    ": screens placed side by side in connector order";
    }
    LogLine log;
    {
        std::lock_guard lock(layoutMutex_);
        // The text is logged only when it differs from the last one, so repeated queries do not
        // fill the log.
        if (placement != lastPlacement_) {
            lastPlacement_ = placement;
            log = log_;
        }
    }
    if (log) log("[DisplayRegistry] " + placement);
}

bool DrmDisplayRegistry::setScreenChangeCallback(std::shared_ptr<DispatchQueue> queue,
                                                 std::function<void()> changed) {
    std::shared_ptr<DesktopLayout> layout;
    {
        std::lock_guard lock(layoutMutex_);
        // Stored even while there is no layout: setDesktopLayout() passes the pair on when one
        // arrives. The false returned below says that no layout has taken the callback yet.
        changeQueue_ = queue;
        changed_ = changed;
        layout = layout_;
    }
    if (!layout) return false;
    layout->setChangeCallback(std::move(queue), std::move(changed));
    return true;
}

void DrmDisplayRegistry::setDesktopLayout(std::shared_ptr<DesktopLayout> layout, LogLine log) {
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> changed;
    {
        std::lock_guard lock(layoutMutex_);
        layout_ = layout;
        log_ = std::move(log);
        // Forgetting the last text makes the next query log its placement to the new log, even if
        // nothing moved.
        lastPlacement_.clear();
        queue = changeQueue_;
        changed = changed_;
    }
    if (layout && queue && changed) layout->setChangeCallback(std::move(queue), std::move(changed));
}

std::vector<std::pair<ConnectorIdentity, std::uint32_t>> DrmDisplayRegistry::connectedConnectors() const {
    std::vector<std::pair<ConnectorIdentity, std::uint32_t>> connectors;
    for (const auto& connector : scan()) {
        if (connector.connected) {
            connectors.push_back({{connector.folder.filename().string(), connector.edid, connector.modes},
                                  connector.displayId});
        }
    }
    return connectors;
}

std::vector<RegistryRecord> DrmDisplayRegistry::registryRecords() { return recordsOf(scan()); }

std::vector<RegistryRecord> DrmDisplayRegistry::recordsOf(const std::vector<Connector>& connectors) const {
    std::vector<RegistryRecord> records;
    // Counts unconnected connectors as well, so plugging in a display does not shift the others:
    // the third connector keeps location 3 whatever the first two hold.
    int ordinal = 0;
    for (const auto& connector : connectors) {
        auto record = registryRecordFromEdid(parseEdidFacts(connector.edid), connector.folder.string(),
                                             !connector.builtIn);
        record.serviceLocation = ++ordinal;
        record.busDevice = connector.busDevice;
        if (connector.connected && !connector.builtIn && !connector.busDevice.empty() && opener_) {
            // A successful call need not reset errno, so an old value could otherwise be reported
            // as this opener's failure.
            errno = 0;
            record.service = opener_(connector.busDevice);
            // The opener fails as open(2) did; one that says nothing still failed.
            if (!record.service) record.busOpenError = errno != 0 ? errno : ENODEV;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::shared_ptr<DisplayRegistry> makeSystemDisplayRegistry() {
    return std::make_shared<DrmDisplayRegistry>("/sys/class/drm", "/dev", [](const std::string& devicePath) {
        const fs::path device(devicePath);
        const std::string name = device.filename().string();  // "i2c-N"
        try {
            // Skips the four characters of "i2c-", so "i2c-5" opens bus 5 under the node's own
            // folder. A number too large for int throws and ends as a null channel, which
            // recordsOf() records as an open error.
            return std::shared_ptr<I2CChannel>(
                LinuxI2CChannel::open(std::stoi(name.substr(4)), device.parent_path()));
        } catch (const std::exception&) {
            return std::shared_ptr<I2CChannel>();
        }
    });
}

}  // namespace lumora::platform
