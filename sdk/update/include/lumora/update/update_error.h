#pragma once

#include <stdexcept>
#include <string>

namespace lumora::sdk {

// An error of the update download and installation: a domain, a code and a message.
class UpdateError : public std::runtime_error {
public:
    // The domain of transport errors, with the codes that the rest of the suite knows them by.
    static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
    static constexpr int kCancelled = -999;
    static constexpr int kUnknown = -1;
    static constexpr int kTimedOut = -1001;
    static constexpr int kUnsupportedURL = -1002;
    static constexpr int kCannotFindHost = -1003;
    static constexpr int kCannotConnectToHost = -1004;
    static constexpr int kNetworkConnectionLost = -1005;
    static constexpr int kBadServerResponse = -1011;
    static constexpr int kDataLengthExceedsMaximum = -1103;
    static constexpr int kServerCertificateUntrusted = -1202;
    // File errors carry the errno value.
    static constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

    UpdateError(std::string domain, int code, std::string message)
        : std::runtime_error(message),
          domain_(std::move(domain)),
          code_(code),
          message_(std::move(message)) {}

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const std::string& message() const { return message_; }

    static UpdateError invalidFileURL() { return {"URLError", 0, "Invalid file URL"}; }
    static UpdateError checksumMismatch() { return {"ChecksumError", 0, "Checksum mismatch"}; }
    static UpdateError signatureFailed() { return {"SignatureError", 1, "Signature verification failed"}; }
    // The signature file could not be fetched, so nothing could be verified.
    static UpdateError signatureUnavailable() {
        return {"SignatureError", 2, "The installer's signature could not be fetched."};
    }
    static UpdateError exceedsListedSize(const std::string& what) {
        return {kURLErrorDomain, kDataLengthExceedsMaximum, what};
    }
    static UpdateError badServerResponse() {
        return {kURLErrorDomain, kBadServerResponse, "bad server response"};
    }
    static UpdateError cancelled() { return {kURLErrorDomain, kCancelled, "cancelled"}; }
    bool isCancelled() const { return domain() == kURLErrorDomain && code() == kCancelled; }
    static UpdateError posix(int error, const std::string& what);

private:
    std::string domain_;
    int code_;
    std::string message_;
};

}  // namespace lumora::sdk
