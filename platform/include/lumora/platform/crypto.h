#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::platform {

using Bytes = std::vector<std::uint8_t>;

// AES in CBC mode with PKCS#7 padding. The key length selects the variant: 16 bytes AES-128,
// 24 AES-192, 32 AES-256; the IV has 16 bytes. Returns nothing on a wrong length or a cipher
// failure (for decryption also on bad padding).
std::optional<Bytes> aesCbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> plaintext);
std::optional<Bytes> aesCbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> ciphertext);

// Standard base64 with "=" padding and no line breaks.
std::string base64Encode(std::span<const std::uint8_t> data);
// Nothing when the text is not valid base64 (whitespace is not accepted).
std::optional<Bytes> base64Decode(std::string_view text);

// SHA-256 of the data, as 32 bytes and as lower-case hexadecimal text.
Bytes sha256(std::span<const std::uint8_t> data);
std::string toHex(std::span<const std::uint8_t> data);
// Fills the buffer it is given from a stream and returns how many bytes it put there (0 at the end),
// or nothing when the stream cannot be read.
using StreamReader = std::function<std::optional<std::size_t>(std::span<std::uint8_t> buffer)>;
// SHA-256 of a stream of any length, read through one buffer of a fixed size, so memory stays flat
// whatever the length. Nothing when the stream could not be read (or there is no cryptography).
std::optional<Bytes> sha256Stream(const StreamReader& read);

// Checks an Ed25519 signature (64 bytes) of `message` against a public key in PEM text
// ("-----BEGIN PUBLIC KEY-----"). False for a bad signature and also for a missing or malformed
// key or a signature of the wrong length.
bool ed25519Verify(std::string_view publicKeyPem, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature);
// The same check over a message read from a stream through one buffer of a fixed size, so that a
// message of any length is read once and never held: true or false as above, and nothing when the
// stream could not be read (a reader that stops early, for instance on a cancel, ends it there).
std::optional<bool> ed25519VerifyStream(std::string_view publicKeyPem,
                                        std::span<const std::uint8_t> signature, const StreamReader& read);

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace lumora::platform
