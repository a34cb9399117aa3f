#include "lumora/app/console.h"

#include <cstdio>

namespace lumora::app {

ConsoleWriter standardConsole() {
    return [](const std::string& line) {
        const std::string whole = line + "\n";
        std::fwrite(whole.data(), 1, whole.size(), stdout);  // stdio locks the stream per call
        std::fflush(stdout);
    };
}

}  // namespace lumora::app
