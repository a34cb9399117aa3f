#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

class MessageBus;

// One picture of the item's icon: ARGB32 pixels, each in network byte order, as the protocol carries them.
struct StatusIconPixmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> argb;
};

struct StatusItemLook {
    std::string id;     // the program's id
    std::string title;  // the name a person reads in the desktop's list of items
    std::string toolTip;
    std::vector<StatusIconPixmap> icons;
};

// One entry of the item's menu: its label, and what choosing it does, run on the item's queue.
struct StatusMenuEntry {
    std::string label;
    std::function<void()> choose;
};

// What a click on the item asks, run on the queue the item was opened with; x and y are the place on the
// screen the desktop gives (0 where it gives none).
struct StatusItemActions {
    std::function<void(int x, int y)> activate;     // the first button
    std::function<void(int x, int y)> contextMenu;  // the other button: the item's menu
    // The desktop's status-notifier watcher took the item (true), or it has gone with the item (false).
    std::function<void(bool registered)> registeredChanged;
    // The item's menu, also offered over the bus (com.canonical.dbusmenu) to a host that shows it itself;
    // without entries a host asks for the menu with ContextMenu.
    std::vector<StatusMenuEntry> menu;
};

// A status-notifier item of ours ("org.kde.StatusNotifierItem" at /StatusNotifierItem) on the process's
// one session-bus connection, handed to the desktop's watcher ("org.kde.StatusNotifierWatcher") whenever
// one is on the bus: at once, and again each time a watcher comes, so that a panel started after the
// program still gets the item. Made and destroyed on one thread; the actions run on the given queue.
class StatusNotifierItem {
public:
    virtual ~StatusNotifierItem() = default;
    // The watcher has taken the item and is still on the bus.
    virtual bool registered() const = 0;
};

// The item on `bus` when it is the process's session bus; null on any other bus (a simulated one), or
// when the bus refuses the object.
std::unique_ptr<StatusNotifierItem> openStatusNotifierItem(const std::shared_ptr<MessageBus>& bus,
                                                           std::shared_ptr<DispatchQueue> queue,
                                                           StatusItemLook look, StatusItemActions actions);

}  // namespace lumora::platform
