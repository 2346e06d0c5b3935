// The server's side of an encrypted session: a session key, the key blob
// that carries it to the holder of a user's certificate, and the bodies
// encrypted and decrypted with it, by the stand-in provider's own code.
#pragma once

#include "AppServer.h"
#include "CspCore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

class TCryptoSession {
public:
    // A fresh random session key.
    TCryptoSession();

    // The key blob for the user of a certificate (PEM or DER); empty when
    // the certificate carries no key-exchange key.
    std::vector<std::uint8_t> KeyBlobFor(const std::string &certificate) const;

    // Same length in, same length out; throw std::runtime_error when the
    // cryptographic library fails.
    std::vector<std::uint8_t> Encrypt(std::vector<std::uint8_t> body) const;
    std::vector<std::uint8_t> Decrypt(std::vector<std::uint8_t> body) const;

    // The server's body encryption for the session of this header; other
    // sessions have no key. Stays valid after this object is gone.
    TSessionCrypto ForSession(const std::string &session) const;

private:
    csp::TSessionKey FKey;
    std::shared_ptr<const csp::TBodyCipher> FCipher;
};

} // namespace vorn::test
