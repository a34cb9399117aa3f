#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/theme_key.h"

namespace lumora::sdk {

// The file of an image: "<name>.png" in the image's bundle, or in the SDK's own bundle when the image
// names none. A name missing from a given bundle is not searched for elsewhere.
std::optional<std::filesystem::path> imagePath(const ImageRef& image);

// A text fixed in the kit, looked up in the main application's bundle ("Localizable.json", an object
// of key to text); the key itself when there is no entry.
std::string kitText(const std::string& key);

// The icon set of the current look: the first entry whose key equals the current key exactly, else
// the fallback. Works for feature and fixed button sets alike.
template <typename Entry, typename Set = typename decltype(Entry::iconSet)::element_type>
std::shared_ptr<Set> iconSetForLook(const std::vector<Entry>& entries, const ThemeKey& current,
                                    std::shared_ptr<Set> fallback) {
    for (const Entry& entry : entries) {
        if (entry.theme.key() == current.key()) {
            return entry.iconSet;
        }
    }
    return fallback;
}

}  // namespace lumora::sdk
