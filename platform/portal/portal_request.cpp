/*
 * Makes portal calls whose result comes in two steps: the method returns a request path, and a
 * Response signal on that path later brings the outcome. request() subscribes, sends the call and
 * blocks its thread until the signal callback has filled a shared wait state or the time is up.
 * The signal has to be delivered by another thread, so request() must not be called from a signal
 * handler of the same connection. Properties are read with a plain Get, without that wait.
 */
#include "lumora/platform/portal/portal_request.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>

namespace lumora::platform {
namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// The raw message call takes microseconds: 2500 ms become 2500000. The timeout must not be
// negative, as the cast would turn it into a huge value.
std::uint64_t usecondsOf(std::chrono::milliseconds timeout) {
    return static_cast<std::uint64_t>(timeout.count()) * 1000U;
}

// What the Response signal hands over to the waiting caller.
struct ResponseWait {
    std::mutex mutex;
    std::condition_variable arrived;
    // Empty until a Response came; it is both the condition waited for and the mark that later
    // ones are ignored.
    std::optional<PortalResponse> response;
    PortalOptions results;
};

}  // namespace

// A missing key and a value of another type both give an empty string, so callers need to test
// only for that.
std::string portalText(const PortalOptions& results, const char* key) {
    const auto found = results.find(key);
    if (found == results.end() || !found->second.containsValueOfType<std::string>()) return {};
    return found->second.get<std::string>();
}

std::string portalErrorText(const sdbus::Error& error) {
    return error.getMessage().empty() ? error.getName() : error.getMessage();
}

// The proxy is made from the member, as the parameter has been moved from by then; connection_
// must therefore be initialised before portal_.
PortalRequests::PortalRequests(std::shared_ptr<sdbus::IConnection> connection)
    : connection_(std::move(connection)),
      portal_(sdbus::createProxy(*connection_, kPortalService, kPortalPath)) {}

// The token becomes the last element of an object path, so it may hold only letters, digits and
// underscores. Process 4711 with salt 305 first gets "lumora4711_305_1".
std::string PortalRequests::newToken() {
    static std::atomic<std::uint32_t> counter{0};
    // A random part too: two processes of ours on one connection name never share one, and a token of
    // an earlier process of the same unique name (never given again) cannot be met.
    static const std::uint32_t salt = std::random_device{}();
    return "lumora" + std::to_string(static_cast<unsigned long>(::getpid())) + "_" + std::to_string(salt) +
           "_" + std::to_string(++counter);
}

// Predicts the path the portal will use, so that request() can listen before it calls. It must
// match the portal's own spelling exactly, or the signal is missed.
std::string PortalRequests::handlePath(const std::string& kind, const std::string& token) const {
    // ":1.42" becomes "1_42", as the portals spell a sender in their paths.
    std::string sender = connection_->getUniqueName();
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/" + kind + "/" + sender + "/" + token;
}

// The caller's arguments are written first and the options last, with the handle token added. On a
// call error or a timeout the reply has no response and failure says why. The timeout counts for
// the call and for the wait separately, so the two together can take twice as long.
PortalReply PortalRequests::request(const std::string& interface, const std::string& method,
                                    const std::function<void(sdbus::MethodCall&)>& arguments,
                                    PortalOptions options, std::chrono::milliseconds timeout) {
    const std::string token = newToken();
    options["handle_token"] = sdbus::Variant(token);
    // Shared with the callbacks, so a signal that arrives while this function is leaving still
    // finds its state.
    auto wait = std::make_shared<ResponseWait>();
    const auto listen = [this, wait](const std::string& path) {
        // Only the portal's own Response: the bus passes on what the owner of its name sends, nobody else's.
        const std::string rule = std::string("type='signal',sender='") + kPortalService + "',path='" + path +
                                 "',interface='" + kPortalRequestInterface + "',member='Response'";
        return connection_->addMatch(rule, [wait](sdbus::Message& message) {
            std::uint32_t code = 0;
            PortalOptions results;
            try {
                message >> code >> results;
            } catch (const sdbus::Error&) {
                return;  // not the shape of a Response
            }
            std::lock_guard lock(wait->mutex);
            // Two matches may be listening; the first Response counts.
            if (wait->response) return;
            // Codes above 2 are folded into 2, so a 7 is handled like any other ending.
            wait->response = static_cast<PortalResponse>(code > 2 ? 2 : code);
            wait->results = std::move(results);
            wait->arrived.notify_all();
        });
    };
    const std::string expected = handlePath("request", token);
    PortalReply reply;
    // Declared outside the try block, so the matches stay in place during the wait and end with
    // the function.
    sdbus::Slot expectedSlot;
    sdbus::Slot returnedSlot;
    std::string handle;
    try {
        // Listening starts before the call, since the Response may be sent before the caller has
        // read the returned path.
        expectedSlot = listen(expected);
        auto call = portal_->createMethodCall(interface, method);
        if (arguments) arguments(call);
        call << options;
        auto answer = portal_->callMethod(call, usecondsOf(timeout));
        sdbus::ObjectPath returned;
        answer >> returned;
        handle = returned;
        // A portal older than the handle_token rule answers with a path of its own.
        if (handle != expected) returnedSlot = listen(handle);
    } catch (const sdbus::Error& error) {
        reply.failure = portalErrorText(error);
        return reply;
    }
    std::unique_lock lock(wait->mutex);
    // The predicate also covers a Response that came before the wait began, and spurious wake-ups.
    if (!wait->arrived.wait_for(lock, timeout, [&wait] { return wait->response.has_value(); })) {
        // Released before the blocking Close, so a late signal's callback is not held up by it.
        lock.unlock();
        try {
            auto request = sdbus::createProxy(*connection_, kPortalService, handle);
            request->callMethod("Close").onInterface(kPortalRequestInterface).withTimeout(timeout);
        } catch (const sdbus::Error&) {
            // gone already
        }
        // Whole seconds, rounded down: 2500 ms read as "2 s".
        reply.failure = "the desktop gave no answer within " + std::to_string(timeout.count() / 1000) + " s";
        return reply;
    }
    reply.response = wait->response;
    reply.results = std::move(wait->results);
    return reply;
}

std::optional<std::uint32_t> PortalRequests::interfaceVersion(const std::string& interface, std::string* why,
                                                               std::chrono::milliseconds timeout) {
    return numberProperty(interface, "version", why, timeout);
}

// Gives nothing both when the call fails and when the value is not an unsigned 32-bit number; why
// may be null and is written only in those cases.
std::optional<std::uint32_t> PortalRequests::numberProperty(const std::string& interface,
                                                            const std::string& name, std::string* why,
                                                            std::chrono::milliseconds timeout) {
    try {
        sdbus::Variant value;
        portal_->callMethod("Get")
            .onInterface(kPropertiesInterface)
            .withTimeout(timeout)
            .withArguments(interface, name)
            .storeResultsTo(value);
        if (!value.containsValueOfType<std::uint32_t>()) {
            if (why) *why = "the desktop's portal gives no " + name + " of " + interface;
            return std::nullopt;
        }
        return value.get<std::uint32_t>();
    } catch (const sdbus::Error& error) {
        if (why) *why = portalErrorText(error);
        return std::nullopt;
    }
}

}  // namespace lumora::platform
