#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>

#include "lumora/contract/observable.h"

namespace lumora::app {

// A notification's user information: values keep their own type (an enumeration stays one).
using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    UserInfo userInfo;
};

// The process's own notification centre, for messages between the host and its window. post()
// calls the observers of that name synchronously on the posting thread, in the order they were
// added. Thread-safe.
class LocalNotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // The process's centre, created on first use.
    static LocalNotificationCenter& defaultCenter();

    void post(const std::string& name, UserInfo userInfo = {});
    // Observes one name until the connection ends.
    [[nodiscard]] sdk::Connection observe(const std::string& name, Handler handler);

private:
    sdk::Signal<Notification> posted_;
};

// A user-information value of the given type, or nothing when it is missing or of another type.
template <typename T>
const T* userInfoValue(const UserInfo& userInfo, const std::string& key) {
    const auto found = userInfo.find(key);
    return found == userInfo.end() ? nullptr : std::any_cast<T>(&found->second);
}

}  // namespace lumora::app
