/*
 * Builds message encryption in two layers: RSA key pairs that carry a session key, and a body
 * cipher keyed from that session key. A session key passes from NewSessionKey through
 * WrapSessionKey to UnwrapSessionKey on the other side, and then into a TBodyCipher. Encrypt and
 * Decrypt share Run, which calls Mix once per round and differs between the two only in the order
 * of the rounds. Failures come back as null, empty or false, except in NewSessionKey and the
 * constructor of TBodyCipher, which throw.
 */
#include "CspCore.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vorn::csp {
namespace {

constexpr std::uint8_t BlobMagic[4] = {'V', 'S', 'K', '1'};

struct TPkeyCtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using TPkeyCtx = std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree>;

struct TPubkeyFree {
    void operator()(X509_PUBKEY *key) const { X509_PUBKEY_free(key); }
};

// One deleter with an overload for each OpenSSL type that TOwned holds; another type needs its own
// overload here.
struct TMacFree {
    void operator()(EVP_MAC *mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX *ctx) const { EVP_MAC_CTX_free(ctx); }
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX *ctx) const { EVP_KDF_CTX_free(ctx); }
};
template <class T> using TOwned = std::unique_ptr<T, TMacFree>;

// An RSA-OAEP context with SHA-256 for both the hash and the mask.
TPkeyCtx OaepContext(EVP_PKEY *key, bool encrypt)
{
    if (!key || !EVP_PKEY_is_a(key, "RSA"))
        return nullptr;
    TPkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0
        || EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0
        || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0)
        return nullptr;
    return ctx;
}

// The tools of one encryption or decryption run.
struct TRound {
    // All four pointers are borrowed: the keys from the TBodyCipher, the contexts from the locals
    // of Run.
    const std::uint8_t *CipherKey;
    const std::uint8_t *MacKey;
    EVP_MAC_CTX *Mac;
    EVP_CIPHER_CTX *Cipher;
};

// Round function: XORs into out the AES-256-CTR keystream whose IV is the
// HMAC-SHA-256 of the round number, the body's length and the other half.
// Because the IV depends on the half, a keystream is never shared by two
// bodies unless that half and the length are the same as well.
bool Mix(const TRound &tools, int round, std::size_t total, const std::uint8_t *in, std::size_t inSize,
         std::uint8_t *out, std::size_t outSize)
{
    // Four fixed letters, the round at index 4, then the length in bytes 5 to 12, highest byte
    // first whatever the machine's byte order. A length of 300 (0x012C) ends the prefix with 0x01
    // 0x2C. Both sides must build the same bytes, or decryption yields noise.
    std::uint8_t prefix[13] = {'V', 'C', 'S', 'P', static_cast<std::uint8_t>(round)};
    for (int i = 0; i < 8; ++i)
        prefix[5 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(total) >> (56 - 8 * i));
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char *>("SHA256"), 0),
        OSSL_PARAM_construct_end()};
    std::uint8_t digest[32];
    std::size_t digestSize = 0;
    // Initialising again restarts the MAC, which lets one context serve every round.
    if (!EVP_MAC_init(tools.Mac, tools.MacKey, 32, params)
        || !EVP_MAC_update(tools.Mac, prefix, sizeof prefix) || !EVP_MAC_update(tools.Mac, in, inSize)
        || !EVP_MAC_final(tools.Mac, digest, &digestSize, sizeof digest))
        return false;
    // CTR mode takes a 16-byte IV, so only the first half of the 32-byte digest is used. The call
    // also restarts the keystream for this round.
    if (!EVP_EncryptInit_ex2(tools.Cipher, EVP_aes_256_ctr(), tools.CipherKey, digest, nullptr))
        return false;
    // The update call takes its length as an int, so a larger half goes through in pieces of 1
    // GiB. The keystream runs on from piece to piece, and the result is the same as in one call.
    constexpr std::size_t chunk = 1 << 30;
    for (std::size_t at = 0; at < outSize; at += chunk) {
        const int size = static_cast<int>(std::min(chunk, outSize - at));
        int written = 0;
        if (!EVP_EncryptUpdate(tools.Cipher, out + at, &written, out + at, size))
            return false;
    }
    return true;
}

} // namespace

TEvpKey GenerateExchangeKey(int bits)
{
    return TEvpKey(EVP_RSA_gen(static_cast<unsigned>(bits)));
}

TBytes ExchangeKeyInfo(EVP_PKEY *key)
{
    if (!key || !EVP_PKEY_is_a(key, "RSA"))
        return {};
    // A null pointer makes the i2d functions allocate the buffer, which is then released with
    // OPENSSL_free.
    unsigned char *bits = nullptr;
    const int bitsSize = i2d_PublicKey(key, &bits);
    if (bitsSize <= 0)
        return {};
    std::unique_ptr<X509_PUBKEY, TPubkeyFree> info(X509_PUBKEY_new());
    ASN1_OBJECT *algorithm = OBJ_txt2obj(KeyExchangeAlgId, 1);
    if (!info || !algorithm
        || !X509_PUBKEY_set0_param(info.get(), algorithm, V_ASN1_NULL, nullptr, bits, bitsSize)) {
        // On success the X509_PUBKEY takes over both the identifier and the key bits; only on
        // failure do they still belong to this function.
        ASN1_OBJECT_free(algorithm);
        OPENSSL_free(bits);
        return {};
    }
    unsigned char *der = nullptr;
    const int derSize = i2d_X509_PUBKEY(info.get(), &der);
    if (derSize <= 0)
        return {};
    TBytes result(der, der + derSize);
    OPENSSL_free(der);
    return result;
}

TEvpKey ExchangeKeyFromInfo(const X509_PUBKEY *info)
{
    const unsigned char *bits = nullptr;
    int bitsSize = 0;
    // The key bits stay inside info and are not freed here. The algorithm identifier is not asked
    // for: whether the bits parse as an RSA public key decides the result.
    if (!info || !X509_PUBKEY_get0_param(nullptr, &bits, &bitsSize, nullptr, info) || bitsSize <= 0)
        return nullptr;
    return TEvpKey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &bits, bitsSize));
}

TEvpKey ExchangeKeyFromCertificate(const X509 *certificate)
{
    return certificate ? ExchangeKeyFromInfo(X509_get_X509_PUBKEY(certificate)) : nullptr;
}

TSessionKey NewSessionKey()
{
    TSessionKey key;
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw std::runtime_error("no random bytes for a session key");
    return key;
}

TBytes WrapSessionKey(EVP_PKEY *exchangeKey, const TSessionKey &sessionKey)
{
    TPkeyCtx ctx = OaepContext(exchangeKey, true);
    std::size_t size = 0;
    // Without an output buffer the call only gives the room needed. For a 2048-bit key that is 256
    // bytes, which makes a blob of 260 with the magic.
    if (!ctx || EVP_PKEY_encrypt(ctx.get(), nullptr, &size, sessionKey.data(), sessionKey.size()) <= 0)
        return {};
    TBytes blob(sizeof BlobMagic + size);
    std::copy(std::begin(BlobMagic), std::end(BlobMagic), blob.begin());
    if (EVP_PKEY_encrypt(ctx.get(), blob.data() + sizeof BlobMagic, &size, sessionKey.data(),
                         sessionKey.size())
        <= 0)
        return {};
    // The second call sets size to the bytes really written, and the blob is cut to that.
    blob.resize(sizeof BlobMagic + size);
    return blob;
}

std::optional<TSessionKey> UnwrapSessionKey(EVP_PKEY *privateKey, const std::uint8_t *blob, std::size_t size)
{
    // At least one byte must follow the magic; this also keeps the unsigned subtractions below
    // from wrapping round.
    if (!blob || size <= sizeof BlobMagic || std::memcmp(blob, BlobMagic, sizeof BlobMagic) != 0)
        return std::nullopt;
    TPkeyCtx ctx = OaepContext(privateKey, false);
    std::size_t plainSize = 0;
    if (!ctx
        || EVP_PKEY_decrypt(ctx.get(), nullptr, &plainSize, blob + sizeof BlobMagic, size - sizeof BlobMagic)
               <= 0)
        return std::nullopt;
    // The first size is only an upper bound; the second call gives the true one, which must be
    // exactly that of a session key.
    TBytes plain(plainSize);
    const bool ok = EVP_PKEY_decrypt(ctx.get(), plain.data(), &plainSize, blob + sizeof BlobMagic,
                                     size - sizeof BlobMagic)
                        > 0
                    && plainSize == SessionKeySize;
    std::optional<TSessionKey> key;
    if (ok) {
        key.emplace();
        std::copy_n(plain.begin(), SessionKeySize, key->begin());
    }
    // The buffer may hold the session key in the clear, so it is wiped on failure as well as on
    // success.
    OPENSSL_cleanse(plain.data(), plain.size());
    return key;
}

TBodyCipher::TBodyCipher(const TSessionKey &sessionKey)
{
    // The cipher and MAC keys are derived, so that the session key itself
    // never keys two primitives.
    TOwned<EVP_KDF> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    TOwned<EVP_KDF_CTX> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    static const char info[] = "vorn-csp body cipher";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char *>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t *>(sessionKey.data()),
                                          sessionKey.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(info), sizeof info - 1),
        OSSL_PARAM_construct_end()};
    // The first 32 bytes become the cipher key and the last 32 the MAC key. This order, the digest
    // and the info text, taken without its final zero, are part of the format: a change to any of
    // them makes bodies encrypted before unreadable.
    std::uint8_t keys[64];
    if (!ctx || EVP_KDF_derive(ctx.get(), keys, sizeof keys, params) <= 0)
        throw std::runtime_error("cannot derive the body keys");
    std::copy_n(keys, 32, FCipherKey.begin());
    std::copy_n(keys + 32, 32, FMacKey.begin());
    OPENSSL_cleanse(keys, sizeof keys);
}

TBodyCipher::~TBodyCipher()
{
    OPENSSL_cleanse(FCipherKey.data(), FCipherKey.size());
    OPENSSL_cleanse(FMacKey.data(), FMacKey.size());
}

bool TBodyCipher::Encrypt(std::uint8_t *data, std::size_t size) const
{
    return Run(data, size, true);
}

bool TBodyCipher::Decrypt(std::uint8_t *data, std::size_t size) const
{
    return Run(data, size, false);
}

// Each round changes one half by XOR with a stream made from the other, which stays as it was.
// Repeating a round therefore undoes it, and decryption runs the same rounds from last to first
// without an inverse of Mix. On a failure part way the buffer is left partly transformed and must
// not be used.
bool TBodyCipher::Run(std::uint8_t *data, std::size_t size, bool encrypt) const
{
    if (size == 0)
        return true;
    TOwned<EVP_MAC> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    TOwned<EVP_MAC_CTX> macCtx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
    TOwned<EVP_CIPHER_CTX> cipherCtx(EVP_CIPHER_CTX_new());
    if (!macCtx || !cipherCtx)
        return false;
    const TRound tools{FCipherKey.data(), FMacKey.data(), macCtx.get(), cipherCtx.get()};

    // Four rounds make a strong pseudo-random permutation when the halves
    // are wide; short bodies get more rounds, as format-preserving ciphers
    // do for small domains.
    const int rounds = size >= 32 ? 4 : 10;
    if (size == 1) {
        // One byte: a Feistel network over its two nibbles.
        std::uint8_t left = data[0] >> 4, right = data[0] & 0x0F;
        // For a byte 0xA7, left is 0xA and right is 0x7. Even rounds change right and odd ones
        // left; encryption runs rounds 0 to 9, decryption 9 down to 0.
        for (int i = 0; i < rounds; ++i) {
            const int round = encrypt ? i : rounds - 1 - i;
            const bool intoRight = round % 2 == 0;
            const std::uint8_t source = intoRight ? left : right;
            std::uint8_t stream = 0;
            // The stream byte starts as zero, so Mix leaves the bare keystream in it. Only its low
            // four bits are used, which keeps both nibbles within 0 to 15.
            if (!Mix(tools, round, size, &source, 1, &stream, 1))
                return false;
            (intoRight ? right : left) ^= stream & 0x0F;
        }
        data[0] = static_cast<std::uint8_t>(left << 4 | right);
        return true;
    }
    // An odd length gives the right half the extra byte: 5 splits into 2 and 3. Mix takes any
    // sizes, so the halves need not match.
    const std::size_t leftSize = size / 2, rightSize = size - leftSize;
    std::uint8_t *left = data, *right = data + leftSize;
    for (int i = 0; i < rounds; ++i) {
        const int round = encrypt ? i : rounds - 1 - i;
        const bool ok = round % 2 == 0 ? Mix(tools, round, size, left, leftSize, right, rightSize)
                                       : Mix(tools, round, size, right, rightSize, left, leftSize);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace vorn::csp
