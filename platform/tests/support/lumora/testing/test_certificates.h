/*
 * Builds keys and a certificate in memory through OpenSSL and turns them into PEM text through
 * memory BIOs. The server certificate and its private key end up as two files whose paths the
 * caller gets back, while the Ed25519 key stays in memory and gives out only its public half and
 * signatures. Failing to make a key, sign or write a file throws std::runtime_error, and the smart
 * pointers release what was made so far.
 */
#pragma once

// Key material that tests make for themselves: a self-signed server certificate for 127.0.0.1 and
// Ed25519 signing keys. Header-only; needs OpenSSL.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumora::testing {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The BIO keeps ownership of the bytes and does not end them with a NUL, so they are copied by
// length while it is alive.
inline std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "wb"), fclose);
    // A short write counts as failure; empty text passes, as 0 of 0 bytes were written.
    if (!file || fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A certificate for "127.0.0.1" and "localhost", valid for a day, that is its own authority: a
// client trusts it by taking `certificateFile` as its CA file.
struct SelfSignedCertificate {
    std::filesystem::path certificateFile;
    std::filesystem::path keyFile;

    static SelfSignedCertificate create(const std::filesystem::path& folder) {
        PkeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
        if (!key || !certificate) {
            throw std::runtime_error("cannot make a test key");
        }
        X509* x = certificate.get();
        // The version field counts from zero: 2 means X.509 v3, which extensions need.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Starting an hour back tolerates a client clock slightly behind; the whole window is 25
        // hours.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
        X509_set_pubkey(x, key.get());
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // The issuer is copied from the subject, so the common name must already be in it.
        X509_set_issuer_name(x, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The certificate is both issuer and subject here; the "hash" identifier is computed from
        // its public key, which must be set before.
        X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
        for (const auto& [nid, value] :
             std::vector<std::pair<int, const char*>>{{NID_basic_constraints, "critical,CA:TRUE"},
                                                      {NID_subject_key_identifier, "hash"},
                                                      {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            if (extension == nullptr) {
                throw std::runtime_error("cannot make a certificate extension");
            }
            // The certificate takes a copy, so the extension is still freed here.
            X509_add_ext(x, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // The signature covers every field above, so nothing may change after it.
        if (X509_sign(x, key.get(), EVP_sha256()) == 0) {
            throw std::runtime_error("cannot sign the test certificate");
        }
        std::unique_ptr<BIO, decltype(&BIO_free)> certificatePem(BIO_new(BIO_s_mem()), BIO_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> keyPem(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(certificatePem.get(), x);
        // No cipher is given, so the key file needs no passphrase.
        PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        // The names are fixed: a second call with the same folder replaces the first pair.
        SelfSignedCertificate made{folder / "server-cert.pem", folder / "server-key.pem"};
        writeText(made.certificateFile, bioText(certificatePem.get()));
        writeText(made.keyFile, bioText(keyPem.get()));
        return made;
    }
};

// An Ed25519 key pair: the public half as PEM text, and signing for the test's files.
class Ed25519TestKey {
public:
    Ed25519TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
        if (!key_) {
            throw std::runtime_error("cannot make an Ed25519 key");
        }
    }

    std::string publicKeyPem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(pem.get(), key_.get());
        return bioText(pem.get());
    }

    std::string sign(const std::string& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // An Ed25519 signature is 64 raw bytes, not text, and may contain zeros.
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        // Ed25519 hashes internally, so the digest must be null and the message is signed in one
        // call.
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
            throw std::runtime_error("cannot sign");
        }
        return signature;
    }

private:
    PkeyPtr key_;
};

}  // namespace lumora::testing
