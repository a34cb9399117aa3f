// lumora-log: writes a line into a service log or reads one back, with the build's key material.
//   lumora-log write FOLDER MESSAGE...   opens a new log file in FOLDER, writes MESSAGE, prints its path
//   lumora-log decrypt FILE|FOLDER       prints the plaintext of every line of FILE, or of every log
//                                        file of FOLDER (the data folder's "Logs") in name order
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "lumora/contract/file_logger.h"

namespace {

constexpr const char* kUsage =
    "usage: lumora-log write FOLDER MESSAGE...\n"
    "       lumora-log decrypt FILE|FOLDER\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The plaintext of every line of one file; the number of lines that did not decrypt, -1 when the
// file cannot be read.
int decryptFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "lumora-log: cannot read %s\n", path.c_str());
        return -1;
    }
    const lumora::sdk::KavoCryptKeys keys;
    int failures = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (auto plain = lumora::sdk::FileLogger::decryptRecord(keys, line)) {
            std::cout << *plain;
        } else {
            std::cerr << "lumora-log: a line of " << path.string()
                      << " does not decrypt with this build's key\n";
            ++failures;
        }
    }
    return failures;
}

// A file, or each regular file of a folder under a heading line; 0 when every line decrypted.
int decrypt(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        return decryptFile(path) == 0 ? 0 : 1;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    if (error) {
        std::fprintf(stderr, "lumora-log: cannot read the folder %s\n", path.c_str());
        return 1;
    }
    if (files.empty()) {
        std::fprintf(stderr, "lumora-log: %s holds no log file; decrypt takes a log file or its folder\n",
                     path.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    bool allDecrypted = true;
    for (const auto& file : files) {
        std::cout << "== " << file.string() << "\n";
        allDecrypted = decryptFile(file) == 0 && allDecrypted;
    }
    return allDecrypted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using lumora::sdk::FileLogger;
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0) {
        std::string message;
        for (int i = 3; i < argc; ++i) {
            // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "" + string.
            if (i > 3) message += ' ';
            message += argv[i];
        }
        FileLogger logger;
        if (!logger.initLogFile(argv[2])) {
            std::fprintf(stderr, "lumora-log: cannot open a log file in %s\n", argv[2]);
            return 1;
        }
        logger.logInformation(message);
        std::printf("%s\n", logger.filePath().c_str());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "decrypt") == 0) {
        return decrypt(argv[2]);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return usage();
}
