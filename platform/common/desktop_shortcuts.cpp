/*
 * Writes a command's words as one line that a shell splits back into the same words, and a
 * shortcut's keys as text for people to read. The two functions share no state and neither calls
 * the other.
 */
#include "lumora/platform/desktop_shortcuts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "lumora/platform/key_event_source.h"

namespace lumora::platform {
namespace {

// The order a Linux keyboard's shortcuts are usually said in; option is Alt, command is Super.
constexpr std::array<std::pair<std::uint64_t, const char*>, 4> kModifierNames{{
    {key_flags::control, "Ctrl"},
    {key_flags::option, "Alt"},
    {key_flags::command, "Super"},
    {key_flags::shift, "Shift"},
}};

// Words a shell takes as they are.
bool isPlainWord(std::string_view word) {
    // An empty word isn't plain, so it gets quoted as "" and isn't lost from the line. The cast
    // matters because isalnum is undefined for negative char values.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::string_view("/._-+=:,@").find(c) != std::string_view::npos;
    });
}

}  // namespace

std::string shellCommandLine(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& word : command) {
        if (!line.empty()) line += ' ';
        if (isPlainWord(word)) {
            line += word;
            continue;
        }
        line += '"';
        for (const char c : word) {
            // These four keep their meaning inside double quotes, so each needs a backslash: a$b
            // is written "a\$b".
            if (c == '"' || c == '`' || c == '$' || c == '\\') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

std::string describeShortcutKeys(const ShortcutKeys& keys) {
    if (keys.isEmpty()) return {};
    std::string text;
    for (const auto& [flag, name] : kModifierNames) {
        if ((keys.modifiers & flag) != 0) text += std::string(name) + " + ";
    }
    std::string key = keys.key;
    // Only a single ASCII letter is raised, so "k" shows as "K" while longer key names stay as
    // given.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
    return text + key;
}

}  // namespace lumora::platform
