#include "lumora/platform/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "lumora/testing/test_certificates.h"

using namespace lumora::platform;

TEST(Base64, RoundTripsAndRejectsMalformedText) {
    struct Case {
        std::string plain;
        std::string encoded;
    };
    for (const auto& c :
         std::vector<Case>{{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}}) {
        EXPECT_EQ(base64Encode(asBytes(c.plain)), c.encoded);
        auto decoded = base64Decode(c.encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
    }
    EXPECT_FALSE(base64Decode("Zg="));
    EXPECT_FALSE(base64Decode("Zm9v\n"));
    EXPECT_FALSE(base64Decode("Zm*v"));
}

TEST(AesCbc, MatchesTheStandardVectorAndRoundTrips) {
    // NIST SP 800-38A F.2.1, first block, followed by PKCS#7 padding of a whole block.
    const Bytes key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                       0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    Bytes iv(16);
    for (std::size_t i = 0; i < 16; ++i) iv[i] = static_cast<std::uint8_t>(i);
    const Bytes plain = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                         0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    auto cipher = aesCbcEncrypt(key, iv, plain);
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), 32u);
    EXPECT_EQ(toHex(std::span(cipher->data(), 16)), "7649abac8119b246cee98e9b12e9197d");
    auto back = aesCbcDecrypt(key, iv, *cipher);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);
}

TEST(AesCbc, RefusesWrongLengthsAndBadPadding) {
    const Bytes key16(16, 1), key32(32, 2), key10(10, 3), iv(16, 0), iv8(8, 0);
    EXPECT_TRUE(aesCbcEncrypt(key32, iv, asBytes("x")));
    EXPECT_FALSE(aesCbcEncrypt(key10, iv, asBytes("x")));
    EXPECT_FALSE(aesCbcEncrypt(key16, iv8, asBytes("x")));
    auto cipher = aesCbcEncrypt(key16, iv, asBytes("hello"));
    ASSERT_TRUE(cipher);
    EXPECT_FALSE(aesCbcDecrypt(key32, iv, *cipher));
}

TEST(Sha256, KnownDigest) {
    EXPECT_EQ(toHex(sha256(asBytes("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A stream in pieces of every size the reader chooses gives the digest of the whole; a read error
// gives none.
TEST(Sha256, StreamedInPiecesIsTheDigestOfTheWhole) {
    std::string whole(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < whole.size(); ++i) {
        whole[i] = static_cast<char>(i * 31 + 7);
    }
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{1000003}}) {
        std::size_t offset = 0;
        const auto digest = sha256Stream([&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
            const std::size_t n = std::min({piece, buffer.size(), whole.size() - offset});
            std::copy_n(whole.data() + offset, n, reinterpret_cast<char*>(buffer.data()));
            offset += n;
            return n;
        });
        ASSERT_TRUE(digest) << piece;
        EXPECT_EQ(toHex(*digest), toHex(sha256(asBytes(whole)))) << piece;
    }
    EXPECT_EQ(toHex(*sha256Stream([](std::span<std::uint8_t>) { return std::optional<std::size_t>(0); })),
              toHex(sha256({})));
    int calls = 0;
    EXPECT_FALSE(sha256Stream([&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
        if (++calls > 2) {
            return std::nullopt;
        }
        return buffer.size();
    }));
}

TEST(Ed25519, AcceptsOnlyTheSignatureOfTheSignedBytesUnderTheRightKey) {
    const lumora::testing::Ed25519TestKey key;
    const lumora::testing::Ed25519TestKey otherKey;
    const std::string message = "installer bytes";
    const std::string signature = key.sign(message);
    std::string flipped = signature;
    flipped[10] ^= 0x01;
    EXPECT_TRUE(ed25519Verify(key.publicKeyPem(), asBytes(message), asBytes(signature)));
    EXPECT_FALSE(ed25519Verify(key.publicKeyPem(), asBytes("installer bytez"), asBytes(signature)));
    EXPECT_FALSE(ed25519Verify(key.publicKeyPem(), asBytes(message), asBytes(flipped)));
    EXPECT_FALSE(ed25519Verify(otherKey.publicKeyPem(), asBytes(message), asBytes(signature)));
    EXPECT_FALSE(ed25519Verify(key.publicKeyPem(), asBytes(message), asBytes(signature.substr(0, 63))));
    EXPECT_FALSE(ed25519Verify("", asBytes(message), asBytes(signature)));
    EXPECT_FALSE(ed25519Verify("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
                               asBytes(message), asBytes(signature)));
}

// The streamed check reads a message of several buffers in whatever pieces its reader gives, and agrees
// with OpenSSL's signatures: the whole message verifies, one changed byte does not, and a reader that
// stops (a cancel, a read error) ends the check there without a verdict.
TEST(Ed25519, StreamedCheckAgreesWithTheSignerInPiecesAndStopsWithItsReader) {
    const lumora::testing::Ed25519TestKey key;
    std::string message(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<char>(i * 131 + 3);
    }
    const std::string signature = key.sign(message);
    struct Case {
        std::size_t piece;
        bool changed;
        bool expected;
    };
    for (const auto& c : std::vector<Case>{{std::size_t{1} << 20, false, true},
                                           {4096, false, true},
                                           {1000003, false, true},
                                           {std::size_t{1} << 20, true, false},
                                           {77, true, false}}) {
        std::string read = message;
        if (c.changed) {
            read[read.size() - 1] ^= 0x01;
        }
        std::size_t offset = 0;
        const auto verdict = ed25519VerifyStream(
            key.publicKeyPem(), asBytes(signature),
            [&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
                const std::size_t n = std::min({c.piece, buffer.size(), read.size() - offset});
                std::copy_n(read.data() + offset, n, reinterpret_cast<char*>(buffer.data()));
                offset += n;
                return n;
            });
        ASSERT_TRUE(verdict) << c.piece;
        EXPECT_EQ(*verdict, c.expected) << c.piece << (c.changed ? " changed" : "");
    }
    int calls = 0;
    const auto stopped =
        ed25519VerifyStream(key.publicKeyPem(), asBytes(signature),
                            [&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
                                if (++calls > 2) {
                                    return std::nullopt;
                                }
                                return buffer.size();
                            });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(calls, 3) << "the reader is not asked again once it stopped";
    // A refused key or signature is a verdict given before anything is read.
    calls = 0;
    const auto count = [&](std::span<std::uint8_t>) -> std::optional<std::size_t> {
        ++calls;
        return 0;
    };
    EXPECT_EQ(ed25519VerifyStream("", asBytes(signature), count), std::optional<bool>(false));
    EXPECT_EQ(ed25519VerifyStream(key.publicKeyPem(), asBytes(signature.substr(0, 63)), count),
              std::optional<bool>(false));
    EXPECT_EQ(calls, 0);
}

// A signature is one signature: the same R with S plus the group's order (the same point's multiple)
// is refused, as OpenSSL refuses it.
TEST(Ed25519, ASignatureWhoseScalarIsNotReducedIsRefused) {
    const lumora::testing::Ed25519TestKey key;
    const std::string message = "installer bytes";
    const std::string signature = key.sign(message);
    // The order of the group, 2^252 + 27742317777372353535851937790883648493, little-endian.
    const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                    0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    std::string malleated = signature;
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned sum = static_cast<std::uint8_t>(signature[32 + i]) + order[i] + carry;
        malleated[32 + i] = static_cast<char>(sum & 0xFF);
        carry = sum >> 8;
    }
    ASSERT_EQ(carry, 0u);
    EXPECT_TRUE(ed25519Verify(key.publicKeyPem(), asBytes(message), asBytes(signature)));
    EXPECT_FALSE(ed25519Verify(key.publicKeyPem(), asBytes(message), asBytes(malleated)));
}

// A thread of the program may still encrypt a log record while the process exits: the library must not
// have torn itself down under it by then. The probe (tests/exit_while_working.cpp) does just that; it
// is a program of its own because this one loads OpenSSL through its test server before the platform
// library could choose how OpenSSL ends.
TEST(AesCbc, AThreadStillEncryptingWhileTheProcessExitsDoesNotCrash) {
    const char* probe = std::getenv("LUMORA_EXIT_PROBE");
    ASSERT_TRUE(probe) << "LUMORA_EXIT_PROBE names the probe program";
    std::vector<int> failed;
    for (int run = 0; run < 30; ++run) {
        const int status = std::system(probe);
        if (status != 0) failed.push_back(status);
    }
    EXPECT_TRUE(failed.empty()) << failed.size() << " of 30 exits failed, the first with status "
                                << failed[0];
}
