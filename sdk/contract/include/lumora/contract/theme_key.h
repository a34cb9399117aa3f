#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"

namespace lumora::sdk {

// A look of the suite, identified by its key text alone. Keys other than the three statics can exist
// (read from storage, or made by a plug-in); views treat every key that is not "velmorTheme" or
// "qorTheme" as the standard look.
class ThemeKey {
public:
    explicit ThemeKey(std::string key) : key_(std::move(key)) {}

    const std::string& key() const { return key_; }

    static const ThemeKey velmorTheme;
    static const ThemeKey qorTheme;
    static const ThemeKey standardTheme;

    friend bool operator==(const ThemeKey& a, const ThemeKey& b) { return a.key_ == b.key_; }
    friend std::ostream& operator<<(std::ostream& out, const ThemeKey& key) { return out << key.key_; }

private:
    std::string key_;
};

inline const ThemeKey ThemeKey::velmorTheme{"velmorTheme"};
inline const ThemeKey ThemeKey::qorTheme{"qorTheme"};
inline const ThemeKey ThemeKey::standardTheme{"standardTheme"};

inline std::string_view themeKeyString(const ThemeKey& key) { return key.key(); }
// One of the three statics for its key text, or nothing for any other text.
std::optional<ThemeKey> themeKeyFromString(std::string_view key);

// An image by name in a resource bundle. With no bundle the SDK's own bundle is searched; a name
// missing from a given bundle is not searched for anywhere else.
struct ImageRef {
    std::string name;
    BundlePtr bundle;

    friend bool operator==(const ImageRef& a, const ImageRef& b) {
        return a.name == b.name && a.bundle == b.bundle;
    }
};

// The two icons of a sidebar feature button; observable so that a button redraws when one is replaced.
class SidebarButtonIconSet {
public:
    SidebarButtonIconSet(ImageRef normal, ImageRef selected)
        : defaultIcon(std::move(normal)), selectedIcon(std::move(selected)) {}

    Published<ImageRef> defaultIcon;
    Published<ImageRef> selectedIcon;
};

// The five icons of a fixed sidebar button.
class SidebarFixedButtonIconSet {
public:
    SidebarFixedButtonIconSet(ImageRef normal, ImageRef selected, ImageRef pressed, ImageRef hovered,
                              ImageRef disabled)
        : defaultIcon(std::move(normal)),
          selectedIcon(std::move(selected)),
          pressedIcon(std::move(pressed)),
          hoveredIcon(std::move(hovered)),
          disabledIcon(std::move(disabled)) {}

    Published<ImageRef> defaultIcon;
    Published<ImageRef> selectedIcon;
    Published<ImageRef> pressedIcon;
    Published<ImageRef> hoveredIcon;
    Published<ImageRef> disabledIcon;
};

// One icon set per look; copying shares the icon set.
struct ThemedIconSet {
    ThemeKey theme = ThemeKey::standardTheme;
    std::shared_ptr<SidebarButtonIconSet> iconSet;
};

struct ThemedFixedIconSet {
    ThemeKey theme = ThemeKey::standardTheme;
    std::shared_ptr<SidebarFixedButtonIconSet> iconSet;
};

}  // namespace lumora::sdk

template <>
struct std::hash<lumora::sdk::ThemeKey> {
    std::size_t operator()(const lumora::sdk::ThemeKey& key) const noexcept {
        return std::hash<std::string>{}(key.key());
    }
};
