#include "lumora/platform/stored_json.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "lumora/platform/utf8.h"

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

namespace {

// A recursive descent over JSON text that builds nothing: the parser's grammar and its refusals (control
// characters and malformed UTF-8 in strings, lone surrogates in escapes, numbers past a double).
// The parser's own accept() agrees by construction but runs its lexer, at about a parse's cost: on a 1 MB
// capability cache some ten times this pass, the cache's whole lookup 2.4 times as long (bench/ddc_bench).
class WellFormedJson {
public:
    explicit WellFormedJson(std::string_view text) : text_(text) {}

    bool document() {
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;  // a byte order mark, which the parser skips
        skipSpace();
        if (!value()) return false;
        skipSpace();
        return at_ == text_.size() || fail("text after the value");
    }
    std::string problem() const { return problem_ + " at byte " + std::to_string(failedAt_); }

private:
    bool fail(const char* why) {
        if (problem_.empty()) {
            problem_ = why;
            failedAt_ = at_;
        }
        return false;
    }
    void skipSpace() {
        while (at_ < text_.size() && isJsonSpace(text_[at_])) ++at_;
    }
    bool next(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool value() {
        if (at_ >= text_.size()) return fail("the text ends where a value belongs");
        switch (text_[at_]) {
            case '{': return object();
            case '[': return array();
            case '"': return string();
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }
    bool object() {
        ++at_;
        if (next('}')) return true;
        do {
            skipSpace();
            if (at_ >= text_.size() || text_[at_] != '"') return fail("a member without a quoted name");
            if (!string()) return false;
            if (!next(':')) return fail("a member without a colon");
            skipSpace();
            if (!value()) return false;
        } while (next(','));
        return next('}') || fail("an object not closed");
    }
    bool array() {
        ++at_;
        if (next(']')) return true;
        do {
            skipSpace();
            if (!value()) return false;
        } while (next(','));
        return next(']') || fail("an array not closed");
    }
    bool word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return fail("not a value");
        at_ += word.size();
        return true;
    }
    std::size_t digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ - start;
    }
    bool number() {
        const std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (digits() == 0) {
            return fail("not a value");
        }
        bool integer = true;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            integer = false;
            if (digits() == 0) return fail("a number without digits after its point");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            integer = false;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (digits() == 0) return fail("a number without digits in its exponent");
        }
        // Integers too large for 64 bits are doubles to the parser; only a double's overflow is refused.
        if (integer && at_ - start < 19) return true;
        const std::string token(text_.substr(start, at_ - start));
        return std::isfinite(std::strtod(token.c_str(), nullptr)) || fail("a number past a double");
    }
    int hex4() {
        if (at_ + 4 > text_.size()) return -1;
        int value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text_[at_ + k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        at_ += 4;
        return value;
    }
    bool string() {
        ++at_;
        std::size_t run = at_;  // the start of the bytes since the last escape, checked as UTF-8 at once
        bool ascii = true;      // whether they are all ASCII, which needs no check
        const auto wellFormedRun = [this, &run, &ascii] {
            return ascii || isWellFormedUtf8(text_.substr(run, at_ - run)) || fail("a text not UTF-8");
        };
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                if (!wellFormedRun()) return false;
                ++at_;
                return true;
            }
            if (c < 0x20) return fail("a control character in a text");
            if (c != '\\') {
                ascii = ascii && c < 0x80;
                ++at_;
                continue;
            }
            if (!wellFormedRun()) return false;
            if (++at_ >= text_.size()) break;
            const char escaped = text_[at_++];
            if (escaped == 'u') {
                const int unit = hex4();
                if (unit < 0) return fail("a \\u escape without four hexadecimal digits");
                if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone low surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (text_.substr(at_, 2) != "\\u") return fail("a lone high surrogate");
                    at_ += 2;
                    const int low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) return fail("a lone high surrogate");
                }
            } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
                return fail("an unknown escape");
            }
            run = at_;
            ascii = true;
        }
        return fail("a text not closed");
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string problem_;
    std::size_t failedAt_ = 0;
};

}  // namespace

bool jsonWellFormed(std::string_view text, std::string* problem) {
    WellFormedJson scan(text);
    if (scan.document()) return true;
    if (problem != nullptr) *problem = scan.problem();
    return false;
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
