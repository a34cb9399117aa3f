/*
 * Sends every posted notification, whatever its name, through one signal; the wrapper made for
 * each observer compares names and calls the handler only on an exact match, so a post costs one
 * comparison per observer.
 */
#include "lumora/app/local_notification_center.h"

namespace lumora::app {

LocalNotificationCenter& LocalNotificationCenter::defaultCenter() {
    static LocalNotificationCenter center;
    return center;
}

void LocalNotificationCenter::post(const std::string& name, UserInfo userInfo) {
    posted_.emit(Notification{name, std::move(userInfo)});
}

sdk::Connection LocalNotificationCenter::observe(const std::string& name, Handler handler) {
    return posted_.connect([name, handler = std::move(handler)](const Notification& notification) {
        if (notification.name == name) {
            handler(notification);
        }
    });
}

}  // namespace lumora::app
