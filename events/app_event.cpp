/*
 * Posts count events to a server one at a time, in the background. sendCountEvent only queues the
 * event; on the sender's thread send adds the version and date and encodes it, and upload posts it
 * and turns the outcome into the bool given to the completion. The request and its cached URL are
 * reused without a lock, since just that thread touches them after construction; mutex_ guards the
 * version text, which callers may read. Closing cancels the transfer under way and counts the
 * unsent events. A failed event is not retried.
 */
#include "lumora/corvane/app_event.h"

#include "app_info.h"
#include "corvane_build_info.h"
#include "date_bucket.h"
#include "event_endpoint.h"
#include "lumora/platform/http_client.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/system_log.h"

namespace lumora::corvane {

namespace {

constexpr std::chrono::seconds kRequestTimeout{60};

std::string versionText(const AppVersionKeys& keys) {
    return keys.shortVersion.value_or("1.0.0") + "." + keys.build.value_or("0");
}

const char* errorName(platform::HttpErrorKind kind) {
    switch (kind) {
        case platform::HttpErrorKind::invalidUrl:
            return "invalid address";
        case platform::HttpErrorKind::unsupportedScheme:
            return "unsupported scheme";
        case platform::HttpErrorKind::cannotResolveHost:
            return "cannot resolve host";
        case platform::HttpErrorKind::cannotConnect:
            return "cannot connect";
        case platform::HttpErrorKind::timedOut:
            return "timed out";
        case platform::HttpErrorKind::certificateRejected:
            return "certificate rejected";
        case platform::HttpErrorKind::cancelled:
            return "cancelled";
        case platform::HttpErrorKind::tooLarge:
            return "answer too large";
        case platform::HttpErrorKind::fileError:
            return "file error";
        // Shares the last return with any value outside the list. With no default label, a
        // compiler can point out a kind added later.
        case platform::HttpErrorKind::transport:
            break;
    }
    return "transfer failed";
}

}  // namespace

struct AppEvent::Request {
    platform::HttpRequest http;
    platform::TransferControl control;  // the cancel check of a closing sender
};

struct AppEvent::Event {
    DateType dateType;
    std::string type;
    std::string name;
    std::string label1;
    std::string label2;
    std::string label3;
};

AppEvent::AppEvent() : AppEvent(AppEventOptions{}) {}

AppEvent::AppEvent(AppEventOptions options)
    : options_(std::move(options)), request_(std::make_unique<Request>()) {
    if (!options_.log) {
        options_.log = std::make_shared<platform::Syslog>("com.kavo.LumoraCenter");
    }
    // These settings apply to the default client alone; a client passed in keeps its own, HTTPS
    // rule and timeout included.
    if (!options_.http) {
        platform::HttpSettings settings;
        settings.httpsOnly = true;
        settings.caFile = options_.caFile;
        settings.totalTimeout = kRequestTimeout;
        options_.http = std::make_shared<platform::CurlHttpClient>(settings);
    }
    // Filled here so that send can dereference it without a test.
    if (!options_.version) {
        options_.version = AppVersionKeys{kCorvaneVersion, kCorvaneBuildNumber};
    }
    request_->control.isCancelled = [this] { return closing_.load(); };
    // Out of events, the sender's thread sleeps until the next is posted: looking for it meanwhile
    // cost a core on a busy machine and more than the wake-up it saved.
    worker_ = std::make_unique<platform::SerialQueue>("Corvane.sender");
}

AppEvent::~AppEvent() {
    // Set before the queue goes: the running transfer then sees its cancel check turn true, and
    // events still queued take the early exit in send. The count is read only after the queue is
    // gone.
    closing_ = true;
    worker_.reset();
    if (const int dropped = dropped_.load(); dropped > 0) {
        options_.log->write(platform::SystemLogType::Info, kLogCategory,
                            "[Corvane] " + std::to_string(dropped) + (dropped == 1 ? " event" : " events") +
                                " dropped: the sender was closed before they were sent");
    }
}

// Empty until send has handled a first event that was not dropped; the text is built once and then
// kept.
std::string AppEvent::appVersion() const {
    std::lock_guard lock(mutex_);
    return appVersion_;
}

void AppEvent::sendCountEvent(DateType dateType, std::string type, std::string name, std::string label1,
                              std::string label2, std::string label3, Completion completion) {
    Event event{dateType,          std::move(type),   std::move(name),
                std::move(label1), std::move(label2), std::move(label3)};
    // The caller does not wait for the transfer; the completion runs later, on the sender's
    // thread.
    worker_->post([this, event = std::move(event), completion = std::move(completion)]() mutable {
        send(std::move(event), completion);
    });
}

void AppEvent::send(Event event, const Completion& completion) {
    if (closing_) {
        ++dropped_;
        // A dropped event still gets its completion, so a caller waiting for the answer is not
        // left hanging.
        if (completion) {
            completion(false);
        }
        return;
    }
    std::string version;
    {
        std::lock_guard lock(mutex_);
        if (appVersion_.empty()) {
            appVersion_ = versionText(*options_.version);
        }
        version = appVersion_;
    }
    // The date is made now, on the sender's thread, not when the event was queued.
    AppInfo info{appName_,
                 std::move(version),
                 std::move(event.type),
                 std::move(event.name),
                 std::move(event.label1),
                 std::move(event.label2),
                 std::move(event.label3),
                 makeDateTime(event.dateType, options_.dates)};
    bool sent = false;
    // A body that cannot be encoded, or sending switched off, ends in false without a request and
    // without adding to dropped_.
    if (auto body = encodeEventBody(info); body && isSendEventEnable()) {
        sent = upload(std::move(*body));
    }
    if (completion) {
        completion(sent);
    }
}

bool AppEvent::upload(std::string json) {
    // Asked for again with each event unless the options fix one. The comparison below rebuilds
    // the URL and headers only when the address or key differs from those last used.
    auto endpoint = options_.endpoint ? options_.endpoint : configuredEndpoint(*options_.log);
    if (!endpoint) {
        return false;
    }
    if (!urlEndpoint_ || urlEndpoint_->address != endpoint->address || urlEndpoint_->key != endpoint->key) {
        auto url = eventRequestUrl(*endpoint, *options_.log);
        if (!url) {
            return false;  // not kept: each send that meets it logs it
        }
        urlEndpoint_ = endpoint;
        request_->http.method = "POST";
        request_->http.url = std::move(*url);
        request_->http.headers = {{"Content-Type", "application/json; charset=UTF-8"},
                                  {"Accept", "application/json"}};
    }
    request_->http.body = std::move(json);
    const auto result = options_.http->send(request_->http, request_->control);
    if (result.ok()) {
        return true;
    }
    // A cancel while the sender is not closing goes on to the log like other failures.
    if (result.error && result.error->kind == platform::HttpErrorKind::cancelled && closing_) {
        ++dropped_;  // counted in the destructor's one line
        return false;
    }
    // The key stays out of the log: the address is written redacted, and so is any text of the client.
    std::string reason = result.error ? std::string(errorName(result.error->kind)) + ": " +
                                            redactKey(result.error->message, endpoint->key)
                                      : "status " + std::to_string(result.status);
    options_.log->write(platform::SystemLogType::Error, kLogCategory,
                        "[Corvane] POST " + redactedEventUrl(*endpoint) + " failed: " + reason);
    return false;
}

}  // namespace lumora::corvane
