#pragma once

#include <openssl/crypto.h>

namespace lumora::platform {

// OpenSSL frees its locks and tables from an exit handler unless its first initialisation says not to;
// a thread of the program that still writes a log record or ends a transfer while the process exits
// would then use freed memory, and the process's end frees it anyway. Both users call this before
// anything else of OpenSSL: the cryptography module as it loads, the transfers before libcurl's own
// initialisation, whichever of them comes first.
inline void keepOpenSslUntilTheProcessEnds() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace lumora::platform
