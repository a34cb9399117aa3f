#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::platform {

// The JSON files we store (user defaults, configurations, the capability cache, simulated state) hold
// three levels of arrays and objects at most; a few more are left for members a newer version adds.
inline constexpr int kStoredJsonNestingLimit = 8;

// Whether no array or object of `text` lies deeper than `limit` levels. One pass over the bytes, nothing
// built: deeper text costs the parser time and memory with the square of its depth, and a parsed value
// that deep is copied, dumped and destroyed recursively, past what any stack holds.
bool jsonNestsWithin(std::string_view text, int limit = kStoredJsonNestingLimit);

// The one reader of a stored JSON file's bytes: nothing for text that is not JSON or that nests deeper
// than `nestingLimit`, which is refused before it is parsed, with the reason in `problem` when given.
// `Json` is nlohmann::json or ordered_json.
template <class Json = nlohmann::json>
std::optional<Json> parseStoredJson(std::string_view bytes, int nestingLimit = kStoredJsonNestingLimit,
                                    std::string* problem = nullptr) {
    if (!jsonNestsWithin(bytes, nestingLimit)) {
        if (problem != nullptr) {
            *problem = "nested deeper than " + std::to_string(nestingLimit) + " levels";
        }
        return std::nullopt;
    }
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const typename Json::exception& exception) {
        if (problem != nullptr) {
            *problem = exception.what();
        }
        return std::nullopt;
    }
}

// The text of each element of the top-level array `text`, exactly as it stands (no white space around),
// so a writer can put back what it did not read without encoding it again. `text` must be a JSON array
// parseStoredJson() took; anything else gives no elements.
std::vector<std::string_view> jsonArrayElementTexts(std::string_view text);

}  // namespace lumora::platform
