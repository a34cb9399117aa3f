/*
 * Looks up the kit's pictures and localised texts in resource bundles. A picture without a bundle
 * of its own comes from the SDK's, while texts come from the main bundle.
 */
#include "lumora/uikit/kit_resources.h"

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace lumora::sdk {

std::optional<std::filesystem::path> imagePath(const ImageRef& image) {
    const BundlePtr bundle = image.bundle ? image.bundle : sdkResourceBundle();
    if (!bundle) {
        return std::nullopt;
    }
    return bundle->pathForResource(image.name, "png");
}

std::string kitText(const std::string& key) {
    // Filled once, on the first call, so the main bundle has to be in place by then; later calls
    // only read the table.
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> texts;
        const BundlePtr bundle = mainBundle();
        if (!bundle) {
            return texts;
        }
        if (auto path = bundle->pathForResource("Localizable", "json")) {
            std::ifstream in(*path);
            // Parsing without exceptions yields a discarded value for bad JSON, which is no
            // object. The table then stays empty and every key is returned as its own text.
            const auto json = nlohmann::json::parse(in, nullptr, false);
            if (json.is_object()) {
                for (const auto& [k, v] : json.items()) {
                    if (v.is_string()) {
                        texts.emplace(k, v.get<std::string>());
                    }
                }
            }
        }
        return texts;
    }();
    auto it = table.find(key);
    return it == table.end() ? key : it->second;
}

}  // namespace lumora::sdk
