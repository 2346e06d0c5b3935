/*
 * Makes one session key and a cipher over it at construction, and everything else works from that
 * pair. The key goes out only wrapped for a certificate's public key, while bodies pass through
 * the cipher in place, either directly or through the callback handed to the server. A cipher
 * failure is thrown as an exception.
 */
#include "CryptoSession.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace vorn::test {
namespace {

struct TX509Free {
    void operator()(X509 *certificate) const { X509_free(certificate); }
    void operator()(BIO *bio) const { BIO_free(bio); }
};

// The "-----BEGIN" marker alone chooses PEM; text without it is parsed as DER. The result is null
// when parsing fails. The BIO reads the string's own memory without copying it, so the text must
// outlive it.
std::unique_ptr<X509, TX509Free> ReadCertificate(const std::string &text)
{
    std::unique_ptr<BIO, TX509Free> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio)
        return nullptr;
    if (text.find("-----BEGIN") != std::string::npos)
        return std::unique_ptr<X509, TX509Free>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    // d2i_X509 moves the pointer it is given past the bytes it parsed, so it gets a local one.
    const auto *at = reinterpret_cast<const unsigned char *>(text.data());
    return std::unique_ptr<X509, TX509Free>(d2i_X509(nullptr, &at, static_cast<long>(text.size())));
}

} // namespace

TCryptoSession::TCryptoSession()
    : FKey(csp::NewSessionKey()), FCipher(std::make_shared<const csp::TBodyCipher>(FKey))
{
}

std::vector<std::uint8_t> TCryptoSession::KeyBlobFor(const std::string &certificate) const
{
    const auto parsed = ReadCertificate(certificate);
    const csp::TEvpKey key = csp::ExchangeKeyFromCertificate(parsed.get());
    return key ? csp::WrapSessionKey(key.get(), FKey) : std::vector<std::uint8_t>();
}

std::vector<std::uint8_t> TCryptoSession::Encrypt(std::vector<std::uint8_t> body) const
{
    if (!FCipher->Encrypt(body.data(), body.size()))
        throw std::runtime_error("body encryption failed");
    return body;
}

std::vector<std::uint8_t> TCryptoSession::Decrypt(std::vector<std::uint8_t> body) const
{
    if (!FCipher->Decrypt(body.data(), body.size()))
        throw std::runtime_error("body decryption failed");
    return body;
}

TSessionCrypto TCryptoSession::ForSession(const std::string &session) const
{
    // Captures the shared cipher rather than this, which keeps the callback usable after the
    // object is destroyed. Another session's header returns false with the body untouched.
    return [cipher = FCipher, session](const std::string &header, QByteArray &body, bool encrypt) {
        if (header != session)
            return false;
        auto *data = reinterpret_cast<std::uint8_t *>(body.data());
        const auto size = static_cast<std::size_t>(body.size());
        if (!(encrypt ? cipher->Encrypt(data, size) : cipher->Decrypt(data, size)))
            throw TServerError{"", "UnknownException", 206, "body encryption failed", 0};
        return true;
    };
}

} // namespace vorn::test
