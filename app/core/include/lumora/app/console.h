#pragma once

#include <functional>
#include <string>

namespace lumora::app {

// Where the host's console lines go; one call is one line (without its line feed).
using ConsoleWriter = std::function<void(const std::string& line)>;

// Standard error, one whole line per write. Thread-safe.
ConsoleWriter standardConsole();

}  // namespace lumora::app
