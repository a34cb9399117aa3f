#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "curl_http_module.h"
#include "lumora/platform/http_client.h"
#include "openssl_at_exit.h"

namespace lumora::platform {
namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        keepOpenSslUntilTheProcessEnds();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

std::string urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string text(value);
    curl_free(value);
    return text;
}

struct Sink {
    CURL* handle = nullptr;
    const TransferControl* control = nullptr;
    std::string* body = nullptr;
    int fd = -1;
    std::size_t maxBodyBytes = 0;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool cancelled = false;
    int fileErrno = 0;
};

bool writeAllToSink(Sink& sink, const char* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(sink.fd, data + done, length - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            sink.fileErrno = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Called for every chunk that arrives; returning less than the chunk fails the transfer.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& sink = *static_cast<Sink*>(context);
    const std::size_t length = size * count;
    if (sink.control->isCancelled && sink.control->isCancelled()) {
        sink.cancelled = true;
        return 0;
    }
    if (sink.fd >= 0) {
        if (!writeAllToSink(sink, data, length)) {
            return 0;
        }
    } else {
        if (sink.body->size() + length > sink.maxBodyBytes) {
            sink.tooLarge = true;
            return 0;
        }
        sink.body->append(data, length);
    }
    sink.received += static_cast<std::int64_t>(length);
    if (sink.control->progress && length > 0) {
        curl_off_t expected = -1;
        curl_easy_getinfo(sink.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        sink.control->progress(sink.received, expected > 0 ? expected : -1);
    }
    return length;
}

// Called now and then, also while nothing arrives, so that a cancel is seen on a stalled transfer.
int transferInfo(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& sink = *static_cast<Sink*>(context);
    if (sink.control->isCancelled && sink.control->isCancelled()) {
        sink.cancelled = true;
        return 1;
    }
    return 0;
}

// What a failed transfer's code says happened. `status` is the last response's: a scheme refused after
// a response can only be a redirect's (the address's own scheme was checked before), any other
// "unsupported protocol" is an answer that was no HTTP at all (HTTP/0.9, bytes of an earlier answer).
HttpErrorKind errorKind(CURLcode code, long status) {
    if (code == CURLE_UNSUPPORTED_PROTOCOL && !(status >= 300 && status <= 399)) {
        return HttpErrorKind::transport;
    }
    switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpErrorKind::cancelled;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorKind::timedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpErrorKind::cannotResolveHost;
        case CURLE_COULDNT_CONNECT:
            return HttpErrorKind::cannotConnect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return HttpErrorKind::certificateRejected;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpErrorKind::unsupportedScheme;
        case CURLE_URL_MALFORMAT:
            return HttpErrorKind::invalidUrl;
        default:
            return HttpErrorKind::transport;
    }
}

long milliseconds(std::chrono::milliseconds value) { return static_cast<long>(value.count()); }

std::optional<UrlParts> parseUrlWithCurl(const std::string& text) {
    initialiseCurlOnce();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = urlPart(url.get(), CURLUPART_SCHEME);
    parts.host = urlPart(url.get(), CURLUPART_HOST);
    if (const auto port = urlPart(url.get(), CURLUPART_PORT); !port.empty()) {
        parts.port = std::stoi(port);
    }
    parts.path = urlPart(url.get(), CURLUPART_PATH);
    if (parts.path.empty()) {
        parts.path.push_back('/');  // not `= "/"`: GCC 12 at -O3 reports a false -Wrestrict for that
    }
    parts.query = urlPart(url.get(), CURLUPART_QUERY);
    if (parts.scheme.empty()) {
        return std::nullopt;
    }
    return parts;
}

}  // namespace

// The libcurl client. Transfers that follow one another reuse their connection (and TLS session) to
// the same server: each transfer takes an idle libcurl handle, which keeps its connections.
class CurlTransferClient final : public HttpClient {
public:
    explicit CurlTransferClient(HttpSettings settings);
    ~CurlTransferClient() override;
    CurlTransferClient(const CurlTransferClient&) = delete;
    CurlTransferClient& operator=(const CurlTransferClient&) = delete;

    HttpResult send(const HttpRequest& request, const TransferControl& control = {}) override;
    HttpResult download(const HttpRequest& request, const std::filesystem::path& destination,
                        const TransferControl& control = {}) override;

private:
    HttpResult perform(const HttpRequest& request, int fileDescriptor, const TransferControl& control);
    // One attempt on a pooled pair, or on a new one when `fresh`. Sets `retry` when the attempt failed
    // on a reused connection before any of the answer arrived, so a new connection may be tried.
    HttpResult attempt(const HttpRequest& request, int fileDescriptor, const TransferControl& control,
                       bool fresh, bool& retry);

    // The scheme of an absolute address; nothing for any other text. The last address's is kept: a
    // client posts to one address again and again, and parsing it cost as much as the rest of a
    // request beside its transfer.
    std::optional<std::string> schemeOf(const std::string& url);

    HttpSettings settings_;
    struct HandlePool;
    std::unique_ptr<HandlePool> handles_;
    std::mutex schemeMutex_;
    std::string schemeUrl_;
    std::optional<std::string> scheme_;
};

// One transfer's libcurl handles. The multi handle owns the connection cache, so a pair kept for the
// next transfer keeps its connections (and TLS sessions) open.
struct CurlTransferHandles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
};

// Idle handle pairs. A pair serves one transfer at a time, so connections are never shared between
// threads; concurrent transfers each take a pair of their own.
struct CurlTransferClient::HandlePool {
    static constexpr std::size_t kMaxIdle = 4;

    std::mutex mutex;
    std::vector<CurlTransferHandles> idle;

    static void release(CurlTransferHandles handles) {
        if (handles.multi) {
            curl_multi_cleanup(handles.multi);
        }
        if (handles.easy) {
            curl_easy_cleanup(handles.easy);
        }
    }
    ~HandlePool() {
        for (const auto& handles : idle) {
            release(handles);
        }
    }
    // Both handles, or none (null `easy`) when libcurl cannot make them.
    CurlTransferHandles take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                const auto handles = idle.back();
                idle.pop_back();
                return handles;
            }
        }
        return fresh();
    }
    // A new pair whose multi handle holds no connection yet.
    static CurlTransferHandles fresh() {
        CurlTransferHandles handles{curl_easy_init(), curl_multi_init()};
        if (!handles.easy || !handles.multi) {
            release(handles);
            return {};
        }
        return handles;
    }
    void give(CurlTransferHandles handles) {
        // Options go back to their defaults, so no pointer into the finished transfer stays behind;
        // the open connections stay with the multi handle.
        curl_easy_reset(handles.easy);
        {
            std::lock_guard lock(mutex);
            if (idle.size() < kMaxIdle) {
                idle.push_back(handles);
                return;
            }
        }
        release(handles);
    }
};

namespace {

// Runs the transfer, looking at the cancel flag every 50 ms also while nothing arrives (libcurl's own
// progress calls can be a second apart when a peer is silent).
CURLcode runTransfer(const CurlTransferHandles& handles, Sink& sink) {
    constexpr int kCancelPollMs = 50;
    if (curl_multi_add_handle(handles.multi, handles.easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(handles.multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            code = CURLE_GOT_NOTHING;
            while (CURLMsg* message = curl_multi_info_read(handles.multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handles.easy) {
                    code = message->data.result;
                }
            }
            break;
        }
        if (sink.control->isCancelled && sink.control->isCancelled()) {
            sink.cancelled = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // A poll that fails returns at once; going round again would spin until the time-out.
        if (curl_multi_poll(handles.multi, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(handles.multi, handles.easy);
    return code;
}

}  // namespace

CurlTransferClient::CurlTransferClient(HttpSettings settings)
    : settings_(std::move(settings)), handles_(std::make_unique<HandlePool>()) {
    initialiseCurlOnce();
}

CurlTransferClient::~CurlTransferClient() = default;

HttpResult CurlTransferClient::send(const HttpRequest& request, const TransferControl& control) {
    return perform(request, -1, control);
}

HttpResult CurlTransferClient::download(const HttpRequest& request, const std::filesystem::path& destination,
                                        const TransferControl& control) {
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        HttpResult result;
        result.error = HttpError{HttpErrorKind::fileError, std::strerror(errno), errno};
        return result;
    }
    HttpResult result = perform(request, fd, control);
    if (::close(fd) != 0 && !result.error) {
        result.error = HttpError{HttpErrorKind::fileError, std::strerror(errno), errno};
    }
    return result;
}

HttpResult CurlTransferClient::perform(const HttpRequest& request, int fileDescriptor,
                                       const TransferControl& control) {
    bool retry = false;
    HttpResult result = attempt(request, fileDescriptor, control, false, retry);
    if (retry) {
        result = attempt(request, fileDescriptor, control, true, retry);
    }
    return result;
}

namespace {

// Whether a failure on a reused connection means the connection, not the server's answer to this
// request: the connection was closed meanwhile, or it still held bytes past an earlier answer, which
// were read as this one's (a server that sent more than the length it announced).
bool failedOnTheConnection(CURLcode code, long status) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return status == 0;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<std::string> CurlTransferClient::schemeOf(const std::string& url) {
    std::lock_guard lock(schemeMutex_);
    if (url != schemeUrl_ || schemeUrl_.empty()) {
        const auto parts = parseUrlWithCurl(url);
        scheme_ = parts ? std::optional(parts->scheme) : std::nullopt;
        schemeUrl_ = url;
    }
    return scheme_;
}

HttpResult CurlTransferClient::attempt(const HttpRequest& request, int fileDescriptor,
                                       const TransferControl& control, bool fresh, bool& retry) {
    retry = false;
    HttpResult result;
    const auto scheme = schemeOf(request.url);
    if (!scheme) {
        result.error = HttpError{HttpErrorKind::invalidUrl, "not an absolute address: " + request.url};
        return result;
    }
    if (*scheme != "https" && !(*scheme == "http" && !settings_.httpsOnly)) {
        result.error = HttpError{HttpErrorKind::unsupportedScheme, "refused scheme \"" + *scheme + "\""};
        return result;
    }

    const CurlTransferHandles transfer = fresh ? HandlePool::fresh() : handles_->take();
    // A pair whose transfer failed is not kept: its connection may be in any state, and a later
    // transfer would read whatever it still holds.
    bool reusable = true;
    auto giveBack = [this, &transfer, &reusable](CURL*) {
        if (reusable) {
            handles_->give(transfer);
        } else {
            HandlePool::release(transfer);
        }
    };
    std::unique_ptr<CURL, decltype(giveBack)> curl(transfer.easy, giveBack);
    if (!curl) {
        result.error = HttpError{HttpErrorKind::transport, "cannot create a transfer"};
        return result;
    }
    CURL* handle = curl.get();
    const char* protocols = settings_.httpsOnly ? "https" : "http,https";
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings_.caFile.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(settings_.connectTimeout));
    if (settings_.totalTimeout.count() > 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(settings_.totalTimeout));
    }
    if (settings_.stallTimeout.count() > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>((settings_.stallTimeout.count() + 999) / 1000)));
    }
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

    if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else if (request.method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        }
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    }
    if (headers) {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    }

    Sink sink;
    sink.handle = handle;
    sink.control = &control;
    sink.body = &result.body;
    sink.fd = fileDescriptor;
    sink.maxBodyBytes = settings_.maxBodyBytes;
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, transferInfo);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &sink);

    const CURLcode code = runTransfer(transfer, sink);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.bytesReceived = sink.received;
    if (code != CURLE_OK) {
        reusable = false;
        long newConnections = 0;
        curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &newConnections);
        // Only a request that may be repeated, and only when nothing of its answer was taken.
        retry = !fresh && newConnections == 0 && sink.received == 0 && !sink.cancelled &&
                (request.method == "GET" || request.method == "HEAD") &&
                failedOnTheConnection(code, result.status);
        HttpErrorKind kind = errorKind(code, result.status);
        std::string message = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        if (sink.cancelled) {
            kind = HttpErrorKind::cancelled;
            message = "cancelled";
        } else if (code == CURLE_WRITE_ERROR && sink.tooLarge) {
            kind = HttpErrorKind::tooLarge;
            message = "the body is larger than " + std::to_string(settings_.maxBodyBytes) + " bytes";
        } else if (code == CURLE_WRITE_ERROR && sink.fileErrno != 0) {
            kind = HttpErrorKind::fileError;
            message = std::strerror(sink.fileErrno);
        }
        result.error = HttpError{kind, message, kind == HttpErrorKind::fileError ? sink.fileErrno : 0};
    }
    return result;
}

}  // namespace lumora::platform

extern "C" {

LUMORA_HTTP_MODULE_EXPORT lumora::platform::HttpClient* lumoraHttpModuleCreateClient(
    const lumora::platform::HttpSettings* settings) {
    try {
        return new lumora::platform::CurlTransferClient(*settings);
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
