// libLumoraCrypto.so: the module's table of the OpenSSL functions linked into it. The module binds its
// own definitions (-Bsymbolic), not the platform library's forwarders of the same names.
#include "crypto_module.h"

extern "C" __attribute__((visibility("default"))) const lumora::platform::CryptoModuleFunctions*
lumoraCryptoModuleFunctions() {
    namespace p = lumora::platform;
    static const p::CryptoModuleFunctions functions{
        &p::aesCbcEncrypt, &p::aesCbcDecrypt, &p::base64Encode, &p::base64Decode,       &p::sha256,
        &p::toHex,         &p::ed25519Verify, &p::sha256Stream, &p::ed25519VerifyStream};
    return &functions;
}
