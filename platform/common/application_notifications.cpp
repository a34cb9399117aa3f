/*
 * Gives the whole process one in-process notification center, built on first use.
 */
#include "lumora/platform/application_notifications.h"

namespace lumora::platform {

NotificationCenter& applicationNotificationCenter() {
    static InProcessNotificationCenter center;
    return center;
}

}  // namespace lumora::platform
