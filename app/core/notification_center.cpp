/*
 * Delivers named notifications through a single signal: a post emits to the wrappers that
 * observe() connected, and each wrapper passes on only notifications whose name equals its own.
 */
#include "lumora/app/notification_center.h"

namespace lumora::app {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const std::string& name, UserInfo userInfo) {
    posted_.emit(Notification{name, std::move(userInfo)});
}

sdk::Connection NotificationCenter::observe(const std::string& name, Handler handler) {
    return posted_.connect([name, handler = std::move(handler)](const Notification& notification) {
        if (notification.name == name) {
            handler(notification);
        }
    });
}

}  // namespace lumora::app
