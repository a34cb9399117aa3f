#include "lumora/platform/stored_json.h"

#include <atomic>

namespace lumora::platform {

namespace {

std::atomic<std::uint64_t>& valuesTaken() {
    static std::atomic<std::uint64_t> taken{0};
    return taken;
}

}  // namespace

std::uint64_t storedJsonValuesTaken() { return valuesTaken().load(); }

namespace {

// Calls `visit(at, depth)` for each bracket of `text` outside strings, `depth` counted after an
// opening bracket and before a closing one; stops when `visit` returns false.
template <class Visit>
bool forEachBracket(std::string_view text, Visit&& visit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character, a quote included
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (!visit(i, ++depth)) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            if (!visit(i, depth--)) {
                return false;
            }
        } else if (c == ',' && !visit(i, depth)) {
            return false;
        }
    }
    return true;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view withoutJsonSpace(std::string_view text) {
    while (!text.empty() && isJsonSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isJsonSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool jsonWithinBounds(std::string_view text, const StoredJsonBounds& bounds, std::string* problem) {
    // A value starts at the top, after an opening bracket and after a comma: each array, object, member
    // and element is counted once, where it starts (a member's value after its colon is the member).
    std::size_t values = 0;
    const auto broken = [problem, &values](std::string why) {
        valuesTaken().fetch_add(values);
        if (problem != nullptr) {
            *problem = std::move(why);
        }
        return false;
    };
    if (text.size() > bounds.bytes) {
        return broken("larger than " + std::to_string(bounds.bytes) + " bytes");
    }
    int depth = 0;
    bool elementNext = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isJsonSpace(c)) {
            continue;
        }
        if (elementNext && c != ']' && c != '}' && ++values > bounds.values) {
            return broken("more than " + std::to_string(bounds.values) + " values");
        }
        elementNext = false;
        if (c == '"') {
            const std::size_t start = i + 1;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;  // the escaped character, a quote included
                if (i - start >= bounds.stringBytes) {
                    return broken("a text longer than " + std::to_string(bounds.stringBytes) + " bytes");
                }
            }
        } else if (c == '[' || c == '{') {
            if (++depth > bounds.nesting) {
                return broken("nested deeper than " + std::to_string(bounds.nesting) + " levels");
            }
            elementNext = true;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',') {
            elementNext = depth > 0;
        }
    }
    // What is no JSON at all is the parser's to refuse.
    valuesTaken().fetch_add(values);
    return true;
}

bool jsonNestsWithin(std::string_view text, int limit) {
    return forEachBracket(text, [limit](std::size_t, int depth) { return depth <= limit; });
}

std::vector<std::string_view> jsonArrayElementTexts(std::string_view text) {
    std::vector<std::string_view> elements;
    const std::size_t open = text.find_first_not_of(" \t\n\r");
    if (open == std::string_view::npos || text[open] != '[') {
        return elements;
    }
    std::size_t start = open + 1;
    forEachBracket(text.substr(open), [&](std::size_t at, int depth) {
        at += open;
        // The top-level array's own brackets and commas are the only ones seen at depth 1.
        if (depth != 1 || at == open) {
            return true;
        }
        const char c = text[at];
        if (c == ',' || c == ']') {
            if (const auto element = withoutJsonSpace(text.substr(start, at - start)); !element.empty()) {
                elements.push_back(element);
            }
            start = at + 1;
        }
        return c != ']';  // the end of the array
    });
    return elements;
}

}  // namespace lumora::platform
