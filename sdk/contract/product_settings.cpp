/*
 * Reads the product's settings from JSON text and serves them as one shared, read-only object. The
 * first call of productSettings finds "product.json" in the SDK's resource bundle, has fromJson
 * parse it and keeps the result for the life of the process. A missing or refused file ends the
 * program, so callers never have to handle absent settings.
 */
#include "lumora/contract/product_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lumora/contract/bundle.h"

namespace lumora::sdk {

std::optional<ProductSettings> ProductSettings::fromJson(const std::string& text) {
    // With exceptions switched off here, broken or empty text gives a discarded value instead of a
    // throw.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    // A missing key, a wrong type or text that is not a number throws below, so one bad required
    // entry refuses the whole file.
    try {
        ProductSettings settings;
        settings.displayVendorId = json.at("displayVendorId").get<std::string>();
        settings.pnpId = json.at("pnpId").get<std::string>();
        // The id is hexadecimal text: "2E8A", with or without a leading "0x", gives 11914.
        settings.usbVendorId =
            static_cast<std::uint16_t>(std::stoul(json.at("usbVendorId").get<std::string>(), nullptr, 16));
        for (const auto& code : json.at("monitorSeriesCodes").at("values")) {
            settings.monitorSeriesCodes.push_back(
                static_cast<std::uint8_t>(std::stoul(code.get<std::string>(), nullptr, 16)));
        }
        settings.systemLogSubsystem = json.at("systemLogSubsystem").get<std::string>();
        settings.updateDownloadHost = json.at("updateDownloadHost").get<std::string>();
        settings.updateSigningPublicKey = json.at("updateSigningPublicKey").get<std::string>();
        settings.supportSite = json.at("supportSite").get<std::string>();
        // From here on a missing key gives an empty value, but a key of the wrong type still
        // refuses the file.
        settings.veyraFaqIntroduction = json.value("veyraFaqIntroduction", std::string());
        settings.veyraFaqSafety = json.value("veyraFaqSafety", std::string());
        settings.veyraUserGuideVideo = json.value("veyraUserGuideVideo", std::string());
        settings.takeControlModels = json.value("takeControlModels", std::vector<std::string>());
        settings.calibratorPath = json.value("calibratorPath", std::string());
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ProductSettings::isMonitorSeriesCode(std::uint32_t value) const {
    // The range is checked before the cast: 0x145 would otherwise shrink to 0x45 and match that
    // code.
    return value <= 0xFF && std::find(monitorSeriesCodes.begin(), monitorSeriesCodes.end(),
                                      static_cast<std::uint8_t>(value)) != monitorSeriesCodes.end();
}

const ProductSettings& productSettings() {
    static const ProductSettings settings = [] {
        const BundlePtr bundle = sdkResourceBundle();
        const auto path = bundle ? bundle->pathForResource("product", "json") : std::nullopt;
        std::optional<ProductSettings> parsed;
        if (path) {
            std::ifstream file(*path);
            std::stringstream text;
            text << file.rdbuf();
            // A file that could not be opened leaves the text empty, which fromJson refuses.
            parsed = ProductSettings::fromJson(text.str());
        }
        if (!parsed) {
            std::fprintf(
                stderr,
                "LumoraCenter-SDK: the product settings \"product.json\" are missing or broken in %s\n",
                bundle ? bundle->root().c_str() : "the SDK's bundle");
            std::abort();
        }
        return *parsed;
    }();
    return settings;
}

}  // namespace lumora::sdk
