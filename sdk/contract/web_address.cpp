#include "lumora/contract/web_address.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace lumora::sdk {

namespace {

// The scheme in lower case, or an empty text when the address has none or it is not a web scheme.
std::string webScheme(std::string_view address) {
    const auto colon = address.find("://");
    if (colon == std::string_view::npos) {
        return {};
    }
    std::string scheme(address.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https" ? scheme : std::string{};
}

bool hasHost(std::string_view address) {
    const std::string_view rest = address.substr(address.find("://") + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    // The host ends at the port's colon.
    return !authority.substr(0, authority.find(':')).empty();
}

bool isPlain(std::string_view address) {
    return std::none_of(address.begin(), address.end(),
                        [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

}  // namespace

bool isOpenableWebAddress(std::string_view address) {
    return isPlain(address) && !webScheme(address).empty() && hasHost(address);
}

bool isSecureWebAddress(std::string_view address) {
    return isOpenableWebAddress(address) && webScheme(address) == "https";
}

}  // namespace lumora::sdk
