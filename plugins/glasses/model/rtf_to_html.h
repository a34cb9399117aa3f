#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::veyra {

// A small reader of rich text for the licence text: groups, paragraphs ("\par"), line breaks
// ("\line"), tabs, bold, italic and underline ("\b", "\i", "\ul" with "0" to end them, "\plain"),
// escaped bytes ("\'hh", Windows-1252) and Unicode ("\uN" with its "\ucN" fallback characters). The
// font, colour, style and information tables, pictures and every "{\*...}" group are skipped, as is
// any other control word. The result is a whole HTML document with one <p> per paragraph; the
// text's own "<", ">" and "&" are escaped, so nothing of the text becomes markup. Nothing when the
// text does not start as rich text.
std::optional<std::string> rtfToHtml(std::string_view rtf);

// The licence file converted, or an empty text when it is missing, unreadable or not rich text.
std::string licenceHtml(const std::optional<std::filesystem::path>& file);

}  // namespace lumora::veyra
