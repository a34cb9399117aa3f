// emulated-machine: writes the fake tree of a machine definition and runs programs against its
// emulated devices (the library of emulated_devices.cpp, loaded with LD_PRELOAD).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emulated_machine.h"

namespace {

void usage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: emulated-machine write ROOT MACHINE\n"
        "       emulated-machine run [--keep] ROOT MACHINE PROGRAM [ARGUMENTS...]\n"
        "write writes the fake tree of MACHINE under ROOT (old state goes); run writes it too (with\n"
        "--keep only when ROOT has none, so VCP values and counts carry over from earlier runs) and\n"
        "runs PROGRAM on the emulated devices. ROOT is a folder for the fake sysfs, the device\n"
        "listing and the shared state; MACHINE is the machine definition (its monitors on I2C buses\n"
        "and its hidraw devices).\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return 0;
    }
    const bool write = argc == 4 && std::strcmp(argv[1], "write") == 0;
    const bool keep = argc >= 3 && std::strcmp(argv[2], "--keep") == 0;
    const int first = keep ? 3 : 2;  // ROOT, then MACHINE, then PROGRAM
    const bool run = argc >= first + 3 && std::strcmp(argv[1], "run") == 0;
    if (!write && !run) {
        usage(stderr);
        return 2;
    }
    const std::filesystem::path root = std::filesystem::absolute(argv[first]);
    const std::filesystem::path machineFile = std::filesystem::absolute(argv[first + 1]);
    std::string error;
    const auto machine = lumora::platform::emulated::EmulatedMachine::fromFile(machineFile, &error);
    if (!machine) {
        std::fprintf(stderr, "emulated-machine: %s\n", error.c_str());
        return 1;
    }
    if ((!keep || !std::filesystem::exists(root / "sys")) &&
        !lumora::platform::emulated::writeEmulatedTree(*machine, root, &error)) {
        std::fprintf(stderr, "emulated-machine: %s\n", error.c_str());
        return 1;
    }
    if (write) return 0;
    std::string preload = LUMORA_EMULATED_DEVICES_LIBRARY;
    if (const char* other = std::getenv("LD_PRELOAD"); other && *other) preload += std::string(":") + other;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("LUMORA_EMULATED_SYSFS", root.c_str(), 1);
    setenv("LUMORA_EMULATED_DEVICES", machineFile.c_str(), 1);
    execvp(argv[first + 2], argv + first + 2);
    std::fprintf(stderr, "emulated-machine: cannot run %s: %s\n", argv[first + 2], std::strerror(errno));
    return 127;
}
