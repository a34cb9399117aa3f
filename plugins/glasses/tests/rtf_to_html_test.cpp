/*
 * Feeds RTF text to the converter and compares the HTML that comes back. The table cases go
 * through body(), which converts the text and cuts out the part between the body tags, so that
 * each row states only its paragraphs. The other tests cover input that must be refused, and the
 * licence loader, which turns a missing path, an unreadable file or a refused conversion into an
 * empty string.
 */
#include "model/rtf_to_html.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lumora::veyra {
namespace {

// The body of a converted document: its paragraphs, one per line.
std::string body(std::string_view rtf) {
    const auto html = rtfToHtml(rtf);
    // A refused conversion becomes a marker that no row expects, so it shows as a mismatch and the
    // empty optional is never read.
    if (!html) return "<not rtf>";
    // 7 is the length of the opening tag with its newline, so the slice starts at the first
    // paragraph. It relies on both tags being present.
    const auto start = html->find("<body>\n") + 7;
    const auto end = html->find("</body>");
    return html->substr(start, end - start);
}

TEST(RtfToHtmlTest, GoldenCases) {
    struct Case {
        const char* name;
        const char* rtf;
        const char* html;
    };
    const Case cases[] = {
        {"plain", R"({\rtf1\ansi Hello world.\par})", "<p>Hello world.</p>\n"},
        {"bold and italic", R"({\rtf1 A {\b bold} and \i italic\i0  end\par})",
         "<p>A <b>bold</b> and <i>italic</i> end</p>\n"},
        {"underline", R"({\rtf1 \ul under\ulnone  over\par})", "<p><u>under</u> over</p>\n"},
        {"plain resets", R"({\rtf1\b\i x\plain y\par})", "<p><b><i>x</i></b>y</p>\n"},
        {"escaped bytes", R"({\rtf1 caf\'e9 \'93q\'94 \'80\par})",
         "<p>caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC</p>\n"},
        {"unicode with fallback", R"({\rtf1 \u8364?x \uc2\u-3971\'3f\'3fy\par})",
         "<p>\xE2\x82\xACx \xEF\x81\xBDy</p>\n"},
        {"skipped tables",
         R"({\rtf1{\fonttbl{\f0 Helvetica;}}{\colortbl;\red0\green0\blue0;})"
         R"({\stylesheet{\s0 Normal;}}{\info{\title T}}{\*\generator gen;}Text\par})",
         "<p>Text</p>\n"},
        {"line and tab", R"({\rtf1 a\line b\tab c\par})", "<p>a<br>b&#9;c</p>\n"},
        {"markup is escaped", R"({\rtf1 <script>&amp;\par})", "<p>&lt;script&gt;&amp;amp;</p>\n"},
        {"symbols", R"({\rtf1 \{x\}\\y\par})", "<p>{x}\\y</p>\n"},
        {"no final par", R"({\rtf1 tail})", "<p>tail</p>\n"},
        {"empty paragraphs", R"({\rtf1 a\par\par b\par})", "<p>a</p>\n<p></p>\n<p>b</p>\n"},
        {"unbalanced", R"({\rtf1 {\b open)", "<p><b>open</b></p>\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body(c.rtf), c.html) << c.name;
    }
}

TEST(RtfToHtmlTest, OtherTextIsNotRichText) {
    EXPECT_EQ(rtfToHtml(""), std::nullopt);
    EXPECT_EQ(rtfToHtml("<html>"), std::nullopt);
    // Even one space before the opening brace is enough for a refusal.
    EXPECT_EQ(rtfToHtml(" {\\rtf1 x}"), std::nullopt);
    const auto html = rtfToHtml("{\\rtf1 x}");
    ASSERT_TRUE(html);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(html->rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(RtfToHtmlTest, AMissingOrBadLicenceGivesNothing) {
    EXPECT_EQ(licenceHtml(std::nullopt), "");
    EXPECT_EQ(licenceHtml(std::filesystem::path("/nonexistent/EndUserLicenseAgreement.rtf")), "");
    const auto file = std::filesystem::temp_directory_path() / "veyra_licence_test.rtf";
    // The stream is a temporary: it is flushed and closed at the end of the statement, before the
    // loader opens the file. The later write truncates this text.
    std::ofstream(file) << "not rich text";
    EXPECT_EQ(licenceHtml(file), "");
    std::ofstream(file) << "{\\rtf1 Licence\\par}";
    EXPECT_NE(licenceHtml(file).find("<p>Licence</p>"), std::string::npos);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace lumora::veyra
