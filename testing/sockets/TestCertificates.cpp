// Test certificates with OpenSSL: EC P-256 keys, a self-signed authority, server certificates with
// subject alternative names.

#include "Testing/TestCertificates.h"

#include "Base/FileIO.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <atomic>
#include <stdexcept>

namespace vexo::testing {

namespace {

// Makes short-lived P-256 keys and X.509 certificates and hands them out as PEM text. A
// certificate is filled in, given its issuer and extensions, signed last and then converted. The
// helpers return raw OpenSSL objects that the caller must free: the authority keeps its own pair
// until it is destroyed, while issue frees its pair before returning. Failure to make a key or an
// extension throws.
EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("no test key");
    return key;
}

std::string pem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // The data pointer belongs to the BIO, so the text is copied out before the BIO is freed.
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}

std::string pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are given because some values are computed from them: "hash" is derived
    // from the subject's public key, which must already be set.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("bad test certificate extension");
    // X509_add_ext stores a copy, so the extension is still freed here; -1 appends it at the end.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* newCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Starting an hour back tolerates a slightly slow clock on the checking side; the end lies
    // 604,800 seconds, or seven days, ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Still without issuer or signature, which the caller adds.
    return certificate;
}

}  // namespace

struct TestAuthority::Keys {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

TestAuthority::TestAuthority() : keys_(new Keys) {
    keys_->key = newKey();
    keys_->certificate = newCertificate(keys_->key, "VEXO Test Authority", 1);
    // Issuer equal to subject is what makes this certificate self-issued.
    X509_set_issuer_name(keys_->certificate, X509_get_subject_name(keys_->certificate));
    addExtension(keys_->certificate, keys_->certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(keys_->certificate, keys_->certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(keys_->certificate, keys_->certificate, NID_subject_key_identifier, "hash");
    // The signature covers the extensions, so it comes after the last of them.
    X509_sign(keys_->certificate, keys_->key, EVP_sha256());
    certificate_ = pem(keys_->certificate);
}

TestAuthority::~TestAuthority() {
    X509_free(keys_->certificate);
    EVP_PKEY_free(keys_->key);
    delete keys_;
}

PemPair TestAuthority::issue(const std::vector<std::string>& names) const {
    // Shared by all authorities in the process and raised before use, so the first issued serial
    // is 101, apart from the authority's own 1.
    static std::atomic<long> serial = 100;
    EVP_PKEY* key = newKey();
    X509* certificate = newCertificate(key, names.empty() ? "server" : names.front(), ++serial);
    X509_set_issuer_name(certificate, X509_get_subject_name(keys_->certificate));
    std::string alternatives;
    for (const auto& name : names) {
        in6_addr any{};
        bool address = inet_pton(AF_INET, name.c_str(), &any) == 1 || inet_pton(AF_INET6, name.c_str(), &any) == 1;
        if (!alternatives.empty()) alternatives += ",";
        alternatives += (address ? "IP:" : "DNS:") + name;
    }
    if (!alternatives.empty()) addExtension(certificate, keys_->certificate, NID_subject_alt_name, alternatives);
    addExtension(certificate, keys_->certificate, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, keys_->certificate, NID_ext_key_usage, "serverAuth");
    X509_sign(certificate, keys_->key, EVP_sha256());
    PemPair pair{pem(certificate), pem(key)};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pair;
}

std::filesystem::path TestAuthority::writeCertificate(const std::filesystem::path& path) const {
    base::writeFileAtomically(path, certificate_);
    return path;
}

}  // namespace vexo::testing
