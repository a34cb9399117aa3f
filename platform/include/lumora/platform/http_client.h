#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora::platform {

struct HttpSettings {
    // Only "https" addresses are fetched, also after a redirect; "http" is allowed only when this
    // is off. Any other scheme (file, ftp, ...) is always refused.
    bool httpsOnly = true;
    // PEM file of the certificate authorities to trust instead of the system's (tests use their own).
    std::string caFile;
    std::chrono::milliseconds connectTimeout{30'000};
    // A transfer that receives nothing for this long fails as timed out.
    std::chrono::milliseconds stallTimeout{60'000};
    // Zero: no limit on the whole transfer.
    std::chrono::milliseconds totalTimeout{0};
    // A body kept in memory that grows beyond this fails with `tooLarge` (downloads to a file have no cap).
    std::size_t maxBodyBytes = 16 << 20;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

enum class HttpErrorKind {
    invalidUrl,
    unsupportedScheme,
    cannotResolveHost,
    cannotConnect,
    timedOut,
    certificateRejected,
    cancelled,
    tooLarge,
    fileError,
    transport,
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::transport;
    std::string message;
    // For `fileError`: the errno of the failed file operation (0 where none is known).
    int systemError = 0;
};

// The outcome of one request: either a response (any status) or an error.
struct HttpResult {
    long status = 0;
    std::string body;  // empty for downloads to a file
    std::int64_t bytesReceived = 0;
    std::optional<HttpError> error;

    bool ok() const { return !error && status >= 200 && status <= 299; }
};

// Progress and cancellation of one transfer, both called on the transferring thread. `expected` is
// -1 when the server announced no length.
struct TransferControl {
    std::function<void(std::int64_t received, std::int64_t expected)> progress;
    std::function<bool()> isCancelled;
};

// An HTTP(S) client. Every call blocks the calling thread until the transfer has ended: call it
// off the GUI thread. Certificates are always verified. Thread-safe.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual HttpResult send(const HttpRequest& request, const TransferControl& control = {}) = 0;
    // Streams the body into a new file at `destination`, which must not exist yet (it is created
    // with mode 0600 and never follows a link). The file holds the body whatever the status; the
    // caller removes it when it is of no use.
    virtual HttpResult download(const HttpRequest& request, const std::filesystem::path& destination,
                                const TransferControl& control = {}) = 0;
};

// The libcurl client. Transfers that follow one another reuse their connection (and TLS session) to
// the same server. libcurl lives in a module of its own beside the platform library, opened on the
// first transfer, so a program that never goes on the network does not load it; when the module cannot
// be opened every transfer fails with a `transport` error that names it.
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(HttpSettings settings = {});
    // With the module at `modulePath` instead of the one beside the platform library.
    CurlHttpClient(HttpSettings settings, std::filesystem::path modulePath);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpResult send(const HttpRequest& request, const TransferControl& control = {}) override;
    HttpResult download(const HttpRequest& request, const std::filesystem::path& destination,
                        const TransferControl& control = {}) override;

    const HttpSettings& settings() const { return settings_; }

private:
    // The module's client, made on the first call; null with `error` set when the module is unusable.
    HttpClient* transfers(HttpError& error);

    HttpSettings settings_;
    std::filesystem::path modulePath_;
    std::mutex mutex_;
    std::unique_ptr<HttpClient> transfers_;
};

// The parts of an absolute address, as the HTTP client reads it. Nothing when the text is no
// absolute address (a scheme is required; white space is not accepted). Read without the HTTP module,
// and more strictly than the transfers read it: what this accepts, they read the same way.
struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // empty for addresses without one ("file:///...")
    std::optional<int> port;
    std::string path;  // still percent-encoded, "/" at least
    std::string query;
};
std::optional<UrlParts> parseUrl(const std::string& text);

}  // namespace lumora::platform
