#pragma once

namespace lumora::sdk {

// Stops the program on a programming error, after saying why on standard error.
[[noreturn]] void kitFatalError(const char* message);

inline constexpr const char* kUndefinedThemeMessage = "You are accessing an undefined theme.";

}  // namespace lumora::sdk
