#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "lumora/contract/uuid.h"

namespace lumora::sdk {

// What the dropdown needs of an option type: equality for its owner, a stable id, the shown title and
// a selection flag it reads for each row and writes on a single-selection pick. The dropdown tells rows
// apart by position, never by id. A reference type meets it with a small value that holds the shared
// object, so that a write of the flag reaches that object at once.
template <typename T>
concept BaseDropdownOption = std::copyable<T> && std::equality_comparable<T> &&
    requires(T option, const T& c) {
    c.id();
    { c.title() } -> std::convertible_to<std::string>;
    { c.isSelected() } -> std::convertible_to<bool>;
    option.setIsSelected(true);
};

// The kit's ready-made option: a title, a selection flag and a tag the creator keeps with it (the
// dropdown never reads the tag). Equal when all four fields are equal; identity is the id.
class DropdownOption {
public:
    DropdownOption(Uuid id, std::string title, bool isSelected, std::int64_t deviceType)
        : id_(id), title_(std::move(title)), isSelected_(isSelected), deviceType_(deviceType) {}

    const Uuid& id() const { return id_; }
    const std::string& title() const { return title_; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }
    std::int64_t deviceType() const { return deviceType_; }

    friend bool operator==(const DropdownOption&, const DropdownOption&) = default;

private:
    Uuid id_;
    std::string title_;
    bool isSelected_;
    std::int64_t deviceType_;
};

static_assert(BaseDropdownOption<DropdownOption>);

}  // namespace lumora::sdk
