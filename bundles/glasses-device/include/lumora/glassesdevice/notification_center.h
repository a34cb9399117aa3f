#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::glassesdevice {

// The bundle's in-process notifications (the names are the texts).
namespace notifications {
inline constexpr std::string_view HIDDeviceConnected = "HIDDeviceConnected";
inline constexpr std::string_view HIDDeviceDisconnected = "HIDDeviceDisconnected";
inline constexpr std::string_view HIDDeviceDataReceived = "HIDDeviceDataReceived";
inline constexpr std::string_view IMUDataNotification = "IMUDataNotification";
inline constexpr std::string_view TouchBarNotification = "TouchBarNotification";
inline constexpr std::string_view BrightnessChangedNotification = "BrightnessChangedNotification";
inline constexpr std::string_view VolumeChangedNotification = "VolumeChangedNotification";
inline constexpr std::string_view MagnetometerDataNotification = "MagnetometerDataNotification";
inline constexpr std::string_view PSensorNotification = "PSensorNotification";
}  // namespace notifications

using UserInfo = std::map<std::string, std::any, std::less<>>;

struct Notification {
    std::string name;
    std::any object;  // the connection notifications carry their dictionary here
    UserInfo userInfo;
};

// Synchronous publish and subscribe by name: post() calls every observer of the name on the posting
// thread before it returns. Thread-safe; observers run outside the lock, so they may post or
// (un)subscribe themselves.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    Token addObserver(std::string_view name, Observer observer);
    void removeObserver(Token token);
    void post(std::string_view name, std::any object = {}, UserInfo userInfo = {});

private:
    struct Entry {
        Token token;
        std::string name;
        std::shared_ptr<Observer> observer;
    };
    std::mutex mutex_;
    Token next_ = 1;
    std::vector<Entry> entries_;
};

// Removes its observer when it goes.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(NotificationCenter& center, NotificationCenter::Token token)
        : center_(&center), token_(token) {}
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    void reset();

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

}  // namespace lumora::glassesdevice
