#include <malloc.h>
#include <pthread.h>
#include <sdbus-c++/sdbus-c++.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

#include "lumora/platform/dbus/session_bus_connection.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/notification_center.h"

namespace lumora::platform {
namespace {

constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kDesktopNoticeService = "org.freedesktop.Notifications";
constexpr const char* kDesktopNoticePath = "/org/freedesktop/Notifications";

// A bus name's own characters only, so that it cannot change the match rule it is put into.
bool isValidBusName(const std::string& name) {
    if (name.empty() || name.size() > 255) {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == '.' || c == ':';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool allText(const BusUserInfo& userInfo) {
    for (const auto& entry : userInfo) {
        if (!std::holds_alternative<std::string>(entry.second)) {
            return false;
        }
    }
    return true;
}

// A variant shares its message with its copies, and reading or copying one is not thread-safe: kept
// values are copied, written and released under this lock.
std::mutex& opaqueBusValuesMutex() {
    static std::mutex mutex;
    return mutex;
}

BusOpaqueValue opaqueBusValue(const sdbus::Variant& variant) {
    std::lock_guard lock(opaqueBusValuesMutex());
    return {variant.peekValueType(),
            std::shared_ptr<const void>(new sdbus::Variant(variant),
                                        [](const void* kept) {
                                            std::lock_guard inner(opaqueBusValuesMutex());
                                            delete static_cast<const sdbus::Variant*>(kept);
                                        }),
            std::nullopt};
}

std::optional<std::int64_t> narrowInteger(const sdbus::Variant& variant, const std::string& type) {
    if (type == "i") return variant.get<std::int32_t>();
    if (type == "u") return variant.get<std::uint32_t>();
    if (type == "n") return variant.get<std::int16_t>();
    if (type == "q") return variant.get<std::uint16_t>();
    if (type == "y") return variant.get<std::uint8_t>();
    return std::nullopt;
}

// A value of an a{sv} dictionary: the plain types as such, any other kept whole (a request's id must
// go back as it came, whatever its type); the narrower integers are kept whole with their number.
BusValue readVariant(const sdbus::Variant& variant) {
    const std::string type = variant.peekValueType();
    if (type == "s") return variant.get<std::string>();
    if (type == "b") return variant.get<bool>();
    if (type == "d") return variant.get<double>();
    if (type == "x") return variant.get<std::int64_t>();
    const auto integer = narrowInteger(variant, type);  // read before a copy shares the message
    BusOpaqueValue kept = opaqueBusValue(variant);
    kept.integer = integer;
    return kept;
}

bool holdsOpaqueValue(const BusUserInfo& userInfo) {
    for (const auto& entry : userInfo) {
        if (std::holds_alternative<BusOpaqueValue>(entry.second)) {
            return true;
        }
    }
    return false;
}

// Our notifications carry a few short entries. A stranger's message of a million entries or of
// megabytes cost the bus thread minutes and gigabytes to copy, stalling every other message: such a
// body is refused after a walk that copies nothing.
constexpr std::size_t kBodyByteLimit = 256 * 1024;
constexpr std::size_t kBodyItemLimit = 1024;
constexpr int kBodyDepthLimit = 8;

// sdbus-c++ keeps a message's sd-bus handle to itself; a derived class may name it.
struct RawMessage : sdbus::Message {
    static sd_bus_message* of(const sdbus::Message& message) {
        return static_cast<sd_bus_message*>(message.*(&RawMessage::msg_));
    }
};

struct BodyBudget {
    std::size_t bytes = 0;
    std::size_t items = 0;
    bool spent() const { return bytes > kBodyByteLimit || items > kBodyItemLimit; }
};

bool isFixedType(char type) { return type != '\0' && std::strchr("ybnqiuxtdh", type) != nullptr; }

// Walks the next value of `message` without copying it, counting its items and bytes; false as soon as
// the budget is spent or the value cannot be read.
bool walkValue(sd_bus_message* message, BodyBudget& budget, int depth) {
    char type = 0;
    const char* contents = nullptr;
    if (depth > kBodyDepthLimit || sd_bus_message_peek_type(message, &type, &contents) <= 0) {
        return false;
    }
    ++budget.items;
    if (isFixedType(type)) {
        std::uint64_t value = 0;
        budget.bytes += sizeof value;
        return sd_bus_message_read_basic(message, type, &value) > 0 && !budget.spent();
    }
    if (type == 's' || type == 'o' || type == 'g') {
        const char* text = nullptr;
        if (sd_bus_message_read_basic(message, type, &text) <= 0) {
            return false;
        }
        budget.bytes += std::strlen(text);
        return !budget.spent();
    }
    if (type == 'a' && contents != nullptr && std::strlen(contents) == 1 && isFixedType(contents[0])) {
        const void* items = nullptr;
        std::size_t size = 0;  // an array of numbers is measured without a walk
        if (sd_bus_message_read_array(message, contents[0], &items, &size) < 0) {
            return false;
        }
        budget.bytes += size;
        return !budget.spent();
    }
    if (contents == nullptr || sd_bus_message_enter_container(message, type, contents) <= 0) {
        return false;
    }
    for (;;) {
        const int end = sd_bus_message_at_end(message, 0);
        if (end < 0) {
            return false;
        }
        if (end > 0) {
            break;
        }
        if (!walkValue(message, budget, depth + 1)) {
            return false;
        }
    }
    return sd_bus_message_exit_container(message) >= 0;
}

// Whether the body is small enough to read; the message is rewound for reading either way.
bool bodyWithinBounds(sdbus::Message& message) {
    sd_bus_message* raw = RawMessage::of(message);
    if (raw == nullptr) {
        return false;
    }
    BodyBudget budget;
    bool within = true;
    for (;;) {
        const int end = sd_bus_message_at_end(raw, 1);
        if (end != 0) {
            within = within && end > 0;
            break;
        }
        if (!walkValue(raw, budget, 0)) {
            within = false;
            break;
        }
    }
    return sd_bus_message_rewind(raw, 1) >= 0 && within;
}

// The entries under `keys` of a notification within bounds, in one pass under the budget of a whole
// walk: each key is read and any other entry's value walked without copying; a wanted value is walked
// before it is read. The bus thread takes every message a flood sends through here.
std::optional<BusUserInfo> readEntriesUnder(sdbus::Message& message, const std::set<std::string>& keys) {
    sd_bus_message* raw = RawMessage::of(message);
    char type = 0;
    const char* contents = nullptr;
    if (raw == nullptr || sd_bus_message_peek_type(raw, &type, &contents) <= 0 || type != 'a' ||
        contents == nullptr) {
        return std::nullopt;
    }
    const bool texts = std::strcmp(contents, "{ss}") == 0;
    if (!texts && std::strcmp(contents, "{sv}") != 0) {
        return std::nullopt;  // another shape under our interface: not ours to read
    }
    const char* entry = texts ? "ss" : "sv";
    BodyBudget budget;
    budget.items = 1;  // the dictionary, as a walk counts it
    if (sd_bus_message_enter_container(raw, 'a', contents) <= 0) {
        return std::nullopt;
    }
    BusUserInfo userInfo;
    for (;;) {
        const int entered = sd_bus_message_enter_container(raw, 'e', entry);
        if (entered <= 0) {
            if (entered < 0) return std::nullopt;
            break;
        }
        const char* key = nullptr;
        if (sd_bus_message_read_basic(raw, 's', &key) <= 0) {
            return std::nullopt;
        }
        budget.items += 2;  // the entry and its key
        budget.bytes += std::strlen(key);
        if (budget.spent()) {
            return std::nullopt;
        }
        if (keys.count(key) == 0) {
            if (!walkValue(raw, budget, 2)) return std::nullopt;
        } else if (texts) {
            const char* value = nullptr;
            if (!walkValue(raw, budget, 2) || sd_bus_message_rewind(raw, 0) < 0 ||
                sd_bus_message_read(raw, "ss", &key, &value) <= 0) {
                return std::nullopt;
            }
            userInfo.emplace(key, value);
        } else {
            std::string name(key);
            if (!walkValue(raw, budget, 2) || sd_bus_message_rewind(raw, 0) < 0 ||
                sd_bus_message_read_basic(raw, 's', &key) <= 0) {
                return std::nullopt;
            }
            sdbus::Variant value;
            message >> value;
            userInfo.emplace(std::move(name), readVariant(value));
        }
        if (sd_bus_message_exit_container(raw) < 0) {
            return std::nullopt;
        }
    }
    if (sd_bus_message_exit_container(raw) < 0) {
        return std::nullopt;
    }
    for (;;) {  // whatever follows the dictionary counts as well
        const int end = sd_bus_message_at_end(raw, 1);
        if (end != 0) {
            if (end < 0) return std::nullopt;
            return userInfo;
        }
        if (!walkValue(raw, budget, 0)) {
            return std::nullopt;
        }
    }
}

// The user information of a notification within bounds: the entries under `keys`, or all of them when
// none are named; the others are passed over without copying their values.
std::optional<BusUserInfo> readUserInfo(sdbus::Message& message, const std::set<std::string>& keys) {
    if (!keys.empty()) {
        return readEntriesUnder(message, keys);
    }
    if (!bodyWithinBounds(message)) {
        return std::nullopt;  // no notification of ours is that large
    }
    std::string type, contents;
    message.peekType(type, contents);
    const bool texts = type == "a" && contents == "{ss}";
    if (!texts && !(type == "a" && contents == "{sv}")) {
        return std::nullopt;  // another shape under our interface: not ours to read
    }
    const std::string entry = texts ? "ss" : "sv";
    if (!message.enterContainer("{" + entry + "}")) {
        return std::nullopt;
    }
    BusUserInfo userInfo;
    while (message.enterDictEntry(entry)) {
        std::string key;
        message >> key;
        if (!keys.empty() && keys.count(key) == 0) {
            if (sd_bus_message_skip(RawMessage::of(message), texts ? "s" : "v") < 0) {
                return std::nullopt;
            }
        } else if (texts) {
            std::string value;
            message >> value;
            userInfo.emplace(std::move(key), std::move(value));
        } else {
            sdbus::Variant value;
            message >> value;
            userInfo.emplace(std::move(key), readVariant(value));
        }
        message.exitDictEntry();
    }
    message.clearFlags();  // the failed entry at the end
    message.exitContainer();
    return userInfo;
}

std::map<std::string, sdbus::Variant> noticeHints(const DesktopNotice& notice) {
    std::map<std::string, sdbus::Variant> hints;
    if (!notice.desktopEntry.empty()) hints.emplace("desktop-entry", sdbus::Variant(notice.desktopEntry));
    return hints;
}

class SessionMessageBus final : public MessageBus, public std::enable_shared_from_this<SessionMessageBus> {
public:
    explicit SessionMessageBus(std::unique_ptr<sdbus::IConnection> connection)
        : connection_(std::move(connection)),
          sender_(sdbus::createObject(*connection_, kNotificationObjectPath)),
          busProxy_(sdbus::createProxy(*connection_, kBusService, kBusPath)) {
        // Owners change in the order of the bus's messages, so each notification is judged by the
        // owners of the moment it arrived.
        ownerChanges_ = connection_->addMatch(
            "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='"
            "NameOwnerChanged'",
            [this](sdbus::Message& message) {
                std::string name, oldOwner, newOwner;
                try {
                    message >> name >> oldOwner >> newOwner;
                } catch (const sdbus::Error&) {
                    return;
                }
                {
                    std::lock_guard lock(ownersMutex_);
                    if (newOwner.empty()) {
                        userIds_.erase(name);  // a connection gone: its unique name never comes back
                    }
                    if (watched_.count(name) != 0) {
                        if (newOwner.empty()) {
                            owners_.erase(name);
                        } else {
                            owners_[name] = newOwner;
                        }
                    }
                }
                if (oldOwner.empty() != newOwner.empty()) {
                    tellOwnerObservers(name, !newOwner.empty());
                }
            });
        // What tells whether the connection is still open, read without a call.
        raw_ = sd_bus_message_get_bus(RawMessage::of(sender_->createSignal(kNotificationInterface, "Open")));
        // A reader of our own rather than the connection's: the bus going away ends its loop with an
        // error, which its own thread would leave uncaught.
        reader_ = std::thread([this] { readBus(); });
        pthread_setname_np(reader_.native_handle(), "session bus");
    }

    void watchName(const std::string& name) override {
        {
            std::lock_guard lock(ownersMutex_);
            if (!watched_.insert(name).second) {
                return;
            }
        }
        if (auto owner = ownerOf(name)) {
            std::lock_guard lock(ownersMutex_);
            owners_.emplace(name, owner->uniqueName);
        }
    }

    std::vector<std::string> namesOwnedBy(const std::string& uniqueName) {
        std::lock_guard lock(ownersMutex_);
        std::vector<std::string> names;
        for (const auto& [name, owner] : owners_) {
            if (owner == uniqueName) {
                names.push_back(name);
            }
        }
        return names;
    }

    ~SessionMessageBus() override {
        {
            std::lock_guard lock(mutex_);
            observers_.clear();
        }
        ownerChanges_ = {};
        endEventLoop();
    }

    // Ends the thread that reads the bus; posting still works, nothing is received any more. Called
    // on that thread itself (exit() from a handler), it cannot wait for itself and leaves it to end.
    void endEventLoop() {
        std::call_once(loopEnded_, [this] {
            try {
                connection_->leaveEventLoop();
            } catch (const sdbus::Error&) {
                // its wake-up could not be written: the loop has ended already or ends with the bus
            }
            if (reader_.get_id() == std::this_thread::get_id()) {
                reader_.detach();
            } else if (reader_.joinable()) {
                reader_.join();
            }
        });
    }

    bool connected() const override { return !lost_.load() && sd_bus_is_open(raw_) > 0; }

    ObserverId observeOwner(const std::string& name, std::shared_ptr<DispatchQueue> queue,
                            std::function<void(bool owned)> changed) override {
        ObserverId id = 0;
        {
            std::lock_guard lock(mutex_);
            id = nextId_++;
        }
        std::lock_guard lock(ownerObserversMutex_);
        ownerObservers_.emplace(id, OwnerObserver{name, std::move(queue), std::move(changed)});
        return id;
    }

    // On the reader's thread, inside the connection's dispatch, which holds the connection's own lock:
    // mutex_ is held around calls into the connection (addMatch), so the observers have a lock of their
    // own. Posted outside it: a queue that runs at once may call back into the bus.
    void tellOwnerObservers(const std::string& name, bool owned) {
        std::vector<OwnerObserver> told;
        {
            std::lock_guard lock(ownerObserversMutex_);
            for (const auto& [id, observer] : ownerObservers_) {
                if (observer.name == name) told.push_back(observer);
            }
        }
        for (auto& observer : told) {
            observer.queue->post([changed = std::move(observer.changed), owned] { changed(owned); });
        }
    }

    ObserverId observeConnectionLoss(std::shared_ptr<DispatchQueue> queue, std::function<void()> lost) override {
        std::lock_guard lock(mutex_);
        const ObserverId id = nextId_++;
        if (lost_) {
            queue->post(std::move(lost));
        } else {
            lossObservers_.emplace(id, LossObserver{std::move(queue), std::move(lost)});
        }
        return id;
    }

    bool post(const std::string& name, const BusUserInfo& userInfo) override {
        if (!isValidNotificationName(name)) {
            return false;
        }
        try {
            auto signal = sender_->createSignal(kNotificationInterface, name);
            if (allText(userInfo)) {
                std::map<std::string, std::string> texts;
                for (const auto& [key, value] : userInfo) {
                    texts.emplace(key, std::get<std::string>(value));
                }
                signal << texts;
            } else {
                // Declared first, released last: the kept values' copies go before the lock.
                std::unique_lock<std::mutex> opaqueLock;
                if (holdsOpaqueValue(userInfo)) {
                    opaqueLock = std::unique_lock(opaqueBusValuesMutex());
                }
                std::map<std::string, sdbus::Variant> values;
                for (const auto& [key, value] : userInfo) {
                    values.emplace(key, std::visit(
                                            [](const auto& v) {
                                                using Value = std::decay_t<decltype(v)>;
                                                if constexpr (std::is_same_v<Value, BusOpaqueValue>) {
                                                    return *static_cast<const sdbus::Variant*>(v.value.get());
                                                } else {
                                                    return sdbus::Variant(v);
                                                }
                                            },
                                            value));
                }
                signal << values;
            }
            sender_->emitSignal(signal);
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    ObserverId observe(const std::string& name, std::shared_ptr<DispatchQueue> queue,
                       Observer observer) override {
        return addObserver(name, std::nullopt, {}, std::move(queue), std::move(observer));
    }

    ObserverId observeKeys(const std::string& name, std::set<std::string> keys,
                           std::shared_ptr<DispatchQueue> queue, Observer observer) override {
        return addObserver(name, std::nullopt, std::move(keys), std::move(queue), std::move(observer));
    }

    ObserverId observeFrom(const std::string& name, const std::string& senderName,
                           std::shared_ptr<DispatchQueue> queue, Observer observer) override {
        watchName(senderName);
        return addObserver(name, senderName, {}, std::move(queue), std::move(observer));
    }

    void removeObserver(ObserverId id) override {
        {
            std::lock_guard lock(mutex_);
            observers_.erase(id);
            lossObservers_.erase(id);
        }
        std::lock_guard lock(ownerObserversMutex_);
        ownerObservers_.erase(id);
    }

    bool claimName(const std::string& name) override {
        if (auto owner = ownerOf(name); owner && owner->uniqueName == uniqueName()) {
            return true;  // ours already
        }
        try {
            connection_->requestName(name);
            auto owner = ownerOf(name);
            return owner && owner->uniqueName == uniqueName();
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    std::optional<BusSender> ownerOf(const std::string& name) override {
        try {
            std::string owner;
            busProxy_->callMethod("GetNameOwner")
                .onInterface(kBusService)
                .withArguments(name)
                .storeResultsTo(owner);
            return BusSender{owner, userOf(owner), {name}};
        } catch (const sdbus::Error&) {
            return std::nullopt;  // the name has no owner
        }
    }

    bool waitUntilOwnerHandled(const std::string& name, std::chrono::milliseconds timeout) override {
        // Every connection answers the peer interface's Ping itself, after the messages before it.
        try {
            const auto owner = sdbus::createProxy(*connection_, name, "/");
            owner->callMethod("Ping").onInterface("org.freedesktop.DBus.Peer").withTimeout(timeout);
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    std::string uniqueName() const override { return connection_->getUniqueName(); }

    sdbus::IConnection& connection() { return *connection_; }

    std::optional<std::int64_t> processIdOf(const std::string& uniqueName) override {
        return connectionCredential("GetConnectionUnixProcessID", uniqueName);
    }

    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout), answered
    // on the bus's thread: a service that is slow or gone never holds up the caller.
    void notifyDesktop(const DesktopNotice& notice, std::function<void(bool shown)> done) override {
        auto finish = std::make_shared<std::function<void(bool)>>(
            done ? std::move(done) : std::function<void(bool)>([](bool) {}));
        bool sent = false;
        try {
            std::lock_guard lock(noticesMutex_);
            if (!notices_) {
                notices_ = sdbus::createProxy(*connection_, kDesktopNoticeService, kDesktopNoticePath);
            }
            sent = callWithoutWaiting(
                *notices_, kDesktopNoticeService, "Notify", kDesktopNoticeTimeout,
                [&notice](sdbus::MethodCall& call) {
                    call << notice.appName << std::uint32_t{0} << notice.icon << notice.summary << notice.body
                         << std::vector<std::string>{} << noticeHints(notice) << std::int32_t{-1};
                },
                [finish](bool shown) { (*finish)(shown); });
        } catch (const sdbus::Error&) {
            // no proxy: not sent
        }
        if (!sent) (*finish)(false);
    }

    // A connection keeps its user id for its life and its unique name is never given again: asked
    // once, until it leaves the bus.
    std::optional<std::uint32_t> userOf(const std::string& uniqueName) {
        {
            std::lock_guard lock(ownersMutex_);
            if (auto known = userIds_.find(uniqueName); known != userIds_.end()) {
                return known->second;
            }
        }
        const auto uid = connectionCredential("GetConnectionUnixUser", uniqueName);
        if (uid) {
            std::lock_guard lock(ownersMutex_);
            userIds_.emplace(uniqueName, *uid);
        }
        return uid;
    }

private:
    // The bus's thread: reads until the loop is left, or until the connection is gone.
    void readBus() {
        try {
            connection_->enterEventLoop();
            if (connected()) return;  // left on purpose
        } catch (const sdbus::Error&) {
            // the bus went away (ended, or closed this connection): told below
        }
        std::map<ObserverId, LossObserver> told;
        {
            std::lock_guard lock(mutex_);
            lost_ = true;
            told.swap(lossObservers_);
        }
        for (auto& [id, observer] : told) observer.queue->post(std::move(observer.lost));
    }

    // A call that waits for its reply (adding a match, asking the bus about a sender) first reads every
    // message before the reply into the connection's queue: during a flood, tens of thousands, whose
    // freed blocks lie among live ones and stayed with the process (18 MB after 100,000 small
    // messages). Run on the bus's thread for each message taken from the queue: once a large queue
    // is empty again, the free pages go back to the system.
    void returnBacklogMemory(const sdbus::Message& message) {
        constexpr std::uint64_t kLargeBacklog = 4096;
        std::uint64_t queued = 0;
        if (sd_bus_get_n_queued_read(sd_bus_message_get_bus(RawMessage::of(message)), &queued) < 0) {
            return;
        }
        if (queued >= kLargeBacklog) {
            backlogged_ = true;
        } else if (queued == 0 && backlogged_) {
            backlogged_ = false;
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        }
    }

    bool owns(const std::string& wellKnownName, const std::string& uniqueName) {
        std::lock_guard lock(ownersMutex_);
        const auto owner = owners_.find(wellKnownName);
        return owner != owners_.end() && owner->second == uniqueName;
    }

    // With `senderName`, the bus itself passes on only what its owner sends, and what another rule
    // of this connection lets in (a message sent to this connection alone among them) is dropped here
    // on the sender's name alone, before it is read. With `keys`, only their entries are read.
    ObserverId addObserver(const std::string& name, std::optional<std::string> senderName,
                           std::set<std::string> keys, std::shared_ptr<DispatchQueue> queue,
                           Observer observer) {
        std::lock_guard lock(mutex_);
        const ObserverId id = nextId_++;
        if (!isValidNotificationName(name) || (senderName && !isValidBusName(*senderName))) {
            return id;  // nothing can arrive under such a name
        }
        std::string rule = "type='signal',";
        if (senderName) {
            rule += "sender='" + *senderName + "',";
        }
        rule += std::string("interface='") + kNotificationInterface + "',member='" + name + "'";
        auto shared = std::make_shared<Observer>(std::move(observer));
        std::weak_ptr<Observer> weak = shared;
        std::weak_ptr<SessionMessageBus> self = weak_from_this();
        try {
            auto slot = connection_->addMatch(
                rule, [weak, self, queue, name, senderName, keys = std::move(keys)](sdbus::Message& message) {
                    auto live = self.lock();
                    if (!live) {
                        return;
                    }
                    live->returnBacklogMemory(message);
                    const std::string sender = message.getSender();
                    if (senderName && !live->owns(*senderName, sender)) {
                        return;
                    }
                    std::optional<BusUserInfo> userInfo;
                    try {
                        userInfo = readUserInfo(message, keys);
                    } catch (const sdbus::Error&) {
                    }
                    if (!userInfo) {
                        return;
                    }
                    // Asked at once, in the order of arrival: a sender may quit right after posting.
                    BusNotification notification{
                        name, std::move(*userInfo),
                        BusSender{sender, live->userOf(sender), live->namesOwnedBy(sender)}};
                    queue->post([weak, notification = std::move(notification)] {
                        if (auto receiver = weak.lock()) {
                            (*receiver)(notification);
                        }
                    });
                });
            observers_.emplace(id, Registration{std::move(shared), std::move(slot)});
        } catch (const sdbus::Error&) {
        }
        return id;
    }

    // What the bus knows of a connection's process (its process or user id); nothing once it is gone.
    std::optional<std::uint32_t> connectionCredential(const char* method, const std::string& uniqueName) {
        try {
            std::uint32_t value = 0;
            busProxy_->callMethod(method)
                .onInterface(kBusService)
                .withArguments(uniqueName)
                .storeResultsTo(value);
            return value;
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }

    struct Registration {
        std::shared_ptr<Observer> observer;
        sdbus::Slot slot;
    };
    struct LossObserver {
        std::shared_ptr<DispatchQueue> queue;
        std::function<void()> lost;
    };
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> sender_;
    std::unique_ptr<sdbus::IProxy> busProxy_;
    std::mutex mutex_;
    std::map<ObserverId, Registration> observers_;
    std::map<ObserverId, LossObserver> lossObservers_;
    struct OwnerObserver {
        std::string name;
        std::shared_ptr<DispatchQueue> queue;
        std::function<void(bool owned)> changed;
    };
    std::mutex ownerObserversMutex_;  // never held around a call into the connection
    std::map<ObserverId, OwnerObserver> ownerObservers_;
    std::atomic<bool> lost_{false};  // set under mutex_, read without it
    std::mutex ownersMutex_;
    std::set<std::string> watched_;
    std::map<std::string, std::string> owners_;     // watched name to its owner's unique name
    std::map<std::string, std::uint32_t> userIds_;  // by unique name, while the connection is on the bus
    std::mutex noticesMutex_;
    std::unique_ptr<sdbus::IProxy> notices_;  // the desktop's notification service, made on first use
    sdbus::Slot ownerChanges_;
    ObserverId nextId_ = 1;
    std::once_flag loopEnded_;
    sd_bus* raw_ = nullptr;  // the connection's own, for its state
    std::thread reader_;
    bool backlogged_ = false;  // on the bus's thread only
};

// A stranger's message of megabytes is read whole before it can be refused. glibc raises its threshold
// for mapping a block to the largest block freed, so from the second such message on each buffer came
// from the reading thread's heap, and once freed stayed there (24 MB after four messages of a million
// entries, which even malloc_trim leaves, being that heap's top). The thresholds are fixed at glibc's
// own starting values: a block that large is mapped, and unmapped when freed.
void keepLargeBuffersMapped() {
#ifdef __GLIBC__
    constexpr int kStartingThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kStartingThreshold);
    mallopt(M_TRIM_THRESHOLD, kStartingThreshold);
#endif
}

// Never destroyed: threads of plug-ins and libraries that a program need not end may still reach the
// bus while the static destructors run; its reader ends at exit (below).
std::shared_ptr<SessionMessageBus>& processSessionBus() {
    static auto* bus = new std::shared_ptr<SessionMessageBus>;
    return *bus;
}

}  // namespace

std::optional<std::string> busNameOwner(sdbus::IConnection& connection, const std::string& name) {
    try {
        auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::string owner;
        bus->callMethod("GetNameOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owner);
        return owner;
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

bool callWithoutWaiting(sdbus::IProxy& proxy, const std::string& interface, const std::string& method,
                        std::chrono::microseconds timeout,
                        const std::function<void(sdbus::MethodCall&)>& arguments,
                        std::function<void(bool answered)> answered) {
    try {
        auto call = proxy.createMethodCall(interface, method);
        arguments(call);
        proxy.callMethod(
            call,
            [answered = std::move(answered)](sdbus::MethodReply&, const sdbus::Error* error) {
                answered(error == nullptr);
            },
            timeout);
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

std::shared_ptr<sdbus::IConnection> sessionBusConnection() {
    const auto bus = std::dynamic_pointer_cast<SessionMessageBus>(sessionMessageBus());
    if (!bus) return nullptr;
    // Shares the bus's ownership, so the connection lives as long as its last user.
    return std::shared_ptr<sdbus::IConnection>(bus, &bus->connection());
}

std::shared_ptr<MessageBus> sessionMessageBus() {
    static auto* mutex = new std::mutex;
    static bool tried = false;
    std::lock_guard lock(*mutex);
    auto& bus = processSessionBus();
    if (!tried) {
        tried = true;
        keepLargeBuffersMapped();
        try {
            bus = std::make_shared<SessionMessageBus>(sdbus::createSessionBusConnection());
            // The thread reading the bus may be taking a message apart while the process exits (a
            // program loading us need not end what it started): it ends before the statics it uses
            // go. Those of the library are all made by now, the one behind its values with this
            // first value, so this handler runs before any of them is destroyed.
            const sdbus::Variant first(std::string{});
            opaqueBusValuesMutex();
            std::atexit([] {
                try {
                    if (const auto& made = processSessionBus()) made->endEventLoop();
                } catch (...) {
                    // exit() called on the bus's own thread, which cannot wait for itself
                }
            });
        } catch (const sdbus::Error&) {
            bus = nullptr;
        }
    }
    return bus;
}

}  // namespace lumora::platform
