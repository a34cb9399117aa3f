#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/bundle.h"
#include "lumora/contract/theme_key.h"

namespace lumora::sdk {

enum class FeatureType { view, hyperlink };

// One sidebar entry that a function plug-in offers for a monitor.
struct FeatureInfo {
    // The argument order differs from the field order on purpose: it is the contract's.
    FeatureInfo(std::string name, std::string plugin, FeatureType type, std::optional<std::string> link,
                std::vector<ThemedIconSet> icons, std::int64_t id, BundlePtr resources)
        : featureName(std::move(name)),
          pluginName(std::move(plugin)),
          themedFeatureIconSet(std::move(icons)),
          identifier(id),
          bundle(std::move(resources)),
          featureType(type),
          hyperlink(std::move(link)) {}

    std::string featureName;
    std::string pluginName;
    std::vector<ThemedIconSet> themedFeatureIconSet;
    std::int64_t identifier;
    BundlePtr bundle;
    FeatureType featureType;
    std::optional<std::string> hyperlink;  // the URL of a hyperlink entry

    // Plug-in name, "-", feature name; computed on every read.
    std::string id() const { return pluginName + "-" + featureName; }

    // Icon sets, bundle, type and link take no part in identity.
    friend bool operator==(const FeatureInfo& a, const FeatureInfo& b) {
        return a.featureName == b.featureName && a.pluginName == b.pluginName && a.identifier == b.identifier;
    }
};

}  // namespace lumora::sdk

template <>
struct std::hash<lumora::sdk::FeatureInfo> {
    std::size_t operator()(const lumora::sdk::FeatureInfo& info) const noexcept;
};
