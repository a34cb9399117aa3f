#pragma once

// The entry point of the cryptography module (libLumoraCrypto.so): the functions of crypto.h over
// libcrypto, which the platform library opens on the first call of one of them, so that a program
// does not bind libcrypto's four thousand symbols at start-up (it is linked to bind them all at once).

#include "lumora/platform/crypto.h"

namespace lumora::platform {

struct CryptoModuleFunctions {
    decltype(&aesCbcEncrypt) encrypt;
    decltype(&aesCbcDecrypt) decrypt;
    decltype(&base64Encode) encodeBase64;
    decltype(&base64Decode) decodeBase64;
    decltype(&sha256) digest;
    decltype(&toHex) hex;
    decltype(&ed25519Verify) verify;
    decltype(&sha256Stream) streamDigest;
    decltype(&ed25519VerifyStream) streamVerify;
};

inline constexpr const char* kCryptoModuleFileName = "libLumoraCrypto.so";
inline constexpr const char* kCryptoModuleEntry = "lumoraCryptoModuleFunctions";
using CryptoModuleEntry = const CryptoModuleFunctions* (*)();

}  // namespace lumora::platform
