#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <optional>

#include "lumora/platform/crypto.h"

namespace lumora::platform {

// Feeds all that `read` gives into `context` through one buffer of `bufferBytes`, so that a large file
// is hashed without being held and a reader that stops (a cancel) ends the pass at its next buffer.
// True once everything is in; false where OpenSSL refused a part; nothing where the reader stopped or
// failed.
inline std::optional<bool> digestStream(EVP_MD_CTX* context, const StreamReader& read, std::size_t bufferBytes) {
    Bytes buffer(bufferBytes);
    for (;;) {
        const std::optional<std::size_t> filled = read(buffer);
        if (!filled || *filled > buffer.size()) {
            return std::nullopt;
        }
        if (*filled == 0) {
            return true;
        }
        if (EVP_DigestUpdate(context, buffer.data(), *filled) != 1) {
            return false;
        }
    }
}

}  // namespace lumora::platform
