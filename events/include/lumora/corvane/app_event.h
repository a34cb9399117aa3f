#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumora/corvane/corvane_export.h"
#include "lumora/corvane/date_context.h"
#include "lumora/corvane/event_vocabulary.h"

namespace lumora::platform {
class HttpClient;
class SerialQueue;
class SystemLog;
}  // namespace lumora::platform

namespace lumora::corvane {

// Where events go: the address of the HTTPS web function (scheme and host) and its function key.
struct EventEndpoint {
    std::string address;
    std::string key;  // a secret: never logged, printed or put into an error text
};

// The application's version keys as the main bundle gives them; a missing key takes its fallback
// ("1.0.0" and "0").
struct AppVersionKeys {
    std::optional<std::string> shortVersion;
    std::optional<std::string> build;
};

// What a sender is built from. Every member has a default for the application; tests replace them.
struct AppEventOptions {
    // Empty: the libcurl client, HTTPS only, certificates verified against `caFile` (empty: the
    // system's), 60 seconds for the whole request.
    std::shared_ptr<platform::HttpClient> http;
    std::string caFile;
    // None: the address of the product settings and the key from LUMORA_EVENT_KEY or from the key
    // file under the configuration folder (mode 0600 only).
    std::optional<EventEndpoint> endpoint;
    // None: the version and build number this library was built with.
    std::optional<AppVersionKeys> version;
    DateContext dates;
    // Empty: the system log.
    std::shared_ptr<platform::SystemLog> log;
};

// Counts usage events at a web endpoint. Sends of one sender run one after another on its own worker
// thread, each from its own arguments, over one kept connection; out of events the thread sleeps until
// the next is posted. The destructor does not wait for the endpoint: it cancels the send under way and drops
// those still queued (their completions learn false), with one log line, and joins the thread.
class CORVANE_EXPORT AppEvent {
public:
    using Completion = std::function<void(bool sent)>;

    AppEvent();
    explicit AppEvent(AppEventOptions options);
    ~AppEvent();
    AppEvent(const AppEvent&) = delete;
    AppEvent& operator=(const AppEvent&) = delete;

    // Returns at once; the record is posted on the worker. `completion` (optional, called on the
    // worker) learns whether the endpoint accepted it. Without an endpoint or key nothing is sent and
    // the result is false.
    void sendCountEvent(DateType dateType, std::string type, std::string name, std::string label1,
                        std::string label2, std::string label3, Completion completion = {});

    bool isSendEventEnable() const { return true; }
    const std::string& appName() const { return appName_; }
    // "<version>.<build>", fixed at the first send; empty before it.
    std::string appVersion() const;

private:
    struct Event;
    void send(Event event, const Completion& completion);
    bool upload(std::string json);

    AppEventOptions options_;
    std::string appName_ = "LumoraCenterMacOS";
    mutable std::mutex mutex_;
    std::string appVersion_;
    std::atomic<bool> closing_{false};
    std::atomic<int> dropped_{0};
    // The request of the last endpoint that formed an address, used by the worker alone: the same
    // endpoint gives the same address and headers, so a send changes only its body.
    std::optional<EventEndpoint> urlEndpoint_;
    struct Request;
    std::unique_ptr<Request> request_;
    // Last: the worker stops before the members it uses go.
    std::unique_ptr<platform::SerialQueue> worker_;
};

}  // namespace lumora::corvane
