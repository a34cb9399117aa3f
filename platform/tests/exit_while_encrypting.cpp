// Exits while a thread of its own encrypts without pause, as a program's logging thread may still do
// while the program ends: the exit must be a clean one (status 0), not a crash in OpenSSL's torn-down
// tables.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "lumora/platform/crypto.h"

int main() {
    using lumora::platform::Bytes;
    // Never freed: static objects would be destroyed under the thread by the exit itself.
    const auto* key = new Bytes(16, 7);
    const auto* iv = new Bytes(16, 0);
    const auto* plain = new Bytes(4096, 1);
    if (!lumora::platform::aesCbcEncrypt(*key, *iv, *plain)) return 3;
    std::thread([=] {
        for (;;) (void)lumora::platform::aesCbcEncrypt(*key, *iv, *plain);
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::exit(0);
}
