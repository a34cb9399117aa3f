#pragma once

// A local HTTPS server for tests: listens on 127.0.0.1 with a port the system picks and a
// self-signed certificate made for the run; clients trust it through caFile(). Routes are matched
// by the decoded path. Header-only; needs cpp-httplib with OpenSSL.

#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "lumora/testing/test_certificates.h"

namespace lumora::testing {

class HttpsTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    HttpsTestServer() : folder_(makeFolder()), certificate_(SelfSignedCertificate::create(folder_)) {
        server_ = std::make_unique<httplib::SSLServer>(certificate_.certificateFile.c_str(),
                                                       certificate_.keyFile.c_str());
        if (!server_->is_valid()) {
            throw std::runtime_error("the test server cannot load its certificate");
        }
        auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                ++counts_[request.path];
                if (auto found = routes_.find(request.path); found != routes_.end()) {
                    handler = found->second;
                }
            }
            if (handler) {
                handler(request, response);
            } else {
                response.status = 404;
                response.set_content("not found", "text/plain");
            }
        };
        server_->Get(".*", dispatch);
        server_->Post(".*", dispatch);
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("the test server cannot bind");
        }
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
            std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~HttpsTestServer() {
        server_->stop();
        if (thread_.joinable()) {
            thread_.join();
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>", for settings that take a host name.
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return "https://" + hostAndPort() + path; }
    std::string caFile() const { return certificate_.certificateFile.string(); }

    // Answers requests for `path` (decoded, e.g. "/a b.txt") with the body and status.
    void serve(const std::string& path, std::string body, int status = 200,
               std::string contentType = "application/octet-stream") {
        route(path,
              [body = std::move(body), status, contentType](const httplib::Request&, httplib::Response& r) {
                  r.status = status;
                  r.set_content(body, contentType.c_str());
              });
    }
    // Answers `path` with a length of `announced` bytes and the body `sent`, which may be longer (the rest
    // follows on the connection, as from a broken server) or shorter: then `afterBody` runs (a test
    // holds the connection open there) and the connection closes short of the length.
    void serveWithLength(const std::string& path, std::size_t announced, std::string sent,
                         std::function<void()> afterBody = {}) {
        auto body = std::make_shared<const std::string>(std::move(sent));
        route(path, [announced, body, afterBody](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                announced, "application/octet-stream",
                [body, afterBody](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0 && !body->empty()) {
                        return sink.write(body->data(), body->size());
                    }
                    if (afterBody) {
                        afterBody();
                    }
                    return false;
                });
        });
    }
    void route(const std::string& path, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(handler);
    }
    void remove(const std::string& path) {
        std::lock_guard lock(mutex_);
        routes_.erase(path);
    }
    int requestCount(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto found = counts_.find(path);
        return found == counts_.end() ? 0 : found->second;
    }

private:
    static std::filesystem::path makeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-https-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the test server");
        }
        return pattern;
    }

    std::filesystem::path folder_;
    SelfSignedCertificate certificate_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::map<std::string, int> counts_;
};

}  // namespace lumora::testing
