#pragma once

#include "lumora/platform/notification_center.h"

namespace lumora::platform {

// Posted when the set of screens or their geometry changed (a monitor plugged in or out, moved,
// rotated). The application posts it; observers run on the main queue.
inline constexpr const char* kDidChangeScreenParametersNotification = "DidChangeScreenParameters";

// Posted when the user asked from outside the window that the monitor's KVM source be switched
// ("lumora-center --kvm-switch", bound to a desktop shortcut where no global hotkey can be had). Its
// user information names the asker under kKVMSwitchRequesterKey. The application posts it on the main
// queue.
inline constexpr const char* kKVMSwitchRequestNotification = "KVMSwitchRequest";
inline constexpr const char* kKVMSwitchRequesterKey = "requester";
// The answer to a KVM switch request, once the monitor was switched or could not be: the asker as the
// request named it, the outcome in words under kKVMSwitchOutcomeKey and "1" under kKVMSwitchedKey
// only when a monitor was switched. Posted on the main queue.
inline constexpr const char* kKVMSwitchOutcomeNotification = "KVMSwitchOutcome";
inline constexpr const char* kKVMSwitchOutcomeKey = "outcome";
inline constexpr const char* kKVMSwitchedKey = "switched";

// What became of a display rotation asked of the host, once the desktop answered: the display number
// under kDisplayIdKey, the degrees under kDegreesKey, under kRotationOutcomeKey "applied", "refused" or
// "reverted" (the desktop put it back), the desktop's reason under kRotationReasonKey and, where the
// desktop could be read as it answered, the degrees the display shows then under kRotationInForceKey.
// Posted on the main queue.
inline constexpr const char* kDisplayRotationOutcomeNotification = "DisplayRotationOutcome";
inline constexpr const char* kDisplayIdKey = "displayId";
inline constexpr const char* kDegreesKey = "degrees";
inline constexpr const char* kRotationOutcomeKey = "outcome";
inline constexpr const char* kRotationReasonKey = "reason";
inline constexpr const char* kRotationInForceKey = "inForce";

// The application object's own notifications, within this process only. Created on first use; the
// SDK and every plug-in share the one instance.
NotificationCenter& applicationNotificationCenter();

}  // namespace lumora::platform
