#pragma once

// The shapes a planted stored file takes: valid JSON just under the
// reader's size bound, so that only the bounds on what it holds can refuse it, each filled in a way
// that once held the window back for a minute.
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/stored_json.h"

namespace lumora::testing {

struct PlantedStoredFile {
    const char* what;
    std::string text;
};

// Each shape as the top level of the file has it: an object, or an array of objects (`arrayOfRecords`).
inline std::vector<PlantedStoredFile> plantedStoredFiles(const platform::StoredJsonBounds& bounds,
                                                         bool arrayOfRecords = false) {
    const std::size_t size = bounds.bytes - 64;  // just under the bound
    const std::string open = arrayOfRecords ? "[{" : "{";
    const std::string close = arrayOfRecords ? "}]" : "}";
    const auto filled = [&](std::string head, const std::string& item, const std::string& tail) {
        std::string text = open + head;
        bool first = true;
        while (text.size() + item.size() + 1 + tail.size() + close.size() < size) {
            if (!std::exchange(first, false)) text += ',';
            text += item;
        }
        return text + tail + close;
    };
    std::vector<PlantedStoredFile> planted;
    // Millions of empty members three levels deep: cheap to write, a minute to parse whole.
    planted.push_back({"wide: empty members three levels deep", filled("\"a\":{\"b\":[", "{}", "]}")});
    // One text as long as the file.
    planted.push_back({"a long string", open + "\"a\":\"" + std::string(size - 8 - open.size(), 'x') + "\"" + close});
    // Keys by the hundred thousand.
    {
        std::string text = open;
        for (std::size_t i = 0; text.size() + 24 + close.size() < size; ++i) {
            if (i > 0) text += ',';
            text += "\"k" + std::to_string(i) + "\":0";
        }
        planted.push_back({"many keys", text + close});
    }
    return planted;
}

}  // namespace lumora::testing
