#pragma once

#include <optional>
#include <string_view>

namespace lumora::app {

// The host's requests to the main window, posted on LocalNotificationCenter::defaultCenter().
inline constexpr const char* kMainAppViewNotification = "MainAppViewNotification";
inline constexpr const char* kMainAppViewNotificationTypeKey = "MainAppViewNotificationType";
inline constexpr const char* kVisibleKey = "visible";    // bool, with busyView
inline constexpr const char* kPageNameKey = "pageName";  // std::string, with jumpPageTo

// Stored in the user information as the enumeration value itself.
enum class MainAppViewNotificationType { busyView, jumpPageTo };

constexpr std::string_view rawValue(MainAppViewNotificationType type) {
    return type == MainAppViewNotificationType::busyView ? "busyView" : "jumpPageTo";
}

constexpr std::optional<MainAppViewNotificationType> mainAppViewNotificationTypeFromRaw(
    std::string_view raw) {
    if (raw == "busyView") return MainAppViewNotificationType::busyView;
    if (raw == "jumpPageTo") return MainAppViewNotificationType::jumpPageTo;
    return std::nullopt;
}

}  // namespace lumora::app
