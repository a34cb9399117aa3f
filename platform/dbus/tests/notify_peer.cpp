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
//   platform_notify_peer flood NAME COUNT [ENTRIES BYTES [DESTINATION]]
//                                                    posts COUNT notifications of about 100 bytes (or
//                                                    of ENTRIES more a{sv} entries and a byte array of
//                                                    BYTES) as fast as the bus takes them, to every
//                                                    observer or to DESTINATION's connection alone,
//                                                    prints "flooded" once the bus has them all
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    if (std::strcmp(argv[1], "flood") == 0 && (argc == 4 || argc == 6 || argc == 7)) {
        const long count = std::strtol(argv[3], nullptr, 10);
        const long entries = argc >= 6 ? std::strtol(argv[4], nullptr, 10) : 0;
        const long bytes = argc >= 6 ? std::strtol(argv[5], nullptr, 10) : 40;
        const char* destination = argc == 7 ? argv[6] : nullptr;
        if (count <= 0 || entries < 0 || bytes < 0) return 1;
        // Built with sd-bus itself: a million entries made as values of ours would cost the peer
        // gigabytes before the first message left.
        sd_bus* bus = nullptr;
        if (sd_bus_open_user(&bus) < 0) return 1;
        const std::vector<std::uint8_t> payload(static_cast<std::size_t>(bytes), 'p');
        for (long i = 0; i < count; ++i) {
            sd_bus_message* message = nullptr;
            std::string id = "flood-";
            id += std::to_string(i);  // appended: GCC 12 falsely reports a literal + string as overlapping
            bool built = sd_bus_message_new_signal(bus, &message, kNotificationObjectPath,
                                                   kNotificationInterface, argv[2]) >= 0 &&
                         (!destination || sd_bus_message_set_destination(message, destination) >= 0) &&
                         sd_bus_message_open_container(message, 'a', "{sv}") >= 0 &&
                         sd_bus_message_append(message, "{sv}", "method", "s", "GetDistance") >= 0 &&
                         sd_bus_message_append(message, "{sv}", "requestId", "s", id.c_str()) >= 0 &&
                         sd_bus_message_open_container(message, 'e', "sv") >= 0 &&
                         sd_bus_message_append_basic(message, 's', "param") >= 0 &&
                         sd_bus_message_open_container(message, 'v', "ay") >= 0 &&
                         sd_bus_message_append_array(message, 'y', payload.data(), payload.size()) >= 0 &&
                         sd_bus_message_close_container(message) >= 0 &&
                         sd_bus_message_close_container(message) >= 0;
            for (long e = 0; built && e < entries; ++e) {
                std::string key = "k";
                key += std::to_string(e);
                built = sd_bus_message_append(message, "{sv}", key.c_str(), "x", std::int64_t{e}) >= 0;
            }
            built = built && sd_bus_message_close_container(message) >= 0 &&
                    sd_bus_send(bus, message, nullptr) >= 0;
            sd_bus_message_unref(message);
            if (!built) return 1;
            // Written out as it goes, so the peer never holds more than a few messages.
            if (sd_bus_flush(bus) < 0) return 1;
        }
        // A round trip to the bus itself: it answers after taking everything sent before.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int answered = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId", &error, &reply, "");
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        sd_bus_flush_close_unref(bus);
        if (answered < 0) return 1;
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
