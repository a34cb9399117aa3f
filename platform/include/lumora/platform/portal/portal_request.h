#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumora::platform {

// The desktop's portals (xdg-desktop-portal) on the session bus.
inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalRequestInterface = "org.freedesktop.portal.Request";
inline constexpr const char* kPortalSessionInterface = "org.freedesktop.portal.Session";

using PortalOptions = std::map<std::string, sdbus::Variant>;

// How a portal's request ended, with the portal's raw values.
enum class PortalResponse : std::uint32_t {
    success = 0,
    cancelled = 1,  // the user dismissed the desktop's dialog
    ended = 2,      // the desktop ended it otherwise (refused, failed)
};

// What a request came to: the Response and its results, or why none came.
struct PortalReply {
    std::optional<PortalResponse> response;  // none: the call failed or timed out
    PortalOptions results;
    std::string failure;  // the bus's error or the timeout, when there is no response

    bool succeeded() const { return response == PortalResponse::success; }
};

// One Request/Response exchange of the portals, shared by every portal interface: the handle's path is
// known before the call (the sender's name and our token), so its Response is listened for before the
// call is sent and cannot be missed; only the portal's own Response on that path is taken. Blocks its
// caller until the Response or the timeout; a timed-out request is closed. Any thread but the bus's
// own reader; thread-safe.
class PortalRequests {
public:
    explicit PortalRequests(std::shared_ptr<sdbus::IConnection> connection);

    sdbus::IConnection& connection() const { return *connection_; }

    // Calls `method` of the portal's `interface` with the arguments `arguments` writes, then `options`
    // with a handle_token of ours, and waits for the request's Response.
    PortalReply request(const std::string& interface, const std::string& method,
                        const std::function<void(sdbus::MethodCall&)>& arguments, PortalOptions options,
                        std::chrono::milliseconds timeout);

    // The portal interface's version; nothing (and why in `why`) when the portal does not offer it.
    std::optional<std::uint32_t> interfaceVersion(const std::string& interface, std::string* why,
                                                  std::chrono::milliseconds timeout);
    // A number the portal interface gives as its property `name`; nothing (and why) otherwise.
    std::optional<std::uint32_t> numberProperty(const std::string& interface, const std::string& name,
                                                std::string* why, std::chrono::milliseconds timeout);

    // A token for handle_token and session_handle_token: unique in this process, a valid path element.
    std::string newToken();
    // The object path the portal gives a handle or session made with `token` for this connection.
    std::string handlePath(const std::string& kind, const std::string& token) const;

private:
    std::shared_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> portal_;
};

// The text under `key` of a portal's results; empty when it holds none.
std::string portalText(const PortalOptions& results, const char* key);

// The bus's error in words: its message, else its name.
std::string portalErrorText(const sdbus::Error& error);

}  // namespace lumora::platform
