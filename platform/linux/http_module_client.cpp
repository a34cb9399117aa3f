/*
 * Sends and downloads over HTTP through a client that a separately loaded module creates. A
 * request first obtains that client, which opens the module and builds the client on first need,
 * and then forwards its arguments to it. Opened modules are shared by path across the process,
 * while each CurlHttpClient keeps its own client and settings. A failure to load or create comes
 * back as a transport error in the result.
 */
#include <list>
#include <utility>

#include "curl_http_module.h"
#include "lumora/platform/http_client.h"
#include "platform_module.h"

namespace lumora::platform {
namespace {

// The module's entry point, or why there is none.
struct HttpModule {
    HttpModuleCreateClient createClient = nullptr;
    std::string error;
};

HttpModule openHttpModule(const std::filesystem::path& path) {
    HttpModule module;
    module.createClient = reinterpret_cast<HttpModuleCreateClient>(
        openPlatformModuleEntry(path, kHttpModuleCreateClient, module.error));
    return module;
}

// Opened once per path; a module stays loaded for the life of the process.
const HttpModule& httpModule(const std::filesystem::path& path) {
    static std::mutex mutex;
    // A list: the references handed out stay valid as it grows.
    static std::list<std::pair<std::filesystem::path, HttpModule>> opened;
    // Held while the module opens too, so two threads asking for the same path cannot both open
    // it.
    std::lock_guard lock(mutex);
    for (const auto& [openedPath, module] : opened) {
        if (openedPath == path) {
            return module;
        }
    }
    // A failed open is stored as well: later calls for that path get the same error text without
    // another attempt.
    opened.emplace_back(path, openHttpModule(path));
    return opened.back().second;
}

HttpResult failedHttpResult(HttpError error) {
    HttpResult result;
    result.error = std::move(error);
    return result;
}

const std::filesystem::path& defaultHttpModulePath() {
    static const std::filesystem::path path = besidePlatformLibrary(kHttpModuleFileName);
    return path;
}

}  // namespace

CurlHttpClient::CurlHttpClient(HttpSettings settings)
    : CurlHttpClient(std::move(settings), defaultHttpModulePath()) {}

CurlHttpClient::CurlHttpClient(HttpSettings settings, std::filesystem::path modulePath)
    : settings_(std::move(settings)), modulePath_(std::move(modulePath)) {}

CurlHttpClient::~CurlHttpClient() = default;

// The lock covers only the creation and lookup of the client, so the transfers themselves run
// outside it. A null return means that error has been filled in.
HttpClient* CurlHttpClient::transfers(HttpError& error) {
    std::lock_guard lock(mutex_);
    if (!transfers_) {
        const HttpModule& module = httpModule(modulePath_);
        if (!module.createClient) {
            error = HttpError{HttpErrorKind::transport, module.error, 0};
            return nullptr;
        }
        transfers_.reset(module.createClient(&settings_));
        // transfers_ stays null here, so the next request tries to create the client again.
        if (!transfers_) {
            error = HttpError{HttpErrorKind::transport, "cannot create a transfer", 0};
            return nullptr;
        }
    }
    return transfers_.get();
}

HttpResult CurlHttpClient::send(const HttpRequest& request, const TransferControl& control) {
    HttpError error;
    HttpClient* client = transfers(error);
    return client ? client->send(request, control) : failedHttpResult(std::move(error));
}

HttpResult CurlHttpClient::download(const HttpRequest& request, const std::filesystem::path& destination,
                                    const TransferControl& control) {
    HttpError error;
    HttpClient* client = transfers(error);
    return client ? client->download(request, destination, control) : failedHttpResult(std::move(error));
}

}  // namespace lumora::platform
