// AES-256-GCM sealing of keychain values through OpenSSL's EVP interface.

#include "KeychainCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Base/SecureRandom.h"

namespace vexo::keychain {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Seals keychain values and opens them again. seal draws a nonce, encrypts the secret and returns
// the nonce beside the cipher text with its tag at the end; open splits that apart and gives the
// bytes back only if the tag matches. Both authenticate the same data built from service and
// account, so a value opens only under the names it was sealed for. Both must follow one order:
// cipher, nonce length, key and nonce, associated data, then text. The context frees itself
// however the function ends.
CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) throw std::runtime_error("The crypto library cannot make a cipher context");
    return context;
}

// Each name with its length in front, so no two (service, account) pairs give the same bytes.
std::vector<std::uint8_t> associatedData(std::string_view service, std::string_view account) {
    std::vector<std::uint8_t> out;
    // Part of what every tag covers: with another label, values already stored would no longer
    // open.
    constexpr std::string_view label = "vexo.keychain.v1";
    out.insert(out.end(), label.begin(), label.end());
    // Joined without lengths, ("ab", "c") and ("a", "bc") would both be "abc"; with them the first
    // starts with a 2 and the second with a 1.
    for (std::string_view part : {service, account}) {
        std::uint64_t length = part.size();
        // Eight bytes, highest first, so the result is the same whatever the machine's byte order
        // or size type.
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// EVP takes lengths as int; a larger size would change its value in the cast, so it is refused.
int intSize(std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("A keychain value is too large");
    return static_cast<int>(size);
}

}  // namespace

SealingKey::SealingKey(std::span<const std::uint8_t, kKeySize> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

// A plain memset just before the object ends could be optimized away; OPENSSL_cleanse is not.
SealingKey::~SealingKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

SealedValue seal(const SealingKey& key, std::string_view service, std::string_view account,
                 std::span<const std::uint8_t> plain) {
    // A new nonce for every call, as GCM loses its protection when one is used twice with the same
    // key. The buffer has room for the tag from the start, so an empty secret still has somewhere
    // to point.
    SealedValue out{base::secureRandomBytes(kNonceSize), std::vector<std::uint8_t>(plain.size() + kTagSize)};
    std::vector<std::uint8_t> aad = associatedData(service, account);
    CipherContext context = newContext();
    int length = 0;
    int total = 0;
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), out.nonce.data()) == 1 &&
              EVP_EncryptUpdate(context.get(), nullptr, &length, aad.data(), intSize(aad.size())) == 1 &&
              EVP_EncryptUpdate(context.get(), out.sealed.data(), &length, plain.data(), intSize(plain.size())) == 1;
    // The count from the last update, for the text alone; it has replaced the one for the
    // associated data.
    total = length;
    // Adds no bytes in GCM but completes the tag, so it has to come before the tag is fetched.
    ok = ok && EVP_EncryptFinal_ex(context.get(), out.sealed.data() + total, &length) == 1;
    total += length;
    ok = ok && static_cast<std::size_t>(total) == plain.size() &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out.sealed.data() + total) == 1;
    if (!ok) throw std::runtime_error("The crypto library cannot seal a keychain value");
    return out;
}

std::optional<std::vector<std::uint8_t>> open(const SealingKey& key, std::string_view service,
                                              std::string_view account, const SealedValue& value) {
    // Also keeps the subtraction below from wrapping round to a huge size when the value is
    // shorter than a tag.
    if (value.nonce.size() != kNonceSize || value.sealed.size() < kTagSize) return std::nullopt;
    std::size_t cipherSize = value.sealed.size() - kTagSize;
    // At least one byte, so the output pointer is never null (a null output means associated data).
    std::vector<std::uint8_t> plain(cipherSize + 1);
    std::vector<std::uint8_t> aad = associatedData(service, account);
    // A copy, because the control call takes a pointer to bytes it may change.
    std::vector<std::uint8_t> tag(value.sealed.begin() + static_cast<std::ptrdiff_t>(cipherSize), value.sealed.end());
    CipherContext context = newContext();
    int length = 0;
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), value.nonce.data()) == 1 &&
              EVP_DecryptUpdate(context.get(), nullptr, &length, aad.data(), intSize(aad.size())) == 1 &&
              EVP_DecryptUpdate(context.get(), plain.data(), &length, value.sealed.data(), intSize(cipherSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
    int finalLength = 0;
    // The tag is checked here; a failure must not hand out the bytes decrypted so far.
    ok = ok && EVP_DecryptFinal_ex(context.get(), plain.data() + length, &finalLength) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    // Drops the extra byte. An empty secret comes back as an empty vector, which is not the empty
    // optional of a failure.
    plain.resize(cipherSize);
    return plain;
}

}  // namespace vexo::keychain
