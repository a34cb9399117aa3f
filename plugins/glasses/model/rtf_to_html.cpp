/*
 * Converts rich text to a standalone HTML document in one forward pass. The main loop keeps a
 * stack of group states: an opening brace copies the top state, a closing brace drops it, a
 * backslash leads to the control word or control symbol helper, and other bytes are text. The
 * helpers change the top state or write to the single HtmlWriter, which gathers runs into a
 * paragraph and paragraphs into the body. The count of fallback characters still to drop is shared
 * by the loop and both helpers. Reading the licence file sits in front of this and turns its
 * failures into an empty string.
 */
#include "model/rtf_to_html.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "lumora/platform/hex_digits.h"

namespace lumora::veyra {
namespace {

// The equality operator decides whether new text continues the open run, so an attribute added
// here also needs its tags in HtmlWriter's open() and closeRun().
struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const Style&, const Style&) = default;
};

// Copied when a group opens and discarded when it closes, so a style, a skip or a fallback count
// set inside braces ends with them, and nested groups inherit it.
struct GroupState {
    Style style;
    bool skip = false;
    int fallbackCount = 1;  // characters that follow "\uN" for readers without Unicode
};

// Windows-1252's bytes 0x80 to 0x9F; the rest of the upper half equals Latin-1. Unassigned bytes
// read as the replacement character.
constexpr std::array<char32_t, 32> kWindows1252High{
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Values above the Unicode range and surrogates become U+FFFD, since neither has a valid UTF-8
// form. For example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The match is exact and case-sensitive. The caller acts on it only for the first word of a group.
bool isSkippedDestination(std::string_view word) {
    static constexpr std::string_view kSkipped[] = {
        "fonttbl",   "colortbl",          "stylesheet", "info",    "pict",   "header",    "footer",
        "listtable", "listoverridetable", "revtbl",     "filetbl", "object", "themedata", "xmlnstbl"};
    for (const auto skipped : kSkipped) {
        if (word == skipped) {
            return true;
        }
    }
    return false;
}

// The document being written: paragraphs of runs, a run being text in one style.
class HtmlWriter {
public:
    // Appends the piece unescaped, which is what lets "<br>" through as markup; characters that
    // need escaping must go through character(). Tags are written only when the style changes or
    // no run is open, so neighbouring characters of one style share a run.
    void text(const Style& style, std::string_view piece) {
        if (runStyle_ != style || !runOpen_) {
            closeRun();
            runStyle_ = style;
            runOpen_ = true;
            open();
        }
        paragraph_ += piece;
    }
    void character(const Style& style, char32_t c) {
        std::string piece;
        switch (c) {
            case '<':
                piece = "&lt;";
                break;
            case '>':
                piece = "&gt;";
                break;
            case '&':
                piece = "&amp;";
                break;
            case '"':
                piece = "&quot;";
                break;
            default:
                appendUtf8(piece, c);
        }
        text(style, piece);
    }
    // The run is closed first so that its tags end inside the <p>; the next text() opens them
    // again in the new paragraph. An empty paragraph is still written, so two "\par" in a row keep
    // their blank line.
    void paragraphEnd() {
        closeRun();
        body_ += "<p>" + paragraph_ + "</p>\n";
        paragraph_.clear();
    }
    // Text after the last "\par" still becomes a paragraph, while a document that ends with "\par"
    // gets no extra empty one.
    std::string finish() {
        closeRun();
        if (!paragraph_.empty()) {
            paragraphEnd();
        }
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n" + body_ +
               "</body></html>\n";
    }

private:
    void open() {
        if (runStyle_.bold) paragraph_ += "<b>";
        if (runStyle_.italic) paragraph_ += "<i>";
        if (runStyle_.underline) paragraph_ += "<u>";
    }
    void closeRun() {
        if (!runOpen_) {
            return;
        }
        // The reverse of the order in open(), so the tags nest properly.
        if (runStyle_.underline) paragraph_ += "</u>";
        if (runStyle_.italic) paragraph_ += "</i>";
        if (runStyle_.bold) paragraph_ += "</b>";
        runOpen_ = false;
    }

    std::string body_;
    std::string paragraph_;
    Style runStyle_;
    bool runOpen_ = false;
};

// A control word and its numeric parameter, as "\b0" or "\u-3913 " spell them.
struct RtfControlWord {
    // A view into the input, valid only as long as the rich text itself.
    std::string_view word;
    bool hasParameter = false;
    long long parameter = 0;
};

// Reads the control word whose letters start at `i`; `i` ends past its delimiter.
RtfControlWord readRtfControlWord(std::string_view rtf, std::size_t& i) {
    const std::size_t size = rtf.size();
    const std::size_t start = i;
    // At most 32 letters belong to a word; letters beyond that are left for the main loop, which
    // reads them as text. The cast is needed because isalpha is undefined for negative char
    // values.
    std::size_t j = i;
    while (j < size && std::isalpha(static_cast<unsigned char>(rtf[j])) && j - start < 32) ++j;
    RtfControlWord control;
    control.word = rtf.substr(start, j - start);
    bool negative = false;
    if (j < size && rtf[j] == '-') {
        negative = true;
        ++j;
    }
    std::size_t digits = 0;
    while (j < size && std::isdigit(static_cast<unsigned char>(rtf[j]))) {
        // Digits after the tenth are consumed but not added, so the value stays at or below
        // 9999999999 and cannot overflow.
        if (digits < 10) control.parameter = control.parameter * 10 + (rtf[j] - '0');
        ++digits;
        ++j;
    }
    // Tells "\b" from "\b0": the parameter is 0 in both, but only the second one has it.
    control.hasParameter = digits > 0;
    if (negative) control.parameter = -control.parameter;
    if (j < size && rtf[j] == ' ') ++j;  // the delimiter belongs to the word
    i = j;
    return control;
}

// What a control word does to the group's style or the text; words of no meaning here are dropped.
void applyRtfControlWord(const RtfControlWord& control, GroupState& group, HtmlWriter& out,
                         int& pendingFallback) {
    const std::string_view word = control.word;
    // A bare word or a non-zero parameter switches the style on, "0" switches it off.
    const bool on = !control.hasParameter || control.parameter != 0;
    if (word == "par") {
        out.paragraphEnd();
    } else if (word == "line") {
        out.text(group.style, "<br>");
    } else if (word == "tab") {
        out.text(group.style, "&#9;");
    } else if (word == "b") {
        group.style.bold = on;
    } else if (word == "i") {
        group.style.italic = on;
    } else if (word == "ul") {
        group.style.underline = on;
    } else if (word == "ulnone") {
        group.style.underline = false;
    } else if (word == "plain") {
        group.style = Style{};
    } else if (word == "uc" && control.hasParameter) {
        // Limited to 0 to 8; taking the minimum before the cast keeps a huge parameter within int.
        group.fallbackCount = control.parameter < 0 ? 0 : static_cast<int>(std::min(control.parameter, 8LL));
    } else if (word == "u" && control.hasParameter) {
        // The parameter is written as a signed 16-bit number, so -3913 becomes -3913 + 65536 =
        // 61623, which is U+F0B7. A value still negative after that is replaced by U+FFFD.
        const long long code = control.parameter < 0 ? control.parameter + 65536 : control.parameter;
        out.character(group.style, code >= 0 ? static_cast<char32_t>(code) : 0xFFFD);
        pendingFallback = group.fallbackCount;
    }
}

// A control symbol: the backslash at `i - 2`, the symbol `next` at `i - 1`; `i` ends past what it
// takes (the two hex digits of "\'hh").
void applyRtfControlSymbol(std::string_view rtf, char next, std::size_t& i, GroupState& group,
                           HtmlWriter& out, int& pendingFallback) {
    const std::size_t size = rtf.size();
    // The mark alone hides the group, whatever word follows it.
    if (next == '*') {
        group.skip = true;
        return;
    }
    if (group.skip) {
        // Even in a skipped group the two hex digits are stepped over, without passing the end of
        // the input.
        if (next == '\'') i = std::min(size, i + 2);
        return;
    }
    if (next == '\'') {
        // A digit past the end counts as invalid. With an invalid digit `i` stays put, so what
        // follows is read as ordinary input.
        const int high = i < size ? platform::hexDigitValue(rtf[i]) : -1;
        const int low = i + 1 < size ? platform::hexDigitValue(rtf[i + 1]) : -1;
        if (high >= 0 && low >= 0) {
            i += 2;
            // An escaped byte is one fallback character, and its digits are already consumed when
            // it is dropped.
            if (pendingFallback > 0) {
                --pendingFallback;
                return;
            }
            // Byte 0x93, for example, takes entry 19 of the table, U+201C; bytes outside 0x80 to
            // 0x9F are their own code point.
            const auto byte = static_cast<unsigned>(high * 16 + low);
            out.character(group.style,
                          byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t(byte));
        }
        return;
    }
    if (next == '\\' || next == '{' || next == '}') {
        if (pendingFallback > 0) {
            --pendingFallback;
            return;
        }
        out.character(group.style, static_cast<char32_t>(next));
    } else if (next == '~') {
        out.character(group.style, 0xA0);
    } else if (next == '_') {
        // The non-breaking hyphen.
        out.character(group.style, 0x2011);
    } else if (next == '\n' || next == '\r') {
        // An escaped line break acts like "\par". Of an escaped "\r\n" only the "\r" is taken
        // here; the loop ignores the "\n".
        out.paragraphEnd();
    }
}

}  // namespace

std::optional<std::string> rtfToHtml(std::string_view rtf) {
    if (rtf.substr(0, 5) != "{\\rtf") {
        return std::nullopt;
    }
    HtmlWriter out;
    // The base state lies below the outermost brace and is never popped, so back() is valid even
    // with surplus closing braces.
    std::vector<GroupState> groups{GroupState{}};
    int pendingFallback = 0;  // fallback characters still to drop after "\uN"
    bool groupStart = false;  // the next control word is the first of its group
    const std::size_t size = rtf.size();
    std::size_t i = 0;
    while (i < size) {
        const char c = rtf[i];
        GroupState& group = groups.back();
        if (c == '{') {
            // This may reallocate the stack and leave `group` dangling, so the branch must not use
            // it afterwards.
            groups.push_back(group);
            groupStart = true;
            ++i;
            continue;
        }
        if (c == '}') {
            if (groups.size() > 1) {
                groups.pop_back();
            }
            groupStart = false;
            pendingFallback = 0;
            ++i;
            continue;
        }
        // Read and cleared for anything but a brace, so a destination word counts only directly
        // after "{".
        const bool atGroupStart = groupStart;
        groupStart = false;
        // A lone backslash at the very end has no symbol and falls through to be written as text.
        if (c == '\\' && i + 1 < size) {
            const char next = rtf[i + 1];
            if (std::isalpha(static_cast<unsigned char>(next))) {
                ++i;
                const RtfControlWord control = readRtfControlWord(rtf, i);
                // Decided before the word is applied, so the destination word itself has no effect
                // either.
                if (atGroupStart && isSkippedDestination(control.word)) {
                    group.skip = true;
                }
                if (!group.skip) {
                    applyRtfControlWord(control, group, out, pendingFallback);
                }
                continue;
            }
            i += 2;
            applyRtfControlSymbol(rtf, next, i, group, out, pendingFallback);
            continue;
        }
        ++i;
        // Unescaped line breaks only wrap the source and are not part of the text.
        if (group.skip || c == '\r' || c == '\n') {
            continue;
        }
        if (pendingFallback > 0) {
            --pendingFallback;
            continue;
        }
        // Text bytes pass through as they are; escaped characters above are the document's own.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.character(group.style, byte);
        } else {
            // Encoding each byte as a code point would break UTF-8 sequences in the source. Passed
            // on singly within one run, their bytes stay adjacent.
            out.text(group.style, std::string(1, c));
        }
    }
    return out.finish();
}

std::string licenceHtml(const std::optional<std::filesystem::path>& file) {
    if (!file) {
        return {};
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) {
        return {};
    }
    // An empty file fails the prefix test and so also gives an empty string.
    return rtfToHtml(bytes.str()).value_or(std::string());
}

}  // namespace lumora::veyra
