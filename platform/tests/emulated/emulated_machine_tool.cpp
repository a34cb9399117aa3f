// emulated-machine: writes the fake tree of a machine definition and runs programs against its
// emulated devices (the library of emulated_devices.cpp, loaded with LD_PRELOAD).
//
// It calls the C library alone and opens the emulation library only to write a tree: a run on a tree
// that is already there (--keep) costs one small program's start before the program it runs, not the
// platform layer's and the C++ library's loading besides, as the devices it emulates cost nothing.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void usage(FILE* out) {
    fprintf(out,
            "usage: emulated-machine write ROOT MACHINE\n"
            "       emulated-machine run [--keep] ROOT MACHINE PROGRAM [ARGUMENTS...]\n"
            "write writes the fake tree of MACHINE under ROOT (old state goes); run writes it too (with\n"
            "--keep only when ROOT has none, so VCP values and counts carry over from earlier runs) and\n"
            "runs PROGRAM on the emulated devices. ROOT is a folder for the fake sysfs, the device\n"
            "listing and the shared state; MACHINE is the machine definition (its monitors on I2C buses\n"
            "and its hidraw devices).\n");
}

// `path` made absolute against the working folder, as given otherwise; false when it does not fit.
bool absolute(const char* path, char (&out)[PATH_MAX]) {
    if (path[0] == '/') return snprintf(out, sizeof out, "%s", path) < static_cast<int>(sizeof out);
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) return false;
    return snprintf(out, sizeof out, "%s/%s", folder, path) < static_cast<int>(sizeof out);
}

// Writes the tree through the emulation library's lumora_emulated_write_tree.
bool writeTree(const char* root, const char* machine) {
    void* library = dlopen(LUMORA_EMULATED_DEVICES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "emulated-machine: %s\n", dlerror());
        return false;
    }
    using WriteTree = int (*)(const char*, const char*, char*, size_t);
    const auto write = reinterpret_cast<WriteTree>(dlsym(library, "lumora_emulated_write_tree"));
    char error[1024] = "the emulation library has no lumora_emulated_write_tree";
    if (!write || !write(root, machine, error, sizeof error)) {
        fprintf(stderr, "emulated-machine: %s\n", error);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return 0;
    }
    const bool write = argc == 4 && strcmp(argv[1], "write") == 0;
    const bool keep = argc >= 3 && strcmp(argv[2], "--keep") == 0;
    const int first = keep ? 3 : 2;  // ROOT, then MACHINE, then PROGRAM
    const bool run = argc >= first + 3 && strcmp(argv[1], "run") == 0;
    if (!write && !run) {
        usage(stderr);
        return 2;
    }
    char root[PATH_MAX];
    char machine[PATH_MAX];
    char sys[PATH_MAX];
    if (!absolute(argv[first], root) || !absolute(argv[first + 1], machine) ||
        snprintf(sys, sizeof sys, "%s/sys", root) >= static_cast<int>(sizeof sys)) {
        fprintf(stderr, "emulated-machine: a path is too long\n");
        return 1;
    }
    struct stat tree;
    const bool kept = keep && stat(sys, &tree) == 0;
    if (!kept && !writeTree(root, machine)) return 1;
    // The kept tree was written from a definition that parsed; one that cannot be read is still told.
    if (kept && access(machine, R_OK) != 0) {
        fprintf(stderr, "emulated-machine: %s: %s\n", machine, strerror(errno));
        return 1;
    }
    if (write) return 0;
    const char* other = getenv("LD_PRELOAD");
    if (other && *other) {
        const size_t length = strlen(LUMORA_EMULATED_DEVICES_LIBRARY) + strlen(other) + 2;
        char* preload = static_cast<char*>(malloc(length));
        if (!preload) return 1;
        snprintf(preload, length, "%s:%s", LUMORA_EMULATED_DEVICES_LIBRARY, other);
        setenv("LD_PRELOAD", preload, 1);
    } else {
        setenv("LD_PRELOAD", LUMORA_EMULATED_DEVICES_LIBRARY, 1);
    }
    setenv("LUMORA_EMULATED_SYSFS", root, 1);
    setenv("LUMORA_EMULATED_DEVICES", machine, 1);
    execvp(argv[first + 2], argv + first + 2);
    fprintf(stderr, "emulated-machine: cannot run %s: %s\n", argv[first + 2], strerror(errno));
    return 127;
}
