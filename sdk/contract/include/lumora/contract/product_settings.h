#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::sdk {

// Identifiers of the maker and of its services, read from "product.json" in the SDK's bundle.
struct ProductSettings {
    std::string displayVendorId;  // lower-case hexadecimal, as the display listing gives it
    std::string pnpId;            // the EDID manufacturer id
    std::uint16_t usbVendorId = 0;
    std::vector<std::uint8_t> monitorSeriesCodes;  // the values of VCP 0xEF that mark the maker's series
    std::string systemLogSubsystem;
    std::string updateDownloadHost;
    std::string updateSigningPublicKey;  // PEM text
    std::string supportSite;             // the maker's web site, "https://…" without a final "/"
    // The glasses' help entries: the introduction and the safety pages, and the user-guide video.
    // Optional in the file; absent keys read as empty addresses, which no page opens.
    std::string veyraFaqIntroduction;
    std::string veyraFaqSafety;
    std::string veyraUserGuideVideo;
    // The calibration plug-in's values. Optional in the file: without them no monitor is taken over and
    // no calibration application is found (its download is offered).
    std::vector<std::string> takeControlModels;  // whole model names, any letter case
    std::string calibratorPath;                  // the calibration application's executable

    // Parses the file's JSON text; nothing when it is malformed or misses a field.
    static std::optional<ProductSettings> fromJson(const std::string& text);
    bool isMonitorSeriesCode(std::uint32_t value) const;
};

// The product's settings, read once from the SDK's bundle. A missing or broken file is a
// packaging fault: the program stops with a message naming the file.
const ProductSettings& productSettings();

}  // namespace lumora::sdk
