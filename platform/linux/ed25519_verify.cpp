// Ed25519 signatures (RFC 8032, the pure form: the signature is over the message itself) checked while
// the message streams past. The check reads the message once, in the hash of R, the public key and the
// message; OpenSSL takes that hash only over a message held whole, so it is taken here, and the
// curve's equation is checked with libsodium's group operations. A stream can thus stop at any buffer,
// and an installer of gigabytes is never mapped or held.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <memory>

#include "lumora/platform/crypto.h"
#include "openssl_at_exit.h"
#include "openssl_digest_stream.h"

namespace lumora::platform {
namespace {

[[maybe_unused]] const bool kOpenSslKeptForSignatures = (keepOpenSslUntilTheProcessEnds(), true);

constexpr std::size_t kPointBytes = 32;
using Point = std::array<unsigned char, kPointBytes>;
using Scalar = std::array<unsigned char, kPointBytes>;

// The 32 bytes of an Ed25519 public key in PEM text; nothing for any other text or key.
std::optional<Point> publicKeyBytes(std::string_view publicKeyPem) {
    if (publicKeyPem.empty()) {
        return std::nullopt;
    }
    const std::unique_ptr<BIO, decltype(&BIO_free)> pem(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), BIO_free);
    if (!pem) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(pem.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    Point bytes{};
    std::size_t length = bytes.size();
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519 ||
        EVP_PKEY_get_raw_public_key(key.get(), bytes.data(), &length) != 1 || length != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

// S below the group's order: a signature with S + order in its place would otherwise pass as well.
bool isReducedScalar(const Scalar& s) {
    std::array<unsigned char, crypto_core_ed25519_NONREDUCEDSCALARBYTES> wide{};
    std::copy(s.begin(), s.end(), wide.begin());
    Scalar reduced{};
    crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
    return sodium_memcmp(reduced.data(), s.data(), s.size()) == 0;
}

}  // namespace

std::optional<bool> ed25519VerifyStream(std::string_view publicKeyPem,
                                        std::span<const std::uint8_t> signature, const StreamReader& read) {
    // Large enough that the read calls cost little beside the hashing.
    constexpr std::size_t kBufferBytes = 1 << 20;
    static const bool sodiumReady = sodium_init() >= 0;
    const auto publicKey = publicKeyBytes(publicKeyPem);
    if (!sodiumReady || !publicKey || signature.size() != 2 * kPointBytes) {
        return false;
    }
    Point r{};
    Scalar s{};
    std::copy_n(signature.begin(), kPointBytes, r.begin());
    std::copy_n(signature.begin() + kPointBytes, kPointBytes, s.begin());
    // A key off the curve's prime-order group, or of small order, signs nothing.
    if (!isReducedScalar(s) || crypto_core_ed25519_is_valid_point(publicKey->data()) != 1) {
        return false;
    }

    // k = SHA-512(R || A || message), taken modulo the group's order.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), r.data(), r.size()) != 1 ||
        EVP_DigestUpdate(context.get(), publicKey->data(), publicKey->size()) != 1) {
        return false;
    }
    const std::optional<bool> hashed = digestStream(context.get(), read, kBufferBytes);
    if (!hashed) {
        return std::nullopt;
    }
    if (!*hashed) {
        return false;
    }
    std::array<unsigned char, crypto_core_ed25519_NONREDUCEDSCALARBYTES> hash{};
    unsigned int hashLength = 0;
    if (EVP_DigestFinal_ex(context.get(), hash.data(), &hashLength) != 1 || hashLength != hash.size()) {
        return false;
    }
    Scalar k{};
    crypto_core_ed25519_scalar_reduce(k.data(), hash.data());

    // Accepted when [S]B - [k]A encodes to R exactly (RFC 8032 5.1.7, the equation without the cofactor).
    Point sb{};
    Point ka{};
    Point expected{};
    if (crypto_scalarmult_ed25519_base_noclamp(sb.data(), s.data()) != 0 ||
        crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), publicKey->data()) != 0 ||
        crypto_core_ed25519_sub(expected.data(), sb.data(), ka.data()) != 0) {
        return false;
    }
    return sodium_memcmp(expected.data(), r.data(), r.size()) == 0;
}

bool ed25519Verify(std::string_view publicKeyPem, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
    std::size_t offset = 0;
    const auto verdict = ed25519VerifyStream(
        publicKeyPem, signature, [&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
            const std::size_t n = std::min(buffer.size(), message.size() - offset);
            std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
            offset += n;
            return n;
        });
    return verdict.value_or(false);
}

}  // namespace lumora::platform
