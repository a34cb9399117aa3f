#include "model/capability_parser.h"

#include <algorithm>
#include <optional>

namespace lumora::presets {

namespace {

bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isParenthesis(char c) { return c == '(' || c == ')'; }

std::size_t skipNonParentheses(std::string_view text, std::size_t at) {
    while (at < text.size() && !isParenthesis(text[at])) {
        ++at;
    }
    return at;
}

// The end of the value that starts at `at` (just after the opening parenthesis): the position of
// its closing parenthesis, or nothing when the value nests deeper than one level or is not closed.
// The pattern's quantifiers never gain from backtracking here: every run stops at a parenthesis and
// only a parenthesis can continue the match, so this single forward scan decides it.
std::optional<std::size_t> valueEnd(std::string_view text, std::size_t at) {
    at = skipNonParentheses(text, at);
    while (at < text.size() && text[at] == '(') {
        at = skipNonParentheses(text, at + 1);
        if (at >= text.size() || text[at] != ')') {
            return std::nullopt;
        }
        at = skipNonParentheses(text, at + 1);
    }
    if (at >= text.size()) {
        return std::nullopt;
    }
    return at;  // text[at] == ')'
}

std::vector<std::string> splitAtSpaces(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto space = text.find(' ', start);
        if (space == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, space - start));
        start = space + 1;
    }
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Some monitors write their codes without spaces ("020410"): an even run of more than two hex digits
// is read as consecutive two-digit codes, and a value group belongs to the last of them. Anything
// else is stored as written.
void storeVCPCodes(VCPCodeMap& codes, const std::string& written, std::vector<std::string> values) {
    const bool isRun = written.size() > 2 && written.size() % 2 == 0 &&
                       std::all_of(written.begin(), written.end(), isHexDigit);
    if (!isRun) {
        codes[written] = std::move(values);
        return;
    }
    for (std::size_t at = 0; at + 2 < written.size(); at += 2) {
        codes[written.substr(at, 2)] = {};
    }
    codes[written.substr(written.size() - 2)] = std::move(values);
}

// The values of a group; values written without spaces between them ("050608") are read two digits
// at a time, as codes are.
std::vector<std::string> groupValues(std::vector<std::string> written) {
    std::vector<std::string> values;
    for (auto& value : written) {
        const bool isRun =
            value.size() > 2 && value.size() % 2 == 0 && std::all_of(value.begin(), value.end(), isHexDigit);
        if (!isRun) {
            values.push_back(std::move(value));
            continue;
        }
        for (std::size_t at = 0; at < value.size(); at += 2) {
            values.push_back(value.substr(at, 2));
        }
    }
    return values;
}

// A token that goes on after its first group ("14(0506)1618DC(0003)"), as in a string written without
// any space: each run of codes with its group, stored in turn. False, storing nothing, when the token
// is no such sequence of hexadecimal runs and one-level groups.
bool storeCompactToken(VCPCodeMap& codes, std::string_view token) {
    std::vector<std::pair<std::string, std::vector<std::string>>> items;
    std::size_t at = 0;
    while (at < token.size()) {
        std::size_t runEnd = at;
        while (runEnd < token.size() && isHexDigit(token[runEnd])) {
            ++runEnd;
        }
        if (runEnd == at) {
            return false;
        }
        std::string code(token.substr(at, runEnd - at));
        if (runEnd == token.size()) {
            items.emplace_back(std::move(code), std::vector<std::string>{});
            break;
        }
        if (token[runEnd] != '(') {
            return false;
        }
        const auto close = token.find(')', runEnd + 1);
        const auto inner = token.substr(runEnd + 1, close == std::string_view::npos ? 0 : close - runEnd - 1);
        if (close == std::string_view::npos || inner.find('(') != std::string_view::npos) {
            return false;
        }
        items.emplace_back(std::move(code), groupValues({std::string(inner)}));
        at = close + 1;
    }
    for (auto& [code, values] : items) {
        storeVCPCodes(codes, code, std::move(values));
    }
    return true;
}

// Stores the code (or codes) of the token at i; a group spread over several tokens consumes them, and
// i is left on the last. What follows the ")" that closes a group in mid-token ("08)1618") is read as a
// token of its own.
void storeToken(VCPCodeMap& codes, const std::vector<std::string>& tokens, std::size_t& i);

}  // namespace

CapabilityEntries capabilitesFunc::parseCapabilityString(std::string_view text) {
    CapabilityEntries entries;
    std::size_t position = 0;
    while (position < text.size()) {
        if (!isWordCharacter(text[position])) {
            ++position;
            continue;
        }
        std::size_t wordEnd = position;
        while (wordEnd < text.size() && isWordCharacter(text[wordEnd])) {
            ++wordEnd;
        }
        if (wordEnd < text.size() && text[wordEnd] == '(') {
            if (const auto end = valueEnd(text, wordEnd + 1)) {
                entries[std::string(text.substr(position, wordEnd - position))] =
                    std::string(text.substr(wordEnd + 1, *end - wordEnd - 1));
                position = *end + 1;
                continue;
            }
        }
        // A match starting inside this word would see the same continuation and fail the same way.
        position = wordEnd;
    }
    return entries;
}

namespace {

void storeToken(VCPCodeMap& codes, const std::vector<std::string>& tokens, std::size_t& i) {
    const std::string& token = tokens[i];
    const auto open = token.find('(');
    if (open == std::string::npos) {
        storeVCPCodes(codes, token, {});
        return;
    }
    const std::string code = token.substr(0, open);
    const auto close = token.rfind(')');
    if (close != std::string::npos) {
        const auto firstClose = token.find(')');
        if (firstClose > open && firstClose + 1 < token.size() && storeCompactToken(codes, token)) {
            return;
        }
        // A ")" that stands before the first "(" closes nothing: the code has no values.
        storeVCPCodes(
            codes, code,
            close > open
                ? groupValues(splitAtSpaces(std::string_view(token).substr(open + 1, close - open - 1)))
                : std::vector<std::string>{});
        return;
    }
    // A group spread over several tokens runs up to the first token with a ")", or to the end.
    // Tokens hold no spaces, so each adds one value.
    std::vector<std::string> values{token.substr(open + 1)};
    while (tokens[i].find(')') == std::string::npos && i + 1 < tokens.size()) {
        ++i;
        values.push_back(tokens[i]);
    }
    const auto groupEnd = values.back().find(')');
    std::vector<std::string> rest;
    if (groupEnd != std::string::npos && groupEnd + 1 < values.back().size()) {
        rest.push_back(values.back().substr(groupEnd + 1));
        values.back().erase(groupEnd + 1);
    }
    // Drops the closing ")" (or, in an unclosed group, whatever character ends it); an empty
    // last value has nothing to drop.
    if (!values.back().empty()) {
        values.back().pop_back();
    }
    storeVCPCodes(codes, code, groupValues(std::move(values)));
    if (!rest.empty()) {
        std::size_t only = 0;
        storeToken(codes, rest, only);
    }
}

}  // namespace

VCPCodeMap capabilitesFunc::parseVCPCodeList(std::string_view text) {
    VCPCodeMap codes;
    const auto tokens = splitAtSpaces(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        storeToken(codes, tokens, i);
    }
    return codes;
}

}  // namespace lumora::presets
