// The program's status-notifier item on the process's one session-bus connection.
#include "lumora/platform/status_notifier_item.h"

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "lumora/platform/dbus/session_bus_connection.h"
#include "lumora/platform/message_bus.h"

namespace lumora::platform {

namespace {

// Shows the program in a desktop panel by exporting two D-Bus objects on the shared session
// connection, the item and, when there are entries, its menu, and by registering the item with the
// watcher service. Hosts read properties and call methods on the bus's thread; what the user chose
// is posted to the item's queue and runs there. openStatusNotifierItem() builds the item and
// open() exports it, then starts following the watcher's name so that the item is registered again
// when a watcher appears. Posted work refers back to the item without owning it, so it checks a
// weak flag before touching anything.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr std::chrono::seconds kRegisterTimeout{5};
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

using Pixmap = sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>;
using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;
using MenuProperties = std::map<std::string, sdbus::Variant>;
// (id, properties, children): each child a variant holding the same structure.
using MenuLayout = sdbus::Struct<std::int32_t, MenuProperties, std::vector<sdbus::Variant>>;
using MenuItemProperties = sdbus::Struct<std::int32_t, MenuProperties>;
using MenuEvent = sdbus::Struct<std::int32_t, std::string, sdbus::Variant, std::uint32_t>;

// The item's menu as a host reads it over the bus: the root (id 0) holds the entries, ids 1 to n in
// their order. The entries never change, so the layout keeps revision 1. Its calls are answered on the
// bus's thread; a chosen entry runs on the item's queue.
class BusStatusMenu {
public:
    // The menu is exported by the time this returns, and its handlers capture `this`, so the
    // object has to stay at one address. An sdbus::Error thrown here passes to the creator;
    // BusStatusNotifierItem::open() catches it and gives up the item.
    BusStatusMenu(sdbus::IConnection& connection, std::shared_ptr<DispatchQueue> queue,
                  std::vector<StatusMenuEntry> entries, std::weak_ptr<bool> alive)
        : queue_(std::move(queue)), entries_(std::move(entries)), alive_(std::move(alive)) {
        object_ = sdbus::createObject(connection, kMenuPath);
        object_->registerMethod("GetLayout")
            .onInterface(kMenuInterface)
            .withInputParamNames("parentId", "recursionDepth", "propertyNames")
            .withOutputParamNames("revision", "layout")
            .implementedAs(
                [this](std::int32_t parent, std::int32_t depth, const std::vector<std::string>& names) {
                    // A throw from a handler becomes an error reply to the caller, so a bad id
                    // fails that one call only.
                    checkId(parent);
                    return std::tuple<std::uint32_t, MenuLayout>(kRevision, layout(parent, depth, names));
                });
        object_->registerMethod("GetGroupProperties")
            .onInterface(kMenuInterface)
            .withInputParamNames("ids", "propertyNames")
            .withOutputParamNames("properties")
            .implementedAs(
                [this](const std::vector<std::int32_t>& ids, const std::vector<std::string>& names) {
                    std::vector<MenuItemProperties> found;
                    // No ids asks for every entry.
                    if (ids.empty()) {
                        for (std::int32_t id = 0; id <= count(); ++id)
                            found.emplace_back(id, properties(id, names));
                    }
                    for (const std::int32_t id : ids) {
                        // Ids that name no entry are left out of the answer and fail nothing: with
                        // 2 entries, asking for 1 and 9 returns the properties of 1 alone.
                        if (known(id)) found.emplace_back(id, properties(id, names));
                    }
                    return found;
                });
        object_->registerMethod("GetProperty")
            .onInterface(kMenuInterface)
            .withInputParamNames("id", "name")
            .withOutputParamNames("value")
            .implementedAs([this](std::int32_t id, const std::string& name) {
                checkId(id);
                // Asking for one name gives a map of at most one pair, so begin() is the property
                // wanted once the empty case has been turned into an error.
                auto all = properties(id, {name});
                if (all.empty()) throw sdbus::Error(kInvalidArgs, "the entry has no property " + name);
                return all.begin()->second;
            });
        object_->registerMethod("Event")
            .onInterface(kMenuInterface)
            .withInputParamNames("id", "eventId", "data", "timestamp")
            .implementedAs(
                [this](std::int32_t id, const std::string& event, const sdbus::Variant&, std::uint32_t) {
                    // handle() indexes entries_ without a check of its own, so the id has to be
                    // checked first, here and in EventGroup.
                    checkId(id);
                    handle(id, event);
                });
        object_->registerMethod("EventGroup")
            .onInterface(kMenuInterface)
            .withInputParamNames("events")
            .withOutputParamNames("idErrors")
            .implementedAs([this](const std::vector<MenuEvent>& events) {
                std::vector<std::int32_t> unknown;
                for (const auto& event : events) {
                    // One unknown id does not stop the rest: events are handled in the order
                    // given, and the ids that fail are collected for the reply.
                    const std::int32_t id = event.get<0>();
                    if (known(id)) {
                        handle(id, event.get<1>());
                    } else {
                        unknown.push_back(id);
                    }
                }
                return unknown;
            });
        object_->registerMethod("AboutToShow")
            .onInterface(kMenuInterface)
            .withInputParamNames("id")
            .withOutputParamNames("needUpdate")
            .implementedAs([this](std::int32_t id) {
                checkId(id);
                // The entries are fixed when the menu is built, so a host has nothing to fetch
                // again before showing it.
                return false;
            });
        object_->registerMethod("AboutToShowGroup")
            .onInterface(kMenuInterface)
            .withInputParamNames("ids")
            .withOutputParamNames("updatesNeeded", "idErrors")
            .implementedAs([this](const std::vector<std::int32_t>& ids) {
                std::vector<std::int32_t> unknown;
                for (const std::int32_t id : ids) {
                    if (!known(id)) unknown.push_back(id);
                }
                // The first list, the ids needing an update, is empty for the same reason
                // AboutToShow answers false; the second holds the unknown ids.
                return std::tuple<std::vector<std::int32_t>, std::vector<std::int32_t>>(
                    std::vector<std::int32_t>{}, unknown);
            });
        object_->registerSignal("ItemsPropertiesUpdated")
            .onInterface(kMenuInterface)
            .withParameters<std::vector<MenuItemProperties>,
                            std::vector<sdbus::Struct<std::int32_t, std::vector<std::string>>>>(
                "updatedProps", "removedProps");
        object_->registerSignal("LayoutUpdated")
            .onInterface(kMenuInterface)
            .withParameters<std::uint32_t, std::int32_t>("revision", "parent");
        object_->registerSignal("ItemActivationRequested")
            .onInterface(kMenuInterface)
            .withParameters<std::int32_t, std::uint32_t>("id", "timestamp");
        object_->registerProperty("Version").onInterface(kMenuInterface).withGetter([] {
            return std::uint32_t{3};
        });
        object_->registerProperty("TextDirection").onInterface(kMenuInterface).withGetter([] {
            return std::string("ltr");
        });
        object_->registerProperty("Status").onInterface(kMenuInterface).withGetter([] {
            return std::string("normal");
        });
        object_->registerProperty("IconThemePath").onInterface(kMenuInterface).withGetter([] {
            return std::vector<std::string>{};
        });
        // The methods, signals and properties registered above are exported by this call, so it
        // comes after them all.
        object_->finishRegistration();
    }

private:
    static constexpr std::uint32_t kRevision = 1;

    std::int32_t count() const { return static_cast<std::int32_t>(entries_.size()); }
    // The root counts as known. With 3 entries the ids 0 to 3 pass, while -1 and 4 do not.
    bool known(std::int32_t id) const { return id >= 0 && id <= count(); }
    void checkId(std::int32_t id) const {
        if (!known(id)) throw sdbus::Error(kInvalidArgs, "no menu entry " + std::to_string(id));
    }

    // The entry's properties, or those of them named (all when none is named).
    MenuProperties properties(std::int32_t id, const std::vector<std::string>& names) const {
        // The full map is built first and filtered afterwards, so a name the entry lacks is simply
        // missing from the result. The caller has checked the id, since id 1 reads entries_[0] and
        // an id past the end would read outside the vector.
        MenuProperties all;
        if (id == 0) {
            all.emplace("children-display", sdbus::Variant(std::string("submenu")));
        } else {
            all.emplace("label", sdbus::Variant(entries_[static_cast<std::size_t>(id - 1)].label));
            all.emplace("enabled", sdbus::Variant(true));
            all.emplace("visible", sdbus::Variant(true));
        }
        if (names.empty()) return all;
        MenuProperties named;
        for (const auto& name : names) {
            if (auto found = all.find(name); found != all.end()) named.emplace(name, found->second);
        }
        return named;
    }

    // `depth` levels of children under `id` (-1: all of them).
    MenuLayout layout(std::int32_t id, std::int32_t depth, const std::vector<std::string>& names) const {
        std::vector<sdbus::Variant> children;
        // Only the root has children, so the depth matters only as zero or not. With 2 entries,
        // depth 1 gives the root holding entries 1 and 2, each laid out at depth 0; depth 0 gives
        // the root alone. Depth -1 counts down to -2 for the entries, which have no children to
        // list anyway.
        if (id == 0 && depth != 0) {
            for (std::int32_t child = 1; child <= count(); ++child) {
                children.emplace_back(layout(child, depth - 1, names));
            }
        }
        return MenuLayout(id, properties(id, names), std::move(children));
    }

    // A host says "clicked" when the entry is chosen; "hovered", "opened" and "closed" ask nothing.
    void handle(std::int32_t id, const std::string& event) {
        if (id == 0 || event != "clicked") return;
        const auto& choose = entries_[static_cast<std::size_t>(id - 1)].choose;
        if (!choose) return;
        // Runs on the bus's thread, so the callback is posted and not called here. It is captured
        // by reference into entries_, which lives as long as the item; the flag is therefore
        // tested before the reference is used. The lock keeps the flag and not the item, so the
        // item has to be destroyed on the queue for the test to hold.
        queue_->post([alive = alive_, &choose] {
            if (alive.lock()) choose();
        });
    }

    std::shared_ptr<DispatchQueue> queue_;
    // Const, because the bus's thread reads it without a lock and posted work holds references
    // into its elements.
    const std::vector<StatusMenuEntry> entries_;
    std::weak_ptr<bool> alive_;  // the item's
    // Declared last so that it is destroyed first: its handlers use the members above.
    std::unique_ptr<sdbus::IObject> object_;
};

// The exported item and its registration with the watcher. Property getters read members that stay
// as the constructor left them, which is why they take no lock on the bus's thread; the
// registration state does change and belongs to the queue. An instance is usable only after open()
// has returned true.
class BusStatusNotifierItem final : public StatusNotifierItem {
public:
    BusStatusNotifierItem(std::shared_ptr<MessageBus> bus, std::shared_ptr<sdbus::IConnection> connection,
                          std::shared_ptr<DispatchQueue> queue, StatusItemLook look,
                          StatusItemActions actions)
        : bus_(std::move(bus)),
          connection_(std::move(connection)),
          queue_(std::move(queue)),
          look_(std::move(look)),
          actions_(std::move(actions)) {
        for (const auto& icon : look_.icons) pixmaps_.emplace_back(icon.width, icon.height, icon.argb);
    }

    ~BusStatusNotifierItem() override {
        *alive_ = false;
        // The id is still 0 when open() failed before it began observing, and then there is
        // nothing to remove.
        if (ownerObserver_ != 0) bus_->removeObserver(ownerObserver_);
        // Its handlers capture `this`, so the object is withdrawn while the members they read
        // still exist. The item goes before the menu because its Menu property names the menu's
        // path.
        object_.reset();
        menu_.reset();
    }

    // Exports the item, then follows the watcher. False means the export failed and nothing is
    // left on the bus; true says nothing about registration, since without a watcher the item just
    // waits for one. Call it on the item's queue: it may call registerWithWatcher() directly,
    // which changes state kept without a lock.
    bool open() {
        try {
            object_ = sdbus::createObject(*connection_, kItemPath);
            // Makes a getter that owns a copy of its string, so answering needs no access to the
            // item.
            const auto text = [](std::string value) { return [value] { return value; }; };
            object_->registerProperty("Category")
                .onInterface(kItemInterface)
                .withGetter(text("ApplicationStatus"));
            object_->registerProperty("Id").onInterface(kItemInterface).withGetter(text(look_.id));
            object_->registerProperty("Title").onInterface(kItemInterface).withGetter(text(look_.title));
            object_->registerProperty("Status").onInterface(kItemInterface).withGetter(text("Active"));
            object_->registerProperty("WindowId").onInterface(kItemInterface).withGetter([] {
                return std::int32_t{0};
            });
            object_->registerProperty("IconThemePath").onInterface(kItemInterface).withGetter(text(""));
            object_->registerProperty("IconName").onInterface(kItemInterface).withGetter(text(""));
            object_->registerProperty("IconPixmap").onInterface(kItemInterface).withGetter([this] {
                return pixmaps_;
            });
            for (const char* name : {"OverlayIconName", "AttentionIconName", "AttentionMovieName"}) {
                object_->registerProperty(name).onInterface(kItemInterface).withGetter(text(""));
            }
            for (const char* name : {"OverlayIconPixmap", "AttentionIconPixmap"}) {
                object_->registerProperty(name).onInterface(kItemInterface).withGetter([] {
                    return std::vector<Pixmap>{};
                });
            }
            object_->registerProperty("ToolTip").onInterface(kItemInterface).withGetter([this] {
                return ToolTip(std::string(), pixmaps_, look_.toolTip, std::string());
            });
            // A host that does not read the exported menu asks for it with ContextMenu, and ours shows.
            object_->registerProperty("ItemIsMenu").onInterface(kItemInterface).withGetter([] {
                return false;
            });
            // Without entries there is neither a menu object nor a Menu property, and a host is
            // left with ContextMenu. With them, the menu takes its own copy of the entries and is
            // exported before the item that points to it.
            if (!actions_.menu.empty()) {
                menu_ = std::make_unique<BusStatusMenu>(*connection_, queue_, actions_.menu, alive_);
                object_->registerProperty("Menu").onInterface(kItemInterface).withGetter([] {
                    return sdbus::ObjectPath(kMenuPath);
                });
            }
            object_->registerMethod("Activate")
                .onInterface(kItemInterface)
                .implementedAs([this](std::int32_t x, std::int32_t y) { run(actions_.activate, x, y); });
            // Accepted and ignored, as is Scroll below, so that a host calling it gets a normal
            // reply and not an unknown-method error.
            object_->registerMethod("SecondaryActivate")
                .onInterface(kItemInterface)
                .implementedAs([](std::int32_t, std::int32_t) {});
            object_->registerMethod("ContextMenu")
                .onInterface(kItemInterface)
                .implementedAs([this](std::int32_t x, std::int32_t y) { run(actions_.contextMenu, x, y); });
            object_->registerMethod("Scroll")
                .onInterface(kItemInterface)
                .implementedAs([](std::int32_t, const std::string&) {});
            for (const char* name :
                 {"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip"}) {
                object_->registerSignal(name).onInterface(kItemInterface);
            }
            object_->registerSignal("NewStatus").onInterface(kItemInterface).withParameters<std::string>();
            object_->finishRegistration();
        } catch (const sdbus::Error&) {
            // A failure part way may leave either object created, so both are dropped before
            // reporting it.
            object_.reset();
            menu_.reset();
            return false;
        }
        // A watcher that comes (a panel started after the program, or one restarted) is handed the item
        // anew: it knows nothing of the items of the one before it.
        std::weak_ptr<bool> alive = alive_;
        ownerObserver_ = bus_->observeOwner(kWatcherService, queue_, [this, alive](bool owned) {
            if (!alive.lock()) return;
            if (owned) {
                registerWithWatcher();
            } else {
                setRegistered(false);
            }
        });
        // Looked up after the observer is in place, so that a watcher arriving between the two
        // steps is not missed. Should both paths register, the attempt number makes only the later
        // answer count.
        if (bus_->ownerOf(kWatcherService)) registerWithWatcher();
        return true;
    }

    bool registered() const override { return registered_; }

private:
    // Called on the bus's thread. `action` must be a member of actions_, because the posted work
    // keeps a reference to it and relies on the flag to know that the item, and so the function,
    // still exists. An unset action is dropped without posting.
    void run(const std::function<void(int, int)>& action, std::int32_t x, std::int32_t y) {
        if (!action) return;
        std::weak_ptr<bool> alive = alive_;
        queue_->post([alive, &action, x, y] {
            if (alive.lock()) action(x, y);
        });
    }

    void registerWithWatcher() {
        std::weak_ptr<bool> alive = alive_;
        // Numbers this call so its answer can be matched. If a watcher restarts while attempt 1 is
        // unanswered, attempt 2 goes to the new one, and a late answer to 1 no longer equals
        // attempts_ and is dropped.
        const std::uint64_t attempt = ++attempts_;
        try {
            // One proxy for the item's life: a call's answer may still be on its way from an earlier
            // watcher.
            if (!watcher_) watcher_ = sdbus::createProxy(*connection_, kWatcherService, kWatcherPath);
            // Answered on the bus's thread; told on the item's queue.
            const bool sent = callWithoutWaiting(
                *watcher_, kWatcherService, "RegisterStatusNotifierItem", kRegisterTimeout,
                [this](sdbus::MethodCall& call) { call << connection_->getUniqueName(); },
                [this, alive, attempt, queue = queue_](bool taken) {
                    // Uses the captured queue and not queue_, because the item may be gone when
                    // the answer arrives on the bus's thread.
                    queue->post([this, alive, attempt, taken] {
                        // The flag is tested first: attempts_ is a member and may be read only
                        // while the item exists.
                        if (alive.lock() && attempt == attempts_) setRegistered(taken);
                    });
                });
            if (!sent) setRegistered(false);
        } catch (const sdbus::Error&) {
            setRegistered(false);
        }
    }

    // Reports changes only. The state starts as false, so a first attempt that fails calls
    // nothing; false to true calls registeredChanged(true) once, and a second success in a row is
    // silent.
    void setRegistered(bool registered) {
        if (std::exchange(registered_, registered) == registered) return;
        if (actions_.registeredChanged) actions_.registeredChanged(registered);
    }

    std::shared_ptr<MessageBus> bus_;
    // Declared before the objects and the proxy made on it, so it is released after them.
    std::shared_ptr<sdbus::IConnection> connection_;
    std::shared_ptr<DispatchQueue> queue_;
    StatusItemLook look_;
    StatusItemActions actions_;
    std::vector<Pixmap> pixmaps_;
    std::unique_ptr<sdbus::IObject> object_;
    std::unique_ptr<BusStatusMenu> menu_;
    std::unique_ptr<sdbus::IProxy> watcher_;
    // 0 stands for no observer.
    MessageBus::ObserverId ownerObserver_ = 0;
    bool registered_ = false;     // the item's queue only
    std::uint64_t attempts_ = 0;  // the item's queue only: an answer to an earlier watcher is stale
    // The only owning handle to the flag; callbacks hold weak copies, so their lock() fails once
    // the item has been destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Returns null when the item cannot be exported. A returned item may still be unregistered;
// registered() and registeredChanged tell when a watcher has taken it.
std::unique_ptr<StatusNotifierItem> openStatusNotifierItem(const std::shared_ptr<MessageBus>& bus,
                                                           std::shared_ptr<DispatchQueue> queue,
                                                           StatusItemLook look, StatusItemActions actions) {
    // The watcher's presence is learned through `bus`, while the item is exported on the
    // connection from sessionBusConnection(). The two must be the same bus, or the item would
    // follow a watcher that cannot see it.
    if (!bus || bus != sessionMessageBus() || !bus->connected()) return nullptr;
    auto connection = sessionBusConnection();
    if (!connection) return nullptr;
    auto item = std::make_unique<BusStatusNotifierItem>(
        bus, std::move(connection), queueOrMain(std::move(queue)), std::move(look), std::move(actions));
    if (!item->open()) return nullptr;
    return item;
}

}  // namespace lumora::platform
