// A stand-in for a desktop's status-notifier watcher and host on the session bus, for the tests of the
// program's status item: it owns "org.kde.StatusNotifierWatcher", prints "ready", then for each item
// registered "registered SERVICE", "title TITLE" (the item's Title as a host reads it) and, for an item
// with a menu on the bus, "menu LABEL" for each entry of its layout in order. Each line "activate" on
// its standard input clicks the last item (Activate), "choose LABEL" chooses that entry of its menu (the
// event "clicked"); end of input ends it.
#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Used both as the bus name this program owns and as the interface of each member it registers,
// since items look for the watcher under this one name.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItem = "org.kde.StatusNotifierItem";
constexpr const char* kMenu = "com.canonical.dbusmenu";

using MenuLayout =
    sdbus::Struct<std::int32_t, std::map<std::string, sdbus::Variant>, std::vector<sdbus::Variant>>;

// One queue feeds the main loop from two other threads: the bus event loop adds registrations, the
// input thread adds commands. The mutex also guards the items list in main, which the bus thread
// reads.
struct Registrations {
    std::mutex mutex;
    std::condition_variable arrived;
    // Also holds commands, marked by a leading "!", which no valid bus name can begin with.
    std::vector<std::string> pending;  // "<sender>" of items not yet read
};

// Writes the line with its newline in one call, as both the bus thread and the main loop print.
// The flush matters when stdout is a pipe: without it a test waiting for "ready" would see nothing
// until the buffer filled.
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
    // Declared before the connection, so it is destroyed after it and the handlers' references
    // stay valid.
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
            // An item may register by bus name or by object path. "org.example.Item" is queued as
            // it is, while "/StatusNotifierItem" or an empty string sent from ":1.42" queues
            // ":1.42". The item is only queued here, because one that waits for this call's reply
            // could not answer a read of its Title yet.
            registrations.pending.push_back(service.empty() || service[0] == '/' ? sender : service);
            registrations.arrived.notify_all();
        });
    watcher->registerMethod("RegisterStatusNotifierHost")
        .onInterface(kWatcher)
        .implementedAs([](const std::string&) {});
    // Constantly true, as the main loop below does the host's reading and no other host need
    // register.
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
    // Must follow the registrations above, and "ready" comes only once calls are being served.
    watcher->finishRegistration();
    connection->enterEventLoopAsync();
    say("ready");

    // The host's reads go over a connection of their own, as a panel's would.
    auto host = sdbus::createSessionBusConnection();
    // This and the menu state below belong to the main loop alone, so they need no lock.
    std::optional<std::string> last;
    // The last item's menu: its object path and each entry's label with its id.
    std::optional<sdbus::ObjectPath> menuPath;
    std::vector<std::pair<std::string, std::int32_t>> entries;
    std::thread input([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard lock(registrations.mutex);
            registrations.pending.push_back("!" + line);
            registrations.arrived.notify_all();
        }
        std::lock_guard lock(registrations.mutex);
        // Queued behind the earlier commands, so those still run before the loop ends.
        registrations.pending.push_back("!eof");
        registrations.arrived.notify_all();
    });
    while (true) {
        std::string next;
        {
            std::unique_lock lock(registrations.mutex);
            // The predicate handles spurious wake-ups and entries queued before the wait began.
            // The lock is dropped before any bus call, so registrations can still arrive
            // meanwhile.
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
            // Matches only at the start; the prefix is 8 characters long, so "!choose Quit" leaves
            // "Quit".
            if (next.rfind("!choose ", 0) == 0) {
                const std::string label = next.substr(8);
                for (const auto& [text, id] : entries) {
                    // Entries sharing a label are each clicked; a label that matches none prints
                    // nothing.
                    if (text != label || !last || !menuPath) continue;
                    auto menu = sdbus::createProxy(*host, *last, *menuPath);
                    menu->callMethod("Event").onInterface(kMenu).withArguments(
                        id, std::string("clicked"), sdbus::Variant(std::int32_t{0}), std::uint32_t{0});
                    say("chosen " + label);
                }
                continue;
            }
            auto item = sdbus::createProxy(*host, next, "/StatusNotifierItem");
            const std::string title = item->getProperty("Title").onInterface(kItem).get<std::string>();
            say("title " + title);
            // Set only once the Title was read, so an item that fails there leaves the previous
            // one as the target of commands.
            last = next;
            menuPath.reset();
            entries.clear();
            // Caught separately, so an item without a menu is still listed below.
            try {
                menuPath = item->getProperty("Menu").onInterface(kItem).get<sdbus::ObjectPath>();
            } catch (const sdbus::Error&) {
                say("no menu");
            }
            if (menuPath) {
                auto menu = sdbus::createProxy(*host, next, *menuPath);
                std::uint32_t revision = 0;
                MenuLayout root;
                // Parent 0 is the root, depth -1 asks for the whole tree, and an empty name list
                // asks for all properties.
                menu->callMethod("GetLayout")
                    .onInterface(kMenu)
                    .withArguments(std::int32_t{0}, std::int32_t{-1}, std::vector<std::string>{})
                    .storeResultsTo(revision, root);
                for (const auto& child : root.get<2>()) {
                    const auto entry = child.get<MenuLayout>();
                    const auto& properties = entry.get<1>();
                    const auto label = properties.find("label");
                    // An entry without a label, such as a separator, is kept with empty text.
                    const std::string text =
                        label != properties.end() ? label->second.get<std::string>() : "";
                    entries.emplace_back(text, entry.get<0>());
                    say("menu " + text);
                }
            }
            std::lock_guard lock(registrations.mutex);
            items.push_back(next + "/StatusNotifierItem");
        } catch (const sdbus::Error& error) {
            // A failed call ends only this entry's handling; the loop goes on to the next.
            say("error " + error.getName() + ": " + error.getMessage());
        }
    }
    input.join();
    connection->leaveEventLoop();
    return 0;
}
