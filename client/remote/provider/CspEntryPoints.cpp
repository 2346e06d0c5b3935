// The exported entry points of the stand-in provider. Contexts and keys are
// small non-zero numbers handed out by this library; what they stand for
// stays inside it. Every entry point catches everything: no C++ exception
// crosses the C interface.
#include "Csp.h"
#include "CspContainers.h"
#include "CspCore.h"

#include <QFile>

#include <openssl/crypto.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace vorn::csp {
namespace {

// One of the two members is set, never both: ExchangeKeyHandle fills the first and CPImportKey the
// second. The entry points tell the kinds apart by which pointer is not null, so a handle of the
// wrong kind is refused there.
struct TKeyObject {
    TEvpKey ExchangeKey;                     // a container's key pair
    std::unique_ptr<TBodyCipher> BodyCipher; // an imported session key
};

struct TContextObject {
    QByteArray Container; // empty for a context without a container
    // A context without a container that was named for one: it never opens
    // it, but says where the container would be.
    QByteArray Named;
    // Guarded by the lock of the registry. The two names above need no lock, as they are set
    // before the context is registered and only read afterwards.
    std::map<HCRYPTKEY, std::shared_ptr<TKeyObject>> Keys;
};

// Maps the numbers given to callers to the objects behind them. Lookups return shared pointers, so
// the lock is held only for the search while file access and cryptography run outside it. An
// object removed by one thread lives on until another thread that is using it has finished.
class TRegistry {
public:
    HCRYPTPROV AddContext(std::shared_ptr<TContextObject> context)
    {
        std::lock_guard guard(FLock);
        const HCRYPTPROV handle = NextHandle();
        FContexts[handle] = std::move(context);
        return handle;
    }

    bool RemoveContext(HCRYPTPROV handle)
    {
        std::lock_guard guard(FLock);
        // The keys of the context go with it, so their handles stop working too.
        return FContexts.erase(handle) == 1;
    }

    std::shared_ptr<TContextObject> Context(HCRYPTPROV handle)
    {
        std::lock_guard guard(FLock);
        auto it = FContexts.find(handle);
        return it == FContexts.end() ? nullptr : it->second;
    }

    HCRYPTKEY AddKey(HCRYPTPROV context, std::shared_ptr<TKeyObject> key)
    {
        std::lock_guard guard(FLock);
        auto it = FContexts.find(context);
        // The context may have been released since the caller looked it up; 0 tells the caller so,
        // and it answers NTE_BAD_UID.
        if (it == FContexts.end())
            return 0;
        const HCRYPTKEY handle = NextHandle();
        it->second->Keys[handle] = std::move(key);
        return handle;
    }

    std::shared_ptr<TKeyObject> Key(HCRYPTPROV context, HCRYPTKEY key)
    {
        std::lock_guard guard(FLock);
        auto it = FContexts.find(context);
        if (it == FContexts.end())
            return nullptr;
        // A key is searched for only within its own context, so a handle made in another context
        // is not found.
        auto found = it->second->Keys.find(key);
        return found == it->second->Keys.end() ? nullptr : found->second;
    }

    bool RemoveKey(HCRYPTPROV context, HCRYPTKEY key)
    {
        std::lock_guard guard(FLock);
        auto it = FContexts.find(context);
        return it != FContexts.end() && it->second->Keys.erase(key) == 1;
    }

private:
    // Contexts and keys share one counter: a handle is never both.
    std::uint32_t NextHandle()
    {
        // After 0xFFFFFFFF the counter wraps to 0, which means "no handle", and the second step
        // moves it on to 1. The caller must hold FLock.
        if (++FLastHandle == 0)
            ++FLastHandle;
        return FLastHandle;
    }

    std::mutex FLock;
    std::uint32_t FLastHandle = 0;
    std::map<HCRYPTPROV, std::shared_ptr<TContextObject>> FContexts;
};

TRegistry &Registry()
{
    // Made on first use; the language guarantees that threads arriving together still make only
    // one.
    static TRegistry registry;
    return registry;
}

// Runs the body of an entry point and reports its outcome the provider's
// way: the result as the return value, the error code in errno. errno is
// set last, after every object of the body is gone.
template <class Body> int Report(Body &&body)
{
    // Holds failure until the body returns a code, so that no path out of the try block can look
    // like success.
    std::uint32_t code = NTE_FAIL;
    try {
        code = body();
    } catch (const std::bad_alloc &) {
        code = NTE_NO_MEMORY;
    } catch (...) {
        code = NTE_FAIL;
    }
    // Success sets errno to 0 as well. The NTE_ codes have their top bit set and show as negative
    // numbers in an int; converting back to uint32_t gives the code again.
    errno = static_cast<int>(code);
    return code == 0 ? 1 : 0;
}

// Opens, creates or deletes a container according to the flags. The output handle is zeroed before
// anything else can fail, and it also stays 0 after a successful delete, which leaves no context
// to release.
std::uint32_t Acquire(HCRYPTPROV *provider, const char *container, std::uint32_t flags)
{
    if (!provider)
        return ERROR_INVALID_PARAMETER;
    *provider = 0;
    constexpr std::uint32_t known = CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_SILENT;
    if (flags & ~known)
        return NTE_BAD_FLAGS;
    auto context = std::make_shared<TContextObject>();
    // CRYPT_VERIFYCONTEXT is four bits wide, so the whole pattern is compared; a test for non-zero
    // would accept any one of them.
    if ((flags & CRYPT_VERIFYCONTEXT) == CRYPT_VERIFYCONTEXT) {
        if (flags & (CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET))
            return NTE_BAD_FLAGS;
        if (container)
            context->Named = QByteArray(container);
        *provider = Registry().AddContext(std::move(context));
        return 0;
    }
    // An empty name is refused because an empty Container marks a context that has none.
    if (!container || !*container)
        return NTE_BAD_KEYSET_PARAM;
    context->Container = QByteArray(container);
    if (flags & CRYPT_DELETEKEYSET)
        return DeleteContainer(context->Container);
    if (flags & CRYPT_NEWKEYSET) {
        // The new container is still an empty file: CPGetUserKey answers NTE_NO_KEY until CPGenKey
        // stores a pair in it.
        if (const std::uint32_t code = CreateContainer(context->Container))
            return code;
    } else if (!ContainerExists(context->Container)) {
        return NTE_BAD_KEYSET;
    }
    *provider = Registry().AddContext(std::move(context));
    return 0;
}

// Wraps a key pair in an object and registers it with the context. The registry returns 0 when the
// context is gone, and the pair is then freed with its object.
std::uint32_t ExchangeKeyHandle(HCRYPTPROV provider, TEvpKey key, HCRYPTKEY *handle)
{
    auto object = std::make_shared<TKeyObject>();
    object->ExchangeKey = std::move(key);
    *handle = Registry().AddKey(provider, std::move(object));
    return *handle ? 0 : NTE_BAD_UID;
}

// Shared by CPEncrypt and CPDecrypt, and works in place. Ciphertext and plaintext have the same
// length, so *dataSize is read but never changed. There is no size query here: a null buffer with
// a non-zero size is an error, unlike in CopyOut.
std::uint32_t Crypt(HCRYPTPROV provider, HCRYPTKEY key, HCRYPTHASH hash, int final, std::uint32_t flags,
                    std::uint8_t *data, std::uint32_t *dataSize, std::uint32_t bufferSize, bool encrypt)
{
    if (!dataSize || (!data && *dataSize > 0))
        return ERROR_INVALID_PARAMETER;
    // No hash handle is ever given out by this library, so a non-zero one cannot be valid.
    if (hash)
        return NTE_BAD_HASH;
    if (flags)
        return NTE_BAD_FLAGS;
    // A body is always transformed whole, in one final block.
    if (!final)
        return NTE_NOT_SUPPORTED;
    if (*dataSize > bufferSize)
        return NTE_BAD_LEN;
    // The shared pointer keeps the cipher alive to the end of the call even if another thread
    // destroys the key. Run changes nothing in the cipher and makes its own OpenSSL contexts, so
    // calls may share one key at the same time.
    const auto object = Registry().Key(provider, key);
    if (!object || !object->BodyCipher)
        return NTE_BAD_KEY;
    const bool ok =
        encrypt ? object->BodyCipher->Encrypt(data, *dataSize) : object->BodyCipher->Decrypt(data, *dataSize);
    return ok ? 0 : NTE_FAIL;
}

// A zero-terminated text into the caller's buffer, CryptoAPI's way: without
// a buffer only its size is given.
std::uint32_t CopyOut(const QByteArray &value, std::uint8_t *data, std::uint32_t *size)
{
    // The terminating zero counts: "abc" needs 4 bytes. The size is written back before the buffer
    // is judged, so a caller with room for 3 gets ERROR_MORE_DATA, the number 4 and no bytes, and
    // can call again with enough room.
    const auto needed = static_cast<std::uint32_t>(value.size() + 1);
    const std::uint32_t available = *size;
    *size = needed;
    if (!data)
        return 0;
    if (available < needed)
        return ERROR_MORE_DATA;
    std::copy(value.constData(), value.constData() + value.size() + 1, data);
    return 0;
}

} // namespace
} // namespace vorn::csp

using namespace vorn::csp;

extern "C" {

VORN_CSP_EXPORT int CPAcquireContext(HCRYPTPROV *phProv, const char *szContainer, uint32_t dwFlags, void *)
{
    return Report([&] { return Acquire(phProv, szContainer, dwFlags); });
}

VORN_CSP_EXPORT int CPReleaseContext(HCRYPTPROV hProv, uint32_t dwFlags)
{
    return Report([&]() -> std::uint32_t {
        // No release flags are supported; the context stays open when any is given.
        if (dwFlags)
            return NTE_BAD_FLAGS;
        return Registry().RemoveContext(hProv) ? 0 : NTE_BAD_UID;
    });
}

VORN_CSP_EXPORT int CPGetUserKey(HCRYPTPROV hProv, uint32_t dwKeySpec, HCRYPTKEY *phUserKey)
{
    return Report([&]() -> std::uint32_t {
        if (!phUserKey)
            return ERROR_INVALID_PARAMETER;
        *phUserKey = 0;
        const auto context = Registry().Context(hProv);
        if (!context)
            return NTE_BAD_UID;
        // A signature key is never held, and a context without a container has no pair at all,
        // even if it was named for one.
        if (dwKeySpec != AT_KEYEXCHANGE || context->Container.isEmpty())
            return NTE_NO_KEY;
        std::uint32_t error = 0;
        // The file is read again on every call, and each call gives a new handle. Each one lasts
        // until CPDestroyKey or the release of the context.
        TEvpKey key = LoadContainerKey(context->Container, &error);
        if (!key)
            return error;
        return ExchangeKeyHandle(hProv, std::move(key), phUserKey);
    });
}

VORN_CSP_EXPORT int CPGenKey(HCRYPTPROV hProv, ALG_ID Algid, uint32_t dwFlags, HCRYPTKEY *phKey)
{
    return Report([&]() -> std::uint32_t {
        if (!phKey)
            return ERROR_INVALID_PARAMETER;
        *phKey = 0;
        const auto context = Registry().Context(hProv);
        if (!context)
            return NTE_BAD_UID;
        // Only the container's key-exchange pair is generated here; session
        // keys come from the server.
        if (Algid != AT_KEYEXCHANGE)
            return NTE_BAD_ALGID;
        if (context->Container.isEmpty())
            return NTE_PERM;
        // As in CryptoAPI, the upper half of the flags gives the key size.
        const std::uint32_t bits = (dwFlags >> 16) ? (dwFlags >> 16) : 2048;
        // Flags of 0x0C000000 ask for 0x0C00 = 3072 bits and pass; 0x04000000 asks for 1024 and is
        // refused; an upper half of zero means 2048. The lower 16 bits must be clear, so no key
        // options are accepted.
        if ((dwFlags & 0xFFFF) || bits < 2048 || bits > 8192 || bits % 8)
            return NTE_BAD_FLAGS;
        TEvpKey key = GenerateExchangeKey(static_cast<int>(bits));
        if (!key)
            return NTE_FAIL;
        // The pair is on disk before a handle to it is given out, so a handle from here never
        // stands for a pair that failed to be saved. A pair the container already held is
        // replaced.
        if (const std::uint32_t code = StoreContainerKey(context->Container, key.get()))
            return code;
        return ExchangeKeyHandle(hProv, std::move(key), phKey);
    });
}

VORN_CSP_EXPORT int CPExportKey(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTKEY hPubKey, uint32_t dwBlobType,
                                uint32_t dwFlags, uint8_t *pbData, uint32_t *pcbDataLen)
{
    return Report([&]() -> std::uint32_t {
        if (!pcbDataLen)
            return ERROR_INVALID_PARAMETER;
        // Only the public half is exported, in the clear, so a key to encrypt the blob with makes
        // no sense here.
        if (hPubKey || dwFlags)
            return NTE_BAD_FLAGS;
        const auto object = Registry().Key(hProv, hKey);
        if (!object)
            return NTE_BAD_KEY;
        // An imported session key has no ExchangeKey and ends here too, so it cannot be exported.
        if (dwBlobType != PUBLICKEYBLOB || !object->ExchangeKey)
            return NTE_BAD_TYPE;
        const TBytes info = ExchangeKeyInfo(object->ExchangeKey.get());
        if (info.empty())
            return NTE_FAIL;
        // The same size protocol as in CopyOut, but for binary data: no terminating zero is
        // counted.
        const std::uint32_t available = *pcbDataLen;
        *pcbDataLen = static_cast<std::uint32_t>(info.size());
        if (!pbData)
            return 0;
        if (available < info.size())
            return ERROR_MORE_DATA;
        std::copy(info.begin(), info.end(), pbData);
        return 0;
    });
}

VORN_CSP_EXPORT int CPDestroyKey(HCRYPTPROV hProv, HCRYPTKEY hKey)
{
    // Only the handle goes; the container's file and the pair in it stay.
    return Report([&]() -> std::uint32_t { return Registry().RemoveKey(hProv, hKey) ? 0 : NTE_BAD_KEY; });
}

VORN_CSP_EXPORT int CPImportKey(HCRYPTPROV hProv, const uint8_t *pbData, uint32_t cbDataLen,
                                HCRYPTKEY hPubKey, uint32_t dwFlags, HCRYPTKEY *phKey)
{
    return Report([&]() -> std::uint32_t {
        if (!phKey || (!pbData && cbDataLen))
            return ERROR_INVALID_PARAMETER;
        *phKey = 0;
        if (dwFlags)
            return NTE_BAD_FLAGS;
        // The unwrapping key must be a pair opened in this same context by CPGetUserKey or
        // CPGenKey, since its private half is needed. The handle of a session key is refused.
        const auto exchange = Registry().Key(hProv, hPubKey);
        if (!exchange || !exchange->ExchangeKey)
            return NTE_BAD_KEY;
        std::optional<TSessionKey> sessionKey =
            UnwrapSessionKey(exchange->ExchangeKey.get(), pbData, cbDataLen);
        // A damaged blob and one wrapped for another key give the same answer.
        if (!sessionKey)
            return NTE_BAD_DATA;
        auto object = std::make_shared<TKeyObject>();
        object->BodyCipher = std::make_unique<TBodyCipher>(*sessionKey);
        // The cipher has derived its own keys by now, so this copy of the session key can be wiped
        // at once.
        OPENSSL_cleanse(sessionKey->data(), sessionKey->size());
        *phKey = Registry().AddKey(hProv, std::move(object));
        return *phKey ? 0 : NTE_BAD_UID;
    });
}

VORN_CSP_EXPORT int CPEncrypt(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, int fFinal,
                              uint32_t dwFlags, uint8_t *pbData, uint32_t *pcbDataLen, uint32_t cbBufLen)
{
    // As the length does not grow, cbBufLen need be no more than the length of the data.
    return Report(
        [&] { return Crypt(hProv, hKey, hHash, fFinal, dwFlags, pbData, pcbDataLen, cbBufLen, true); });
}

VORN_CSP_EXPORT int CPDecrypt(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, int fFinal,
                              uint32_t dwFlags, uint8_t *pbData, uint32_t *pcbDataLen)
{
    return Report([&] {
        // This entry point is given no buffer size, so the data's own length stands in and the
        // length check in Crypt passes. A null pointer must not be read here; Crypt then rejects
        // it.
        return Crypt(hProv, hKey, hHash, fFinal, dwFlags, pbData, pcbDataLen, pcbDataLen ? *pcbDataLen : 0,
                     false);
    });
}

// The rest of the provider interface is present, as a provider must be, but
// the stand-in offers none of it.

VORN_CSP_EXPORT int CPSetProvParam(HCRYPTPROV, uint32_t, const uint8_t *, uint32_t)
{
    return Report([] { return NTE_NOT_SUPPORTED; });
}

VORN_CSP_EXPORT int CPGetProvParam(HCRYPTPROV hProv, uint32_t dwParam, uint8_t *pbData, uint32_t *pcbDataLen,
                                   uint32_t dwFlags)
{
    return Report([&]() -> std::uint32_t {
        if (!pcbDataLen)
            return ERROR_INVALID_PARAMETER;
        if (dwFlags)
            return NTE_BAD_FLAGS;
        const auto context = Registry().Context(hProv);
        if (!context)
            return NTE_BAD_UID;
        // The container's name, and the file that holds it, which is what a
        // person looks for when a container must be mended.
        const QByteArray &container = context->Container.isEmpty() ? context->Named : context->Container;
        // A context with no name at all still answers PP_CONTAINER, with an empty text of one
        // byte, the terminating zero. PP_UNIQUE_CONTAINER is refused for it, since there is no
        // name to make a path from. The path is worked out from the name alone, so the file need
        // not exist.
        QByteArray value;
        if (dwParam == PP_CONTAINER)
            value = container;
        else if (dwParam == PP_UNIQUE_CONTAINER && !container.isEmpty())
            value = QFile::encodeName(ContainerPath(container));
        else
            return NTE_BAD_TYPE;
        return CopyOut(value, pbData, pcbDataLen);
    });
}

VORN_CSP_EXPORT int CPSetKeyParam(HCRYPTPROV, HCRYPTKEY, uint32_t, const uint8_t *, uint32_t)
{
    return Report([] { return NTE_NOT_SUPPORTED; });
}

VORN_CSP_EXPORT int CPGetKeyParam(HCRYPTPROV, HCRYPTKEY, uint32_t, uint8_t *, uint32_t *, uint32_t)
{
    return Report([] { return NTE_NOT_SUPPORTED; });
}

VORN_CSP_EXPORT int CPDeriveKey(HCRYPTPROV, ALG_ID, HCRYPTHASH, uint32_t, HCRYPTKEY *phKey)
{
    // Zeroed even though the call fails, so that a caller who overlooks the result holds no stray
    // number as a key.
    if (phKey)
        *phKey = 0;
    return Report([] { return NTE_NOT_SUPPORTED; });
}

VORN_CSP_EXPORT int CPCreateHash(HCRYPTPROV, ALG_ID, HCRYPTKEY, uint32_t, HCRYPTHASH *phHash)
{
    if (phHash)
        *phHash = 0;
    return Report([] { return NTE_NOT_SUPPORTED; });
}

VORN_CSP_EXPORT int CPDestroyHash(HCRYPTPROV, HCRYPTHASH)
{
    // CPCreateHash always fails, so no hash handle exists, and the functions that take one answer
    // that the handle is bad rather than that the call is unsupported.
    return Report([] { return NTE_BAD_HASH; });
}

VORN_CSP_EXPORT int CPGetHashParam(HCRYPTPROV, HCRYPTHASH, uint32_t, uint8_t *, uint32_t *, uint32_t)
{
    return Report([] { return NTE_BAD_HASH; });
}

VORN_CSP_EXPORT int CPHashData(HCRYPTPROV, HCRYPTHASH, const uint8_t *, uint32_t, uint32_t)
{
    return Report([] { return NTE_BAD_HASH; });
}

VORN_CSP_EXPORT int CPSignHash(HCRYPTPROV, HCRYPTHASH, uint32_t, const uint16_t *, uint32_t, uint8_t *,
                               uint32_t *)
{
    return Report([] { return NTE_BAD_HASH; });
}

VORN_CSP_EXPORT int CPVerifySignature(HCRYPTPROV, HCRYPTHASH, const uint8_t *, uint32_t, HCRYPTKEY,
                                      const uint16_t *, uint32_t)
{
    // Fails for any input, so no signature is ever reported as valid.
    return Report([] { return NTE_BAD_HASH; });
}

} // extern "C"

// The exports keep the exact types the client resolves them with.
#define VORN_CSP_SAME_TYPE(name) static_assert(std::is_same_v<decltype(&name), PFN_##name>);
// The client finds these functions by name at run time, when nothing compares their types. A
// signature that drifts from its PFN_ type in the header fails to compile here instead, so a new
// export needs its line in this list.
VORN_CSP_SAME_TYPE(CPAcquireContext)
VORN_CSP_SAME_TYPE(CPReleaseContext)
VORN_CSP_SAME_TYPE(CPSetProvParam)
VORN_CSP_SAME_TYPE(CPGetProvParam)
VORN_CSP_SAME_TYPE(CPSetKeyParam)
VORN_CSP_SAME_TYPE(CPGetKeyParam)
VORN_CSP_SAME_TYPE(CPDestroyKey)
VORN_CSP_SAME_TYPE(CPExportKey)
VORN_CSP_SAME_TYPE(CPGenKey)
VORN_CSP_SAME_TYPE(CPGetUserKey)
VORN_CSP_SAME_TYPE(CPDeriveKey)
VORN_CSP_SAME_TYPE(CPImportKey)
VORN_CSP_SAME_TYPE(CPDecrypt)
VORN_CSP_SAME_TYPE(CPEncrypt)
VORN_CSP_SAME_TYPE(CPCreateHash)
VORN_CSP_SAME_TYPE(CPDestroyHash)
VORN_CSP_SAME_TYPE(CPGetHashParam)
VORN_CSP_SAME_TYPE(CPHashData)
VORN_CSP_SAME_TYPE(CPSignHash)
VORN_CSP_SAME_TYPE(CPVerifySignature)
#undef VORN_CSP_SAME_TYPE
