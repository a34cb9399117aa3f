// Exits while a thread of its own goes on working without pause, as a program's logging or monitor
// thread may still do while the program ends: the exit must be a clean one (status 0), not a crash in
// state that the exit tore down under the thread.
//   platform_exit_probe          the thread encrypts (OpenSSL's tables)
//   platform_exit_probe clock    the thread waits on the system clock (the record of waits by thread)
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "lumora/platform/clock.h"
#include "lumora/platform/crypto.h"

int main(int argc, char** argv) {
    using lumora::platform::Bytes;
    if (argc > 1 && std::strcmp(argv[1], "clock") == 0) {
        std::thread([] {
            for (;;) lumora::platform::systemClock().sleepFor(std::chrono::microseconds(1));
        }).detach();
    } else {
        // Never freed: static objects would be destroyed under the thread by the exit itself.
        const auto* key = new Bytes(16, 7);
        const auto* iv = new Bytes(16, 0);
        const auto* plain = new Bytes(4096, 1);
        if (!lumora::platform::aesCbcEncrypt(*key, *iv, *plain)) return 3;
        std::thread([=] {
            for (;;) (void)lumora::platform::aesCbcEncrypt(*key, *iv, *plain);
        }).detach();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::exit(0);
}
