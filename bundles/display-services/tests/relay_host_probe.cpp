// A host of libkavoMacService.so as an outside program would be one: it loads the bundle by path, sees
// only its C interface and ends in one of two ways while the application's messages keep arriving.
//   relay_host_probe exit BUNDLE              relays 20 messages, prints "relaying" and returns from
//                                             main without kavoMacService_stop
//   relay_host_probe stop-in-callback BUNDLE  stops the relay from inside its own callback, then
//                                             prints "stopped after N" (N messages relayed) and exits
// Exit 3 when no message came within 20 s, 2 on a usage or load error.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kavoMacService.h"

namespace {

using SetCallback = void (*)(KavoMessageCallback);
using Stop = void (*)();

std::mutex mutex;
std::condition_variable changed;
int messages = 0;
Stop stopRelay = nullptr;
bool stopInCallback = false;

void onMessage(const char*, const char*, char*) {
    if (stopInCallback) {
        stopRelay();
    }
    std::lock_guard lock(mutex);
    ++messages;
    changed.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool exitMode = std::strcmp(argv[1], "exit") == 0;
    stopInCallback = std::strcmp(argv[1], "stop-in-callback") == 0;
    if (!exitMode && !stopInCallback) return 2;
    void* bundle = ::dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (bundle == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    const auto setCallback = reinterpret_cast<SetCallback>(::dlsym(bundle, "kavoMacService_setIPCCallback"));
    stopRelay = reinterpret_cast<Stop>(::dlsym(bundle, "kavoMacService_stop"));
    if (setCallback == nullptr || stopRelay == nullptr) return 2;
    setCallback(&onMessage);
    std::unique_lock lock(mutex);
    const int wanted = exitMode ? 20 : 1;
    if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return messages >= wanted; })) return 3;
    if (stopInCallback) {
        // Messages already queued behind the one that stopped it are not relayed.
        std::printf("stopped after %d\n", messages);
    } else {
        std::printf("relaying\n");
    }
    std::fflush(stdout);
    lock.unlock();
    return 0;  // no kavoMacService_stop: the messages still arrive while the process exits
}
