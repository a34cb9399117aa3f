#pragma once

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "kavoDesktopCapture.h"

namespace lumora::capture::testing {

// The debug callback of the tests: a C function that keeps every message.
class Messages {
public:
    static void record(const char* message) {
        std::lock_guard lock(mutex());
        store().push_back(message);
    }
    static std::vector<std::string> take() {
        std::lock_guard lock(mutex());
        return std::exchange(store(), {});
    }

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::vector<std::string>& store() {
        static std::vector<std::string> instance;
        return instance;
    }
};

// A text the bundle returned (made with strdup), freed once copied.
inline std::string takeReturnedText(const char* text) {
    std::string copy = text;
    std::free(const_cast<char*>(text));
    return copy;
}

inline bool isNoFrame(const FrameEntity& frame) {
    return frame.width == -1 && frame.height == -1 && frame.texturePtr == nullptr;
}

}  // namespace lumora::capture::testing
