#include <cctype>
#include <string_view>

#include "lumora/platform/http_client.h"

namespace lumora::platform {
namespace {

// Only printable ASCII: white space, control characters and raw non-ASCII bytes belong percent-encoded.
bool isUrlText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            return false;
        }
    }
    return true;
}

bool isSchemeText(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) {
        return false;
    }
    for (const char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// A name or IPv4 address (letters, digits and "-._~"), or an IPv6 literal in brackets. The transfers
// refuse a host with any other character, "@" and "!$&'()*+,;=" among them.
bool isHostText(std::string_view host) {
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return false;
        }
        for (const char c : host.substr(1, host.size() - 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                return false;
            }
        }
        return true;
    }
    return host.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~") ==
           std::string_view::npos;
}

// "." and ".." segments resolved, as the transfer itself does before it asks the server.
std::string withoutDotSegments(std::string_view path) {
    std::string out;
    while (!path.empty()) {
        const std::size_t end = path.find('/', 1);
        const std::string_view segment = path.substr(0, end);  // "/name", or "/" ... at the end
        path.remove_prefix(segment.size());
        if (segment == "/.") {
            if (path.empty()) out.push_back('/');
        } else if (segment == "/..") {
            const std::size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
            if (path.empty()) out.push_back('/');
        } else {
            out.append(segment);
        }
    }
    return out.empty() ? std::string(1, '/') : out;
}

}  // namespace

// Read here rather than by libcurl, so that checking an address does not load the HTTP module. Where
// libcurl reads an address loosely (a host left out, a scheme starting with a digit, a host with
// percent signs) this refuses it instead: the transfer goes by libcurl's reading and its own checks.
std::optional<UrlParts> parseUrl(const std::string& text) {
    const std::string_view url(text);
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || !isSchemeText(url.substr(0, colon)) || !isUrlText(url) ||
        url.substr(colon + 1, 2) != "//") {
        return std::nullopt;
    }
    UrlParts parts;
    for (const char c : url.substr(0, colon)) {
        parts.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    std::string_view rest = url.substr(colon + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest.remove_prefix(authority.size());
    // The user name and password are no part of the place. They end at the first "@", as the
    // transfers read them: a second one is left in the host, which refuses it.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    if (const std::size_t portColon = authority.rfind(':');
        portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
        host = authority.substr(0, portColon);
        const std::string_view port = authority.substr(portColon + 1);
        if (port.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        if (!port.empty()) {
            const std::size_t digits = port.find_first_not_of('0');
            const std::string_view significant = digits == std::string_view::npos ? "0" : port.substr(digits);
            if (significant.size() > 5 || std::stoi(std::string(significant)) > 65535) {
                return std::nullopt;
            }
            parts.port = std::stoi(std::string(significant));
        }
    }
    if (host.empty() ? parts.scheme != "file" : !isHostText(host)) {
        return std::nullopt;
    }
    parts.host = host;
    const std::size_t fragment = rest.find('#');
    rest = rest.substr(0, fragment);
    const std::size_t query = rest.find('?');
    parts.path = withoutDotSegments(rest.substr(0, query));
    if (query != std::string_view::npos) {
        parts.query = rest.substr(query + 1);
    }
    return parts;
}

}  // namespace lumora::platform
