#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"

namespace lumora::sdk {

// The three looks of the suite. Views read only the key string of the current one.
enum class ThemeKey { velmorTheme, qorTheme, standardTheme };

std::string_view themeKeyString(ThemeKey key);
std::optional<ThemeKey> themeKeyFromString(std::string_view key);

// An image by name, looked up in the given bundle and then in the SDK's own.
struct ImageRef {
    std::string name;
    BundlePtr bundle;

    friend bool operator==(const ImageRef& a, const ImageRef& b) { return a.name == b.name && a.bundle == b.bundle; }
};

// The two icons of a sidebar button; observable so that a button redraws when one is replaced.
class SidebarButtonIconSet {
public:
    SidebarButtonIconSet(ImageRef defaultIcon, ImageRef selectedIcon)
        : defaultIcon(std::move(defaultIcon)), selectedIcon(std::move(selectedIcon)) {}

    Published<ImageRef> defaultIcon;
    Published<ImageRef> selectedIcon;
};

// One icon set per look; copying shares the icon set.
struct ThemedIconSet {
    ThemeKey theme = ThemeKey::standardTheme;
    std::shared_ptr<SidebarButtonIconSet> iconSet;
};

}  // namespace lumora::sdk
