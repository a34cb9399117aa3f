/*
 * Turns the text of an update list into records and back, orders version strings, and hashes a
 * record. Decoding, encoding and hashing all reach the text fields through one helper, whose order
 * must match the key table, since key and field are paired by index alone. The boolean field
 * stands outside that table and is handled separately in each of the three. Nothing here keeps
 * state between calls.
 */
#include "lumora/update/software_update_model.h"

#include <array>
#include <nlohmann/json.hpp>

#include "lumora/contract/hash.h"

namespace lumora::sdk {
namespace {

// The keys in field order, shared by decoding and encoding.
constexpr const char* kTextKeys[] = {"title",       "version",  "releaseDate", "downloadURL",
                                     "releaseNote", "checksum", "fileSize"};

// The text fields in the order of kTextKeys, for a const or a mutable record.
template <typename Model>
auto textFields(Model& model) {
    // These pointers point into the record passed in, so they are valid only while it lives.
    return std::array{&model.title,       &model.version,  &model.releaseDate, &model.downloadURL,
                      &model.releaseNote, &model.checksum, &model.fileSize};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string SoftwareUpdateModel::toJson() const {
    // The ordered variant keeps insertion order, so the keys come out as in kTextKeys, with
    // criticalUpdate last.
    nlohmann::ordered_json json;
    const auto fields = textFields(*this);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        json[kTextKeys[i]] = *fields[i];
    }
    json["criticalUpdate"] = criticalUpdate;
    return json.dump();
}

std::optional<std::vector<SoftwareUpdateModel>> parseUpdateList(const std::string& text) {
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // turns into nullopt.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        return std::nullopt;
    }
    std::vector<SoftwareUpdateModel> packages;
    for (const auto& record : json) {
        if (!record.is_object()) {
            return std::nullopt;
        }
        SoftwareUpdateModel model;
        const auto fields = textFields(model);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto value = record.find(kTextKeys[i]);
            // One missing or non-string field rejects the whole list, not just its record. An
            // empty array still gives an empty list, which differs from nullopt.
            if (value == record.end() || !value->is_string()) {
                return std::nullopt;
            }
            *fields[i] = value->get<std::string>();
        }
        const auto critical = record.find("criticalUpdate");
        if (critical == record.end() || !critical->is_boolean()) {
            return std::nullopt;
        }
        model.criticalUpdate = critical->get<bool>();
        packages.push_back(std::move(model));
    }
    return packages;
}

int compareVersions(const std::string& left, const std::string& right) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            // Compare the digit runs by value: skip leading zeros, then the longer run is larger,
            // and runs of one length compare digit by digit.
            while (i < left.size() && left[i] == '0') ++i;
            while (j < right.size() && right[j] == '0') ++j;
            const std::size_t leftStart = i;
            const std::size_t rightStart = j;
            while (i < left.size() && isDigit(left[i])) ++i;
            while (j < right.size() && isDigit(right[j])) ++j;
            const std::size_t leftLength = i - leftStart;
            const std::size_t rightLength = j - rightStart;
            if (leftLength != rightLength) {
                return leftLength < rightLength ? -1 : 1;
            }
            if (const int order = left.compare(leftStart, leftLength, right, rightStart, rightLength);
                order != 0) {
                return order < 0 ? -1 : 1;
            }
            // Both indexes already stand past their runs; falling through would skip a character
            // uncompared. Runs such as "0" and "00" both shrink to length 0 and tie.
            continue;
        }
        // Plain char may be signed, which would sort bytes above 127 before ASCII.
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[j]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // With a common beginning, the string with text left is larger: "1.3.0" against "1.3" gives 1.
    if (i < left.size()) return 1;
    if (j < right.size()) return -1;
    return 0;
}

}  // namespace lumora::sdk

std::size_t std::hash<lumora::sdk::SoftwareUpdateModel>::operator()(
    const lumora::sdk::SoftwareUpdateModel& model) const noexcept {
    std::size_t seed = 0;
    // Equal records must hash alike, so a field hashed here must also count in equality.
    for (const std::string* field : lumora::sdk::textFields(model)) {
        lumora::sdk::hashCombine(seed, *field);
    }
    lumora::sdk::hashCombine(seed, model.criticalUpdate);
    return seed;
}
