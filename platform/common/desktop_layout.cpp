#include "lumora/platform/desktop_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "lumora/platform/edid_facts.h"

namespace lumora::platform {

void SnapshotDesktopLayout::update(std::vector<ArrangedScreen> screens) {
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        screens_ = std::move(screens);
        queue = queue_;
        changed = changed_;
    }
    if (queue && changed) queue->post(std::move(changed));
}

std::optional<std::vector<ArrangedScreen>> SnapshotDesktopLayout::screens() {
    std::lock_guard lock(mutex_);
    return screens_;
}

void SnapshotDesktopLayout::setChangeCallback(std::shared_ptr<DispatchQueue> queue,
                                              std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    queue_ = std::move(queue);
    changed_ = std::move(changed);
}

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool sameBaseBlock(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    constexpr std::size_t kBaseBlock = 128;
    return a.size() >= kBaseBlock && b.size() >= kBaseBlock &&
           std::equal(a.begin(), a.begin() + kBaseBlock, b.begin());
}

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
}

// The connector's display is the screen's: by the EDID bytes where the desktop gives them, else by
// the identity the desktop made of them.
bool sameDisplay(const ConnectorIdentity& connector, const std::optional<DisplayIdentity>& connectorIdentity,
                 const ArrangedScreen& screen) {
    if (sameBaseBlock(connector.edid, screen.edid)) return true;
    if (!connectorIdentity || screen.identity.empty()) return false;
    return connectorIdentity->vendor == withoutTrailingBlanks(screen.identity.vendor) &&
           connectorIdentity->product == withoutTrailingBlanks(screen.identity.product) &&
           connectorIdentity->serial == withoutTrailingBlanks(screen.identity.serial);
}

bool namedLike(const ArrangedScreen& screen, const std::vector<std::string>& names) {
    const auto matches = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), upper(name)) != names.end();
    };
    return matches(screen.name) || std::any_of(screen.outputNames.begin(), screen.outputNames.end(), matches);
}

// Whether the screen shows one of the connector's modes, turned as the screen is, and tells of no
// other display: an EDID or identity of its own that the connector's did not match.
bool showsModeOf(const ConnectorIdentity& connector, const std::optional<DisplayIdentity>& connectorIdentity,
                 const ArrangedScreen& screen) {
    if (!connector.edid.empty() && !screen.edid.empty()) return false;
    if (connectorIdentity && !screen.identity.empty()) return false;
    const bool turned = screen.rotationDegrees == 90 || screen.rotationDegrees == 270;
    const std::pair<int, int> size{static_cast<int>(turned ? screen.bounds.height : screen.bounds.width),
                                   static_cast<int>(turned ? screen.bounds.width : screen.bounds.height)};
    if (size.first <= 0 || size.second <= 0) return false;
    return std::find(connector.modes.begin(), connector.modes.end(), size) != connector.modes.end();
}

}  // namespace

std::optional<DisplayIdentity> displayIdentityOfEdid(const std::vector<std::uint8_t>& edid) {
    const auto facts = parseEdidFacts(edid);
    if (!facts) return std::nullopt;
    char code[16];
    DisplayIdentity identity{facts->pnpId, facts->name, facts->serialText};
    if (identity.product.empty()) {
        std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(facts->productId));
        identity.product = code;
    }
    if (identity.serial.empty()) {
        std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(facts->serialNumber));
        identity.serial = code;
    }
    return identity;
}

std::vector<std::string> desktopNamesOfConnector(const std::string& connectorName) {
    // "card0-HDMI-A-1": the card goes, the type and the index stay.
    const auto dash = connectorName.find('-');
    const std::string name = connectorName.rfind("card", 0) == 0 && dash != std::string::npos
                                 ? connectorName.substr(dash + 1)
                                 : connectorName;
    const auto last = name.rfind('-');
    if (last == std::string::npos || last == 0) return {upper(name)};
    std::string type = name.substr(0, last);
    const std::string index = name.substr(last + 1);
    // The kernel's names that X drivers shorten.
    if (type == "HDMI-A") type = "HDMI";
    if (type == "9PinDIN") type = "DIN";
    std::vector<std::string> names{upper(name), upper(type + "-" + index), upper(type + index)};
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::optional<std::size_t>> matchConnectorsToScreens(
    const std::vector<ConnectorIdentity>& connectors, const std::vector<ArrangedScreen>& screens) {
    std::vector<std::optional<std::size_t>> match(connectors.size());
    std::vector<bool> taken(screens.size(), false);
    std::vector<std::vector<std::string>> names;
    std::vector<std::optional<DisplayIdentity>> identities;
    for (const auto& connector : connectors) {
        names.push_back(desktopNamesOfConnector(connector.connectorName));
        identities.push_back(displayIdentityOfEdid(connector.edid));
    }
    const auto take = [&](std::size_t connector, std::size_t screen) {
        match[connector] = screen;
        taken[screen] = true;
    };
    const auto edidCandidates = [&](std::size_t connector) {
        std::vector<std::size_t> found;
        for (std::size_t s = 0; s < screens.size(); ++s) {
            if (!taken[s] && sameDisplay(connectors[connector], identities[connector], screens[s]))
                found.push_back(s);
        }
        return found;
    };
    // By EDID where it tells one screen, or tells several of which one also has the connector's name.
    for (std::size_t c = 0; c < connectors.size(); ++c) {
        const auto found = edidCandidates(c);
        if (found.size() == 1) {
            take(c, found.front());
        } else {
            for (const std::size_t s : found) {
                if (namedLike(screens[s], names[c])) {
                    take(c, s);
                    break;
                }
            }
        }
    }
    // Then by name, for screens whose outputs carry no EDID.
    for (std::size_t c = 0; c < connectors.size(); ++c) {
        if (match[c]) continue;
        for (std::size_t s = 0; s < screens.size(); ++s) {
            if (!taken[s] && namedLike(screens[s], names[c])) {
                take(c, s);
                break;
            }
        }
    }
    // Then one of several screens with the same EDID that no name told apart.
    for (std::size_t c = 0; c < connectors.size(); ++c) {
        if (match[c]) continue;
        const auto found = edidCandidates(c);
        if (!found.empty()) take(c, found.front());
    }
    // Last, by size, where the desktop gives neither EDID nor the kernel's name (a driver's own output
    // names): only where one screen left fits the connector and no other connector left fits it.
    const auto fits = [&](std::size_t c, std::size_t s) {
        return !match[c] && !taken[s] && showsModeOf(connectors[c], identities[c], screens[s]);
    };
    std::vector<std::pair<std::size_t, std::size_t>> bySize;
    for (std::size_t c = 0; c < connectors.size(); ++c) {
        std::vector<std::size_t> found;
        for (std::size_t s = 0; s < screens.size(); ++s) {
            if (fits(c, s)) found.push_back(s);
        }
        if (found.size() != 1) continue;
        std::size_t rivals = 0;
        for (std::size_t other = 0; other < connectors.size(); ++other)
            rivals += other != c && fits(other, found.front());
        if (rivals == 0) bySize.emplace_back(c, found.front());
    }
    for (const auto& [c, s] : bySize) take(c, s);
    return match;
}

}  // namespace lumora::platform
