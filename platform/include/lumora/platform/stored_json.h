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

// How many values parseStoredJson() has taken in this process, counted as the bounds count them: a
// parse that gives up at a bound adds no more than the bound, whatever the file holds (tests count it).
std::uint64_t storedJsonValuesTaken();

namespace detail {

void countStoredJsonValues(std::size_t values);

// Thrown by the parser's callback at the first bound a text breaks, to end the parse there.
struct StoredJsonBoundBroken {
    std::string problem;
};

// The callback that counts what the parser has taken so far against `bounds`.
template <class Json>
typename Json::parser_callback_t boundsChecker(const StoredJsonBounds& bounds, std::size_t& values) {
    return [&bounds, &values](int depth, typename Json::parse_event_t event, Json& parsed) {
        using Event = typename Json::parse_event_t;
        // `depth` is the number of arrays and objects around the event's value.
        if (event == Event::object_start || event == Event::array_start) {
            if (depth + 1 > bounds.nesting) {
                throw StoredJsonBoundBroken{"nested deeper than " + std::to_string(bounds.nesting) +
                                            " levels"};
            }
        }
        if (event == Event::object_start || event == Event::array_start || event == Event::value) {
            if (++values > bounds.values) {
                throw StoredJsonBoundBroken{"more than " + std::to_string(bounds.values) + " values"};
            }
        }
        if ((event == Event::key || event == Event::value) && parsed.is_string() &&
            parsed.template get_ref<const std::string&>().size() > bounds.stringBytes) {
            throw StoredJsonBoundBroken{"a text longer than " + std::to_string(bounds.stringBytes) +
                                        " bytes"};
        }
        return true;
    };
}

}  // namespace detail

// The one reader of a stored JSON file's bytes: nothing for text that is not JSON or that breaks one of
// `bounds`, with the reason in `problem` when given. The parse ends at the first bound broken.
// `Json` is nlohmann::json or ordered_json.
template <class Json = nlohmann::json>
std::optional<Json> parseStoredJson(std::string_view bytes, const StoredJsonBounds& bounds,
                                    std::string* problem = nullptr) {
    if (bytes.size() > bounds.bytes) {
        if (problem != nullptr) {
            *problem = "larger than " + std::to_string(bounds.bytes) + " bytes";
        }
        return std::nullopt;
    }
    std::size_t values = 0;
    std::optional<Json> parsed;
    try {
        parsed = Json::parse(bytes.begin(), bytes.end(), detail::boundsChecker<Json>(bounds, values));
    } catch (const detail::StoredJsonBoundBroken& broken) {
        if (problem != nullptr) {
            *problem = broken.problem;
        }
    } catch (const typename Json::exception& exception) {
        if (problem != nullptr) {
            *problem = exception.what();
        }
    }
    detail::countStoredJsonValues(values);
    return parsed;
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
