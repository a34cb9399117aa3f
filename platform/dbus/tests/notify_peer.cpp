// A second process on the session bus, for the notification tests.
//   platform_notify_peer post NAME [key=value ...]   posts one notification
//   platform_notify_peer wait NAME                   prints "ready", then the first NAME's user
//                                                    information as key=value lines; exit 1 after 60 s
//   platform_notify_peer post-and-wait NAME OWNER    posts NAME, prints "posted", then waits until the
//                                                    owner of the well-known name OWNER has handled it
//   platform_notify_peer judge NAME OWNER            owns OWNER, prints "ready PID", then whether the
//                                                    first NAME's sender was known ("sender known" or
//                                                    "sender unknown") and stays on the bus 1 s more,
//                                                    as a running program would; exit 1 after 60 s
//   platform_notify_peer flood NAME COUNT [ENTRIES BYTES]
//                                                    posts COUNT notifications of about 100 bytes (or
//                                                    of ENTRIES more entries and a value of BYTES) as
//                                                    fast as the bus takes them, prints "flooded" once
//                                                    the bus has them all
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lumora/platform/message_bus.h"
#include "lumora/platform/notification_center.h"
#include "lumora/platform/run_loop_queue.h"

using namespace lumora::platform;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    auto loop = std::make_shared<RunLoopQueue>();
    setMainQueue(loop);
    if (std::strcmp(argv[1], "post-and-wait") == 0 && argc == 4) {
        const auto bus = sessionMessageBus();
        if (!bus || !bus->post(argv[2], {})) return 1;
        std::printf("posted\n");
        std::fflush(stdout);
        return bus->waitUntilOwnerHandled(argv[3], std::chrono::seconds(60)) ? 0 : 1;
    }
    if (std::strcmp(argv[1], "flood") == 0 && (argc == 4 || argc == 6)) {
        const auto bus = sessionMessageBus();
        const long count = std::strtol(argv[3], nullptr, 10);
        const long entries = argc == 6 ? std::strtol(argv[4], nullptr, 10) : 0;
        const long bytes = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 40;
        if (!bus || count <= 0 || entries < 0 || bytes < 0) return 1;
        BusUserInfo info{{"method", "GetDistance"},
                         {"param", std::string(static_cast<std::size_t>(bytes), 'p')}};
        for (long i = 0; i < entries; ++i) info.emplace("k" + std::to_string(i), std::int64_t{i});
        for (long i = 0; i < count; ++i) {
            info["requestId"] = "flood-" + std::to_string(i);
            if (!bus->post(argv[2], info)) return 1;
        }
        // A round trip to the bus itself: it answers after taking everything sent before.
        if (!bus->ownerOf("org.freedesktop.DBus")) return 1;
        std::printf("flooded\n");
        std::fflush(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "judge") == 0 && argc == 4) {
        const auto bus = sessionMessageBus();
        if (!bus || !bus->claimName(argv[3])) return 3;
        int result = 1;
        bus->observe(argv[2], loop, [&](const BusNotification& notification) {
            std::printf(notification.sender.uid == currentUserId() ? "sender known\n" : "sender unknown\n");
            std::fflush(stdout);
            result = 0;
            loop->postAfter(std::chrono::seconds(1), [&] { loop->quit(); });
        });
        std::printf("ready %d\n", static_cast<int>(::getpid()));
        std::fflush(stdout);
        loop->postAfter(std::chrono::seconds(60), [&] { loop->quit(); });
        loop->run();
        return result;
    }
    auto center = makeSessionBusNotificationCenter();
    if (!center) {
        std::fprintf(stderr, "no session bus\n");
        return 3;
    }
    if (std::strcmp(argv[1], "post") == 0) {
        NotificationUserInfo info;
        for (int i = 3; i < argc; ++i) {
            const char* eq = std::strchr(argv[i], '=');
            if (eq == nullptr) return 2;
            info[std::string(argv[i], static_cast<std::size_t>(eq - argv[i]))] = eq + 1;
        }
        return center->post(argv[2], info) ? 0 : 1;
    }
    int result = 1;
    center->addObserver(argv[2], [&](const std::string&, const NotificationUserInfo& info) {
        for (const auto& [key, value] : info) std::printf("%s=%s\n", key.c_str(), value.c_str());
        std::fflush(stdout);
        result = 0;
        loop->quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    loop->postAfter(std::chrono::seconds(60), [&] { loop->quit(); });
    loop->run();
    return result;
}
