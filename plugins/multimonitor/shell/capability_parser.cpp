/*
 * Turns a monitor's capability string into what its PIP/PBP and KVM modes offer. Both feature
 * parsers ask for the tokens of their own group and return an unsupported result when the group is
 * missing or declares itself unsupported. After that F4 tokens are read as hexadecimal numbers,
 * while F3 tokens are compared as text. The functions work only on their arguments, and malformed
 * input gives an empty answer or a skipped token, not an error.
 */
#include "shell/capability_parser.h"

#include <algorithm>
#include <limits>

namespace lumora::multimonitor {

namespace {

constexpr std::string_view kUnsupportedToken = "FE";

std::vector<std::string> splitAtBlanks(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= text.size()) {
        // The last token has no blank after it, so `npos` is cut to the text's size and `start`
        // then passes the end. Uncut, `end + 1` would wrap to 0 and the loop would start over.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        // Skips the empty stretch between two blanks: "01  02" gives "01" and "02".
        if (end > start) {
            tokens.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return tokens;
}

bool declaresUnsupported(const std::vector<std::string>& tokens) {
    return std::find(tokens.begin(), tokens.end(), kUnsupportedToken) != tokens.end();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::vector<std::string>> firstCapabilityGroup(std::string_view capabilities,
                                                             std::string_view code) {
    const std::string opening = std::string(code) + "(";
    std::size_t from = 0;
    while (true) {
        const std::size_t at = capabilities.find(opening, from);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t contentStart = at + opening.size();
        const std::size_t close = capabilities.find(')', contentStart);
        if (close == std::string_view::npos) {
            return std::nullopt;  // no later occurrence can find a closing parenthesis either
        }
        // In "F4()F4(01 02)" the first group has its content start and its close both at 3, so the
        // search goes on from 1 and finds the second. A group of blanks alone does match and gives
        // no tokens.
        if (close > contentStart) {
            return splitAtBlanks(capabilities.substr(contentStart, close - contentStart));
        }
        from = at + 1;  // an empty group "F4()" does not match; look further
    }
}

std::optional<std::int64_t> parseHexInteger(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    if (token.empty()) {
        return std::nullopt;
    }
    // Accumulated as a negative number so that the most negative value fits.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : token) {
        const int digit = hexDigit(c);
        // Tests before multiplying, as signed overflow is undefined. After "-800000000000000" a
        // further digit 0 just reaches the minimum, while a 1 raises the limit by one and is
        // refused.
        if (digit < 0 || value < (kMin + digit) / 16) {
            return std::nullopt;
        }
        value = value * 16 - digit;
    }
    if (!negative) {
        // The positive counterpart of the minimum does not fit in 64 bits, so "8000000000000000"
        // is refused though it is accepted with a minus sign.
        if (value == kMin) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

PIPPBPCapability parsePIPPBPCapability(std::string_view capabilities) {
    PIPPBPCapability result;
    const auto tokens = firstCapabilityGroup(capabilities, "F4");
    if (!tokens || declaresUnsupported(*tokens)) {
        return result;
    }
    for (const auto& token : *tokens) {
        const auto value = parseHexInteger(token);
        // Zero would become layout -1, and subtracting one from the minimum would overflow. "00 01
        // 11" therefore gives layouts 0 and 16.
        if (value && *value != 0 && *value != std::numeric_limits<std::int64_t>::min()) {
            result.modes.push_back(*value - 1);  // VCP 0xF4 value 1 is layout 0
        }
    }
    result.supported = true;  // also when no token gave a layout
    return result;
}

KVMCapability parseKVMCapability(std::string_view capabilities) {
    KVMCapability result;
    const auto tokens = firstCapabilityGroup(capabilities, "F3");
    if (!tokens || declaresUnsupported(*tokens)) {
        return result;
    }
    // Compared as text, so "1" does not count. A group without "01" still leaves KVM supported,
    // just without automatic switching.
    result.nimbleKVM = std::find(tokens->begin(), tokens->end(), "01") != tokens->end();
    result.supported = true;
    return result;
}

}  // namespace lumora::multimonitor
