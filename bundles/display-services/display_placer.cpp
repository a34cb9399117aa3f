/*
 * Turns the text printed by a display-arrangement tool into a list of displays, and passes
 * placement arguments to that tool. Both paths start the tool through runCommand; getDisplayList
 * then copies the tool's own messages to the console and hands the whole text to parseDisplayList,
 * whose result toJson can write out. The parser works on positions in the text: it finds an id,
 * then a resolution after it, then an origin after that, and converts the five numbers at the end.
 * Placement text goes through splitPlacementArguments to become the argument list that
 * placeDisplay takes.
 */
#include "display_placer.h"

#include <cctype>
#include <charconv>

#include "utf8_text.h"

namespace lumora::macservice {

namespace {

// The number is expected directly after each label, so the trailing space, and the parenthesis of
// the origin, belong to the match.
constexpr std::string_view kId = "Contextual screen id: ";
constexpr std::string_view kResolution = "Resolution: ";
constexpr std::string_view kOrigin = "Origin: (";
// How the tool starts a line of its own about what went wrong.
constexpr std::string_view kToolWords = "displayplacer: ";

// Plain comparison works for negative char values too, which bytes of non-ASCII text can have, and
// does not depend on the locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a run of digits (at least one) starting at `at`, or npos.
std::size_t digitsEnd(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) {
        ++end;
    }
    return end == at ? std::string::npos : end;
}

// The end of a run of digits and minus signs (at least one), or npos.
std::size_t signedEnd(const std::string& text, std::size_t at) {
    // Accepts a minus sign anywhere in the run, so "1-2" passes here and is turned down later by
    // readInt64.
    std::size_t end = at;
    while (end < text.size() && (isDigit(text[end]) || text[end] == '-')) {
        ++end;
    }
    return end == at ? std::string::npos : end;
}

// A signed 64-bit decimal number with an optional leading sign, and nothing else.
std::optional<std::int64_t> readInt64(std::string_view text) {
    // std::from_chars reads a minus sign but no plus sign, so the plus is taken off first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses text with something left over: "1-2" stops after the 1. A value beyond
    // 64 bits, such as 99999999999999999999, comes back as an error rather than cut short.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text == "-") {
        return std::nullopt;
    }
    return value;
}

}  // namespace

nlohmann::ordered_json toJson(const DisplayPlacerInfoList& list) {
    nlohmann::ordered_json json;
    json["count"] = list.count;
    // Set explicitly so that an empty list is written as [] and not as null.
    json["infos"] = nlohmann::ordered_json::array();
    for (const auto& info : list.infos) {
        json["infos"].push_back({{"displayID", info.displayID},
                                 {"resH", info.resH},
                                 {"resV", info.resV},
                                 {"originX", info.originX},
                                 {"originY", info.originY}});
    }
    return json;
}

// Each round of the outer loop yields at most one display. For "Contextual screen id: 1",
// "Resolution: 1920x1080", "Origin: (-1920,0)" on three lines the entry is {1, 1920, 1080, -1920,
// 0}. Text between the parts is ignored.
DisplayPlacerInfoList parseDisplayList(const std::string& output,
                                       const std::function<void(const std::string&)>& skipped) {
    DisplayPlacerInfoList list;
    std::size_t position = 0;
    for (;;) {
        const auto idAt = output.find(kId, position);
        if (idAt == std::string::npos) {
            break;
        }
        const auto idStart = idAt + kId.size();
        const auto idEnd = digitsEnd(output, idStart);
        if (idEnd == std::string::npos) {
            // A label without digits after it is no entry and is passed over without a call to
            // skipped; moving one character on keeps the search from finding it again.
            position = idAt + 1;
            continue;
        }
        // The first "Resolution: <w>x<h>" at least one character after the id.
        std::size_t search = idEnd + 1;
        // heightEnd doubles as the "found" mark: it stays npos until a width, an "x" and a height
        // have all been read.
        std::size_t widthStart = 0, widthEnd = 0, heightStart = 0, heightEnd = std::string::npos;
        for (;;) {
            const auto at = output.find(kResolution, search);
            if (at == std::string::npos) {
                break;
            }
            widthStart = at + kResolution.size();
            widthEnd = digitsEnd(output, widthStart);
            if (widthEnd != std::string::npos && widthEnd < output.size() && output[widthEnd] == 'x') {
                heightStart = widthEnd + 1;
                heightEnd = digitsEnd(output, heightStart);
                if (heightEnd != std::string::npos) {
                    break;
                }
            }
            // A malformed resolution, such as "1920 x 1080" with spaces, does not end the search;
            // the next label is tried.
            search = at + 1;
        }
        if (heightEnd == std::string::npos) {
            break;  // no later resolution: no later display can match either
        }
        // The first "Origin: (<x>,<y>)" at least one character after the resolution.
        search = heightEnd + 1;
        std::size_t xStart = 0, xEnd = 0, yStart = 0, yEnd = std::string::npos;
        for (;;) {
            const auto at = output.find(kOrigin, search);
            if (at == std::string::npos) {
                break;
            }
            xStart = at + kOrigin.size();
            xEnd = signedEnd(output, xStart);
            if (xEnd != std::string::npos && xEnd < output.size() && output[xEnd] == ',') {
                yStart = xEnd + 1;
                yEnd = signedEnd(output, yStart);
                if (yEnd != std::string::npos && yEnd < output.size() && output[yEnd] == ')') {
                    break;
                }
                // Digits without the closing parenthesis are no match, so the mark is reset;
                // otherwise a search that then runs out of text would look successful.
                yEnd = std::string::npos;
            }
            search = at + 1;
        }
        if (yEnd == std::string::npos) {
            break;
        }
        // Set before the conversion so that a skipped entry also moves the search forward. The
        // next id is sought after the closing parenthesis, so an id passed on the way there starts
        // no entry of its own.
        position = yEnd + 1;
        auto field = [&output](std::size_t start, std::size_t end) {
            return readInt64(std::string_view(output).substr(start, end - start));
        };
        const auto id = field(idStart, idEnd);
        const auto width = field(widthStart, widthEnd);
        const auto height = field(heightStart, heightEnd);
        const auto x = field(xStart, xEnd);
        const auto y = field(yStart, yEnd);
        if (!id || !width || !height || !x || !y) {
            if (skipped) {
                // Quotes the entry from its id label to the closing parenthesis, cut to 200 bytes
                // because unrelated text may lie between the parts.
                skipped("display entry skipped: a field is no 64-bit number: " +
                        output.substr(idAt, std::min<std::size_t>(yEnd + 1 - idAt, 200)));
            }
            continue;
        }
        list.infos.push_back({*id, *width, *height, *x, *y});
    }
    // Counted from the stored entries, so skipped ones are not included.
    list.count = static_cast<std::int64_t>(list.infos.size());
    return list;
}

// For the input "id:1 res:800x600" x "id:2", with these quotes, the result is id:1 res:800x600 and
// id:2; the x is dropped. An empty pair of quotes gives an empty argument.
std::vector<std::string> splitPlacementArguments(const std::string& input) {
    std::vector<std::string> arguments;
    std::size_t position = 0;
    for (;;) {
        const auto open = input.find('"', position);
        if (open == std::string::npos) {
            break;
        }
        const auto close = input.find_first_of("\"\n\r", open + 1);
        if (close == std::string::npos) {
            break;
        }
        if (input[close] != '"') {
            // Searching on from just after this quote lets a complete pair on a later line still
            // be found.
            position = open + 1;  // a quote without a partner on its line is dropped
            continue;
        }
        arguments.push_back(input.substr(open + 1, close - open - 1));
        position = close + 1;
    }
    return arguments;
}

DisplayPlacerHelper::DisplayPlacerHelper(platform::ProcessRunner& runner, std::filesystem::path tool,
                                         std::function<void(const std::string&)> console)
    : runner_(runner), tool_(std::move(tool)), console_(std::move(console)) {}

std::optional<std::string> DisplayPlacerHelper::runCommand(const std::vector<std::string>& arguments) {
    platform::ProcessRequest request;
    // The tool's path goes first as the program to start, and the caller's arguments follow
    // unchanged, with no shell quoting applied here.
    request.arguments.push_back(tool_.string());
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    const auto result = runner_.run(request);
    if (!result.started) {
        console_("Error launching process: " + result.startError);
        return std::nullopt;
    }
    // Nothing is written to the console here for invalid text; the caller sees the same empty
    // result as for a failed start.
    if (!isValidUtf8(result.output)) {
        return std::nullopt;
    }
    return result.output;
}

DisplayPlacerInfoList DisplayPlacerHelper::getDisplayList() {
    auto output = runCommand({"list"});
    // A failed run gives the same result as a tool that lists no display: count 0 and no infos.
    if (!output) {
        return {};
    }
    // The tool's own words (a placement file it kept aside as damaged, a desktop that does not answer)
    // share the pipe with the list: they go to the host's log rather than into nothing.
    std::size_t start = 0;
    while (start < output->size()) {
        auto end = output->find('\n', start);
        // The last line may lack a newline; it then ends with the text, and start moves past the
        // size, which ends the loop.
        if (end == std::string::npos) end = output->size();
        if (output->compare(start, kToolWords.size(), kToolWords) == 0) {
            console_(output->substr(start, end - start));
        }
        start = end + 1;
    }
    return parseDisplayList(*output, console_);
}

void DisplayPlacerHelper::placeDisplay(const std::vector<std::string>& arguments) {
    if (auto output = runCommand(arguments)) {
        console_("DisplayPlacer Result:\n" + *output);
    } else {
        console_("runCommand return nil");
    }
}

}  // namespace lumora::macservice
