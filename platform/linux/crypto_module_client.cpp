// The platform library's cryptography: each call goes to libLumoraCrypto.so, opened on the first one.
#include <cstdio>
#include <string>

#include "crypto_module.h"
#include "platform_module.h"

namespace lumora::platform {
namespace {

// Null when the module cannot be used; the reason is printed once, and every call then fails as a
// cipher failure would (nothing, an empty digest, a refused signature).
const CryptoModuleFunctions* cryptoModule() {
    // A function-local static runs this lambda on the first call alone, and threads that arrive
    // meanwhile wait for it. A null result is kept as well, so a module that failed to open is not
    // tried again in this process.
    static const CryptoModuleFunctions* const functions = [] {
        std::string error;
        // The cast checks nothing: the name in kCryptoModuleEntry and the CryptoModuleEntry type
        // must both go on matching the function the module exports.
        const auto entry = reinterpret_cast<CryptoModuleEntry>(
            openPlatformModuleEntry(besidePlatformLibrary(kCryptoModuleFileName), kCryptoModuleEntry, error));
        const CryptoModuleFunctions* table = entry ? entry() : nullptr;
        if (!table) {
            std::fprintf(stderr, "lumora: no cryptography: %s\n", error.c_str());
        }
        return table;
    }();
    return functions;
}

}  // namespace

std::optional<Bytes> aesCbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> plaintext) {
    const auto* module = cryptoModule();
    // The same empty result that a refused key length gives, so a caller cannot tell the two
    // apart.
    return module ? module->encrypt(key, iv, plaintext) : std::nullopt;
}

std::optional<Bytes> aesCbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> ciphertext) {
    const auto* module = cryptoModule();
    return module ? module->decrypt(key, iv, ciphertext) : std::nullopt;
}

std::string base64Encode(std::span<const std::uint8_t> data) {
    const auto* module = cryptoModule();
    return module ? module->encodeBase64(data) : std::string();
}

std::optional<Bytes> base64Decode(std::string_view text) {
    const auto* module = cryptoModule();
    return module ? module->decodeBase64(text) : std::nullopt;
}

Bytes sha256(std::span<const std::uint8_t> data) {
    const auto* module = cryptoModule();
    // Without the module this is zero bytes long, not 32, so it cannot equal a real SHA-256
    // digest.
    return module ? module->digest(data) : Bytes();
}

std::optional<Bytes> sha256Stream(const StreamReader& read) {
    const auto* module = cryptoModule();
    // Without the module, `read` is not called and its stream stays where it was.
    return module ? module->streamDigest(read) : std::nullopt;
}

std::string toHex(std::span<const std::uint8_t> data) {
    const auto* module = cryptoModule();
    // Empty input also gives an empty string, so this result alone does not show that the module
    // failed.
    return module ? module->hex(data) : std::string();
}

bool ed25519Verify(std::string_view publicKeyPem, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
    const auto* module = cryptoModule();
    return module && module->verify(publicKeyPem, message, signature);
}

std::optional<bool> ed25519VerifyStream(std::string_view publicKeyPem,
                                        std::span<const std::uint8_t> signature, const StreamReader& read) {
    const auto* module = cryptoModule();
    // An optional that holds false, not an empty one: a missing module reads as a refused
    // signature, as in ed25519Verify.
    return module ? module->streamVerify(publicKeyPem, signature, read) : std::optional<bool>(false);
}

}  // namespace lumora::platform
