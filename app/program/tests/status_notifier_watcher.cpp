// A stand-in for a desktop's status-notifier watcher and host on the session bus, for the tests of the
// program's status item: it owns "org.kde.StatusNotifierWatcher", prints "ready", then for each item
// registered "registered SERVICE" and "title TITLE" (the item's Title as a host reads it). Each line
// "activate" on its standard input clicks the last item (Activate); end of input ends it.
#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItem = "org.kde.StatusNotifierItem";

struct Registrations {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> pending;  // "<sender>" of items not yet read
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--help") {
        say("usage: status-notifier-watcher (on the session bus; see the source's first lines)");
        return 0;
    }
    Registrations registrations;
    std::vector<std::string> items;
    auto connection = sdbus::createSessionBusConnection(kWatcher);
    auto watcher = sdbus::createObject(*connection, "/StatusNotifierWatcher");
    watcher->registerMethod("RegisterStatusNotifierItem")
        .onInterface(kWatcher)
        .implementedAs([&](const std::string& service) {
            const auto sender = watcher->getCurrentlyProcessedMessage()->getSender();
            say("registered " + service);
            watcher->emitSignal("StatusNotifierItemRegistered").onInterface(kWatcher).withArguments(service);
            std::lock_guard lock(registrations.mutex);
            registrations.pending.push_back(service.empty() || service[0] == '/' ? sender : service);
            registrations.arrived.notify_all();
        });
    watcher->registerMethod("RegisterStatusNotifierHost")
        .onInterface(kWatcher)
        .implementedAs([](const std::string&) {});
    watcher->registerProperty("IsStatusNotifierHostRegistered").onInterface(kWatcher).withGetter([] {
        return true;
    });
    watcher->registerProperty("ProtocolVersion").onInterface(kWatcher).withGetter([] {
        return std::int32_t{0};
    });
    watcher->registerProperty("RegisteredStatusNotifierItems").onInterface(kWatcher).withGetter([&] {
        std::lock_guard lock(registrations.mutex);
        return items;
    });
    watcher->registerSignal("StatusNotifierItemRegistered")
        .onInterface(kWatcher)
        .withParameters<std::string>();
    watcher->registerSignal("StatusNotifierItemUnregistered")
        .onInterface(kWatcher)
        .withParameters<std::string>();
    watcher->registerSignal("StatusNotifierHostRegistered").onInterface(kWatcher);
    watcher->finishRegistration();
    connection->enterEventLoopAsync();
    say("ready");

    // The host's reads go over a connection of their own, as a panel's would.
    auto host = sdbus::createSessionBusConnection();
    std::optional<std::string> last;
    std::thread input([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard lock(registrations.mutex);
            registrations.pending.push_back("!" + line);
            registrations.arrived.notify_all();
        }
        std::lock_guard lock(registrations.mutex);
        registrations.pending.push_back("!eof");
        registrations.arrived.notify_all();
    });
    while (true) {
        std::string next;
        {
            std::unique_lock lock(registrations.mutex);
            registrations.arrived.wait(lock, [&] { return !registrations.pending.empty(); });
            next = registrations.pending.front();
            registrations.pending.erase(registrations.pending.begin());
        }
        try {
            if (next == "!eof") break;
            if (next == "!activate") {
                if (last) {
                    auto item = sdbus::createProxy(*host, *last, "/StatusNotifierItem");
                    item->callMethod("Activate")
                        .onInterface(kItem)
                        .withArguments(std::int32_t{0}, std::int32_t{0});
                    say("activated");
                }
                continue;
            }
            auto item = sdbus::createProxy(*host, next, "/StatusNotifierItem");
            const std::string title = item->getProperty("Title").onInterface(kItem).get<std::string>();
            say("title " + title);
            last = next;
            std::lock_guard lock(registrations.mutex);
            items.push_back(next + "/StatusNotifierItem");
        } catch (const sdbus::Error& error) {
            say("error " + error.getName() + ": " + error.getMessage());
        }
    }
    input.join();
    connection->leaveEventLoop();
    return 0;
}
