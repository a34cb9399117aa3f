#pragma once

#include <string>
#include <vector>

namespace lumora::veyrahost {

// One command of the host stand-in: its arguments after the command word; the program's exit code.
int runCapture(const std::vector<std::string>& arguments);
int runServices(const std::vector<std::string>& arguments);
int runMonitor(const std::vector<std::string>& arguments);
int runGlasses(const std::vector<std::string>& arguments);

}  // namespace lumora::veyrahost
