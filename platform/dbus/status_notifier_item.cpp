// The program's status-notifier item on the process's one session-bus connection.
#include "lumora/platform/status_notifier_item.h"

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

#include "lumora/platform/dbus/session_bus_connection.h"
#include "lumora/platform/message_bus.h"

namespace lumora::platform {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr std::chrono::seconds kRegisterTimeout{5};

using Pixmap = sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>;
using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;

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
        if (ownerObserver_ != 0) bus_->removeObserver(ownerObserver_);
        object_.reset();
    }

    bool open() {
        try {
            object_ = sdbus::createObject(*connection_, kItemPath);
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
            // No exported menu: a host without one asks for the menu with ContextMenu, and ours shows.
            object_->registerProperty("ItemIsMenu").onInterface(kItemInterface).withGetter([] {
                return false;
            });
            object_->registerMethod("Activate")
                .onInterface(kItemInterface)
                .implementedAs([this](std::int32_t x, std::int32_t y) { run(actions_.activate, x, y); });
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
            object_.reset();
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
        if (bus_->ownerOf(kWatcherService)) registerWithWatcher();
        return true;
    }

    bool registered() const override { return registered_; }

private:
    void run(const std::function<void(int, int)>& action, std::int32_t x, std::int32_t y) {
        if (!action) return;
        std::weak_ptr<bool> alive = alive_;
        queue_->post([alive, &action, x, y] {
            if (alive.lock()) action(x, y);
        });
    }

    void registerWithWatcher() {
        std::weak_ptr<bool> alive = alive_;
        const std::uint64_t attempt = ++attempts_;
        try {
            // One proxy for the item's life: a call's answer may still be on its way from an earlier
            // watcher.
            if (!watcher_) watcher_ = sdbus::createProxy(*connection_, kWatcherService, kWatcherPath);
            // Answered on the bus's thread; told on the item's queue.
            watcher_->callMethodAsync("RegisterStatusNotifierItem")
                .onInterface(kWatcherService)
                .withTimeout(kRegisterTimeout)
                .withArguments(connection_->getUniqueName())
                .uponReplyInvoke([this, alive, attempt, queue = queue_](const sdbus::Error* error) {
                    queue->post([this, alive, attempt, taken = error == nullptr] {
                        if (alive.lock() && attempt == attempts_) setRegistered(taken);
                    });
                });
        } catch (const sdbus::Error&) {
            setRegistered(false);
        }
    }

    void setRegistered(bool registered) {
        if (std::exchange(registered_, registered) == registered) return;
        if (actions_.registeredChanged) actions_.registeredChanged(registered);
    }

    std::shared_ptr<MessageBus> bus_;
    std::shared_ptr<sdbus::IConnection> connection_;
    std::shared_ptr<DispatchQueue> queue_;
    StatusItemLook look_;
    StatusItemActions actions_;
    std::vector<Pixmap> pixmaps_;
    std::unique_ptr<sdbus::IObject> object_;
    std::unique_ptr<sdbus::IProxy> watcher_;
    MessageBus::ObserverId ownerObserver_ = 0;
    bool registered_ = false;     // the item's queue only
    std::uint64_t attempts_ = 0;  // the item's queue only: an answer to an earlier watcher is stale
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<StatusNotifierItem> openStatusNotifierItem(const std::shared_ptr<MessageBus>& bus,
                                                           std::shared_ptr<DispatchQueue> queue,
                                                           StatusItemLook look, StatusItemActions actions) {
    if (!bus || bus != sessionMessageBus() || !bus->connected()) return nullptr;
    auto connection = sessionBusConnection();
    if (!connection) return nullptr;
    auto item = std::make_unique<BusStatusNotifierItem>(
        bus, std::move(connection), queueOrMain(std::move(queue)), std::move(look), std::move(actions));
    if (!item->open()) return nullptr;
    return item;
}

}  // namespace lumora::platform
