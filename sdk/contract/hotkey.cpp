/*
 * Turns key codes into names and shortcuts into readable text. The names from the table are also
 * what shortcuts store and compare, so they link key events to registered shortcuts as well as
 * being shown. HotkeyError gets its texts here.
 */
#include <algorithm>
#include <cctype>
#include <vector>

#include "lumora/contract/hotkey_manager.h"

namespace lumora::sdk {

// Each name occurs once, so a search from name back to code has one answer. Renaming an entry
// would stop shortcuts stored with the old name from matching.
const std::map<std::int64_t, std::string>& keyNameTable() {
    static const std::map<std::int64_t, std::string> table{
        {0, "A"},          {1, "S"},       {2, "D"},        {3, "F"},       {4, "H"},        {5, "G"},
        {6, "Z"},          {7, "X"},       {8, "C"},        {9, "V"},       {11, "B"},       {12, "Q"},
        {13, "W"},         {14, "E"},      {15, "R"},       {16, "Y"},      {17, "T"},       {18, "1"},
        {19, "2"},         {20, "3"},      {21, "4"},       {22, "6"},      {23, "5"},       {24, "="},
        {25, "9"},         {26, "7"},      {27, "-"},       {28, "8"},      {29, "0"},       {30, "]"},
        {31, "O"},         {32, "U"},      {33, "["},       {34, "I"},      {35, "P"},       {36, "Return"},
        {37, "L"},         {38, "J"},      {39, "'"},       {40, "K"},      {41, ";"},       {42, "\\"},
        {43, ","},         {44, "/"},      {45, "N"},       {46, "M"},      {47, "."},       {48, "Tab"},
        {49, "Space"},     {50, "`"},      {51, "Delete"},  {53, "Escape"}, {55, "Command"}, {56, "Shift"},
        {57, "Caps Lock"}, {58, "Option"}, {59, "Control"}, {96, "F5"},     {97, "F6"},      {98, "F7"},
        {99, "F3"},        {100, "F8"},    {101, "F9"},     {103, "F11"},   {109, "F10"},    {111, "F12"},
        {118, "F4"},       {120, "F2"},    {122, "F1"},     {123, "Left"},  {124, "Right"},  {125, "Down"},
        {126, "Up"},
    };
    return table;
}

std::string keyName(std::int64_t keyCode) {
    const auto& table = keyNameTable();
    if (const auto it = table.find(keyCode); it != table.end()) {
        return it->second;
    }
    // Gaps in the table, such as 10 and 52, give "Unknown(52)", a distinct text for each code.
    return "Unknown(" + std::to_string(keyCode) + ")";
}

// The order is fixed, whatever order the modifiers were added in: shift and command with "Space"
// give the command sign, the shift sign and SPACE, joined by " + ".
std::string Hotkey::displayString() const {
    std::vector<std::string> parts;
    if (modifiers.contains(ModifierKey::command)) parts.emplace_back("\u2318");
    if (modifiers.contains(ModifierKey::option)) parts.emplace_back("\u2325");
    if (modifiers.contains(ModifierKey::control)) parts.emplace_back("\u2303");
    if (modifiers.contains(ModifierKey::shift)) parts.emplace_back("\u21E7");
    // std::set keeps the keys in ascending text order already.
    for (std::string key : keys) {
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        parts.push_back(std::move(key));
    }
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += " + ";
        text += part;
    }
    return text;
}

// Returns string literals, so nothing is allocated and the pointer stays valid after the error
// object is gone.
const char* HotkeyError::what() const noexcept {
    switch (code_) {
        case Code::success:
            return "success";
        case Code::pluginNotFound:
            return "pluginNotFound";
        case Code::idNotFound:
            return "idNotFound";
        case Code::hotkeyConflict:
            return "hotkeyConflict";
    }
    return "HotkeyError";
}

}  // namespace lumora::sdk
