/*
 * Does AES-CBC, base64, SHA-256 and hex work, all but the hex through OpenSSL's EVP interface.
 * Both cipher directions share one helper, which picks the AES variant from the key's length and
 * returns nothing on any failure. A digest is taken either from a whole buffer or from a reader
 * that is drained in pieces. Each cipher or streamed digest makes its own context and frees it on
 * return, so calls share no working state here.
 */
#include <openssl/evp.h>

#include <memory>

#include "lumora/platform/crypto.h"
#include "openssl_at_exit.h"
#include "openssl_digest_stream.h"

namespace lumora::platform {
namespace {

// Runs while the library's statics are initialised; the comma expression drops the call's result
// and yields true, just to give the constant a value.
[[maybe_unused]] const bool kOpenSslKept = (keepOpenSslUntilTheProcessEnds(), true);

// Lengths are in bytes, so a 32-byte key selects AES-256. Null for any other length, which
// runCipher turns into an empty result.
const EVP_CIPHER* cbcCipherForKey(std::size_t keyLength) {
    switch (keyLength) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

std::optional<Bytes> runCipher(bool encrypt, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                               std::span<const std::uint8_t> input) {
    const EVP_CIPHER* cipher = cbcCipherForKey(key.size());
    // OpenSSL gets the key and IV as bare pointers and reads as many bytes as the cipher needs, so
    // both lengths must be checked before the init call.
    if (cipher == nullptr || iv.size() != 16) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                             EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Padding is on by default and adds 1 to 16 bytes: 20 bytes of plaintext become 32, and 16
    // also become 32, a whole block of padding.
    Bytes output(input.size() + 16);
    int written = 0;
    int finalWritten = 0;
    // The final call writes straight after what the update wrote. When decrypting it also checks
    // the padding, and a failure there discards the plaintext already produced.
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) !=
            1 ||
        EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

}  // namespace

std::optional<Bytes> aesCbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> plaintext) {
    return runCipher(true, key, iv, plaintext);
}

std::optional<Bytes> aesCbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> ciphertext) {
    return runCipher(false, key, iv, ciphertext);
}

std::string base64Encode(std::span<const std::uint8_t> data) {
    // Four characters for every three bytes begun: 4 bytes give 4 * (6 / 3) = 8. EVP_EncodeBlock
    // also writes a closing NUL, which lands on the string's own terminator.
    std::string text(4 * ((data.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(),
                                       static_cast<int>(data.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock by itself skips white space at either end; this check refuses such text
    // instead.
    for (char c : text) {
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                           c == '/' || c == '=';
        if (!valid) {
            return std::nullopt;
        }
    }
    Bytes data(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(data.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as data; take the padded bytes off again.
    std::size_t padding = 0;
    // "TQ==" decodes to a length of 3 with padding 2, which leaves the one byte "M".
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    data.resize(static_cast<std::size_t>(length) - padding);
    return data;
}

Bytes sha256(std::span<const std::uint8_t> data) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    digest.resize(length);
    return digest;
}

std::optional<Bytes> sha256Stream(const StreamReader& read) {
    // Large enough that the read calls cost little beside the hashing.
    constexpr std::size_t kBufferBytes = 1 << 20;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    // Anything but true abandons the digest, so a hash of only part of the stream is not returned.
    if (digestStream(context.get(), read, kBufferBytes) != true) {
        return std::nullopt;
    }
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return std::nullopt;
    }
    digest.resize(length);
    return digest;
}

std::string toHex(std::span<const std::uint8_t> data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (std::uint8_t byte : data) {
        // High half first: 0xAF gives index 10, then 15, hence "af".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

}  // namespace lumora::platform
