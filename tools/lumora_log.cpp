// lumora-log: writes a line into a service log or reads one back, with the build's key material.
//   lumora-log write FOLDER MESSAGE...   opens a new log file in FOLDER, writes MESSAGE, prints its path
//   lumora-log decrypt FILE              prints the plaintext of every line of FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "lumora/contract/file_logger.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: lumora-log write FOLDER MESSAGE...\n       lumora-log decrypt FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using lumora::sdk::FileLogger;
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0) {
        std::string message;
        for (int i = 3; i < argc; ++i) {
            message += (i > 3 ? " " : "") + std::string(argv[i]);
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
        std::ifstream file(argv[2]);
        if (!file) {
            std::fprintf(stderr, "lumora-log: cannot read %s\n", argv[2]);
            return 1;
        }
        const lumora::sdk::KavoCryptKeys keys;
        int failures = 0;
        std::string line;
        while (std::getline(file, line)) {
            if (auto plain = FileLogger::decryptRecord(keys, line)) {
                std::cout << *plain;
            } else {
                std::cerr << "lumora-log: a line does not decrypt with this build's key\n";
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    }
    return usage();
}
