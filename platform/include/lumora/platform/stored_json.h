#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::platform {

// The JSON files we store (user defaults, configurations, the capability cache, simulated state) hold
// three levels of arrays and objects at most; a few more are left for members a newer version adds.
inline constexpr int kStoredJsonNestingLimit = 8;

// What one stored file may hold: far more than any version of ours writes into it, far less than what
// would hold up its reader. A file past a bound is damaged (or planted) and kept aside. The bounds are
// checked while the text is parsed, so a file past one costs no more than the bound it broke: the size
// of a valid file does not bound its cost, millions of empty members parse for a minute.
struct StoredJsonBounds {
    std::size_t bytes = 1024 * 1024;       // the whole file, checked before it is read
    int nesting = kStoredJsonNestingLimit;  // levels of arrays and objects
    std::size_t values = 16 * 1024;         // arrays, objects, members and elements, each counted once
    std::size_t stringBytes = 64 * 1024;    // the longest text, key or value
};

// Whether no array or object of `text` lies deeper than `limit` levels. One pass over the bytes, nothing
// built: deeper text costs the parser time and memory with the square of its depth, and a parsed value
// that deep is copied, dumped and destroyed recursively, past what any stack holds.
bool jsonNestsWithin(std::string_view text, int limit = kStoredJsonNestingLimit);

// How many values parseStoredJson() has counted in this process, as the bounds count them: a text that
// breaks a bound adds no more than the bound, whatever the file holds (tests count it).
std::uint64_t storedJsonValuesTaken();

// Whether `text` keeps within `bounds`, checked in one pass over its bytes that ends at the first bound
// broken, with the reason in `problem` when given. Nothing is built. Texts are measured as written.
bool jsonWithinBounds(std::string_view text, const StoredJsonBounds& bounds, std::string* problem = nullptr);

// Whether `text` is one JSON value with nothing but white space around it, as the parser takes it (UTF-8
// strings, numbers a double holds), with the reason in `problem` when given. One pass, nothing built: a
// reader that needs one record of a file of hundreds checks the whole file with it and parses only that
// record, at a fraction of the parser's cost. Call it on text jsonWithinBounds() took: it nests as deep
// as the text does.
bool jsonWellFormed(std::string_view text, std::string* problem = nullptr);

// The one reader of a stored JSON file's bytes: nothing for text that is not JSON or that breaks one of
// `bounds`, with the reason in `problem` when given. Text past a bound is refused before it is parsed,
// by jsonWithinBounds(): the parser's own callbacks cost the square of an array's length.
// `Json` is nlohmann::json or ordered_json.
template <class Json = nlohmann::json>
std::optional<Json> parseStoredJson(std::string_view bytes, const StoredJsonBounds& bounds,
                                    std::string* problem = nullptr) {
    if (!jsonWithinBounds(bytes, bounds, problem)) {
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

// parseStoredJson() with the default bounds but `nestingLimit`.
template <class Json = nlohmann::json>
std::optional<Json> parseStoredJson(std::string_view bytes, int nestingLimit = kStoredJsonNestingLimit,
                                    std::string* problem = nullptr) {
    StoredJsonBounds bounds;
    bounds.nesting = nestingLimit;
    return parseStoredJson<Json>(bytes, bounds, problem);
}

// The text of each element of the top-level array `text`, exactly as it stands (no white space around),
// so a writer can put back what it did not read without encoding it again. `text` must be a JSON array
// parseStoredJson() took; anything else gives no elements.
std::vector<std::string_view> jsonArrayElementTexts(std::string_view text);

}  // namespace lumora::platform
