#include "lumora/app/console.h"

#include <cstdio>

namespace lumora::app {

ConsoleWriter standardConsole() {
    return [](const std::string& line) {
        const std::string whole = line + "\n";
        // Diagnostics, so standard error: standard output is for what a run reports (or a tool prints).
        std::fwrite(whole.data(), 1, whole.size(), stderr);  // stdio locks the stream per call
        std::fflush(stderr);
    };
}

}  // namespace lumora::app
