#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumora::sdk {

// One package of an update list. Equal, and hashing alike, when all eight fields are equal.
struct SoftwareUpdateModel {
    std::string title;
    std::string version;
    std::string releaseDate;
    std::string downloadURL;
    std::string releaseNote;
    std::string checksum;  // SHA-256 of the installer, 64 lower-case hexadecimal digits
    std::string fileSize;
    bool criticalUpdate = false;

    bool operator==(const SoftwareUpdateModel&) const = default;

    // The eight keys in field order.
    std::string toJson() const;
};

// Parses an update list: a UTF-8 JSON array of objects that each hold every key with its JSON type
// (other keys are ignored). Nothing when the text is no such array; one bad record spoils the list.
std::optional<std::vector<SoftwareUpdateModel>> parseUpdateList(const std::string& text);

// Compares version texts as the update lists mean them: runs of decimal digits by their numeric
// value, every other character by its code, a leading part of another version as smaller.
// Negative, zero or positive like strcmp.
int compareVersions(const std::string& left, const std::string& right);

}  // namespace lumora::sdk

template <>
struct std::hash<lumora::sdk::SoftwareUpdateModel> {
    std::size_t operator()(const lumora::sdk::SoftwareUpdateModel& model) const noexcept;
};
