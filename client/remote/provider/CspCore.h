// The cryptography of the stand-in provider, shared by the provider library
// and by the test application server (which wraps session keys for a user's
// certificate and encrypts and decrypts bodies with them).
//
// Key-exchange keys are RSA. In certificates and exported public keys they
// are published under the provider's key-exchange algorithm identifier, with
// the RSAPublicKey structure as the key bits. A session key is 32 random
// bytes, wrapped for the holder of a key-exchange key with RSA-OAEP.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::csp {

using TBytes = std::vector<std::uint8_t>;

// The algorithm identifier under which the provider's key-exchange keys
// appear in certificates.
inline constexpr char KeyExchangeAlgId[] = "1.3.6.1.4.1.6801.1.8.8";

inline constexpr std::size_t SessionKeySize = 32;
using TSessionKey = std::array<std::uint8_t, SessionKeySize>;

struct TEvpKeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using TEvpKey = std::unique_ptr<EVP_PKEY, TEvpKeyFree>;

// A fresh key-exchange key pair of the given size in bits.
TEvpKey GenerateExchangeKey(int bits = 2048);

// The DER SubjectPublicKeyInfo of a key-exchange key, as the provider
// exports it and as certificates carry it.
TBytes ExchangeKeyInfo(EVP_PKEY *key);

// The public key-exchange key of a SubjectPublicKeyInfo or of a certificate;
// null when its key bits are no RSA public key.
TEvpKey ExchangeKeyFromInfo(const X509_PUBKEY *info);
TEvpKey ExchangeKeyFromCertificate(const X509 *certificate);

// A random session key.
TSessionKey NewSessionKey();

// The key blob that carries a session key to the holder of the private half
// of the key-exchange key: "VSK1" followed by the RSA-OAEP (SHA-256) wrap.
TBytes WrapSessionKey(EVP_PKEY *exchangeKey, const TSessionKey &sessionKey);

// The session key of a blob; nothing when the blob is malformed or was
// wrapped for another key.
std::optional<TSessionKey> UnwrapSessionKey(EVP_PKEY *privateKey, const std::uint8_t *blob, std::size_t size);

// Encryption of message bodies with a session key. The ciphertext has the
// plaintext's length, and every ciphertext byte depends on every plaintext
// byte: a 4-round Feistel network over the two halves of the whole body
// (10 rounds below 32 bytes, nibbles for a single byte), whose round
// function is AES-256-CTR with an IV taken from HMAC-SHA-256 of the other
// half, the round number and the body's length.
class TBodyCipher {
public:
    explicit TBodyCipher(const TSessionKey &sessionKey);
    ~TBodyCipher();
    TBodyCipher(const TBodyCipher &) = delete;
    TBodyCipher &operator=(const TBodyCipher &) = delete;

    // In place; false only when the cryptographic library fails.
    bool Encrypt(std::uint8_t *data, std::size_t size) const;
    bool Decrypt(std::uint8_t *data, std::size_t size) const;

private:
    bool Run(std::uint8_t *data, std::size_t size, bool encrypt) const;

    std::array<std::uint8_t, 32> FCipherKey{};
    std::array<std::uint8_t, 32> FMacKey{};
};

} // namespace vorn::csp
