/* The C interface of a cryptographic service provider as the client calls
 * it: the entry points of the CryptoAPI provider interface, with fixed-width
 * types in place of the Windows ones. The client loads a provider library
 * at run time and resolves these names; the stand-in provider exports them.
 *
 * A failing entry point returns 0 and leaves its error code (one of the
 * NTE_ codes below, as on Windows) in the calling thread's errno. */
#ifndef VORN_CSP_H
#define VORN_CSP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_CSP_EXPORT __attribute__((visibility("default")))

typedef uint32_t HCRYPTPROV; /* 0 is never a context */
typedef uint32_t HCRYPTKEY;  /* 0 is never a key */
typedef uint32_t HCRYPTHASH;
typedef uint32_t ALG_ID;

/* The kinds of key pair a container holds. */
#define AT_KEYEXCHANGE 1u
#define AT_SIGNATURE 2u

/* CPAcquireContext flags. */
#define CRYPT_VERIFYCONTEXT 0xF0000000u
#define CRYPT_NEWKEYSET 0x00000008u
#define CRYPT_DELETEKEYSET 0x00000010u
#define CRYPT_SILENT 0x00000040u

/* CPGetProvParam parameters: the container's name, and the name that
 * tells it apart from every other (the stand-in gives its file). */
#define PP_CONTAINER 6u
#define PP_UNIQUE_CONTAINER 36u

/* Key blob types. */
#define SIMPLEBLOB 0x1u
#define PUBLICKEYBLOB 0x6u

/* Error codes. */
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_MORE_DATA 234u
#define NTE_BAD_UID 0x80090001u
#define NTE_BAD_HASH 0x80090002u
#define NTE_BAD_KEY 0x80090003u
#define NTE_BAD_LEN 0x80090004u
#define NTE_BAD_DATA 0x80090005u
#define NTE_BAD_ALGID 0x80090008u
#define NTE_BAD_FLAGS 0x80090009u
#define NTE_BAD_TYPE 0x8009000Au
#define NTE_NO_KEY 0x8009000Du
#define NTE_NO_MEMORY 0x8009000Eu
#define NTE_EXISTS 0x8009000Fu
#define NTE_PERM 0x80090010u
#define NTE_BAD_KEYSET 0x80090016u
#define NTE_BAD_KEYSET_PARAM 0x8009001Fu
#define NTE_FAIL 0x80090020u
#define NTE_NOT_SUPPORTED 0x80090029u

typedef int (*PFN_CPAcquireContext)(HCRYPTPROV *phProv, const char *szContainer, uint32_t dwFlags,
                                    void *pVTable);
typedef int (*PFN_CPReleaseContext)(HCRYPTPROV hProv, uint32_t dwFlags);
typedef int (*PFN_CPSetProvParam)(HCRYPTPROV hProv, uint32_t dwParam, const uint8_t *pbData,
                                  uint32_t dwFlags);
typedef int (*PFN_CPGetProvParam)(HCRYPTPROV hProv, uint32_t dwParam, uint8_t *pbData, uint32_t *pcbDataLen,
                                  uint32_t dwFlags);
typedef int (*PFN_CPSetKeyParam)(HCRYPTPROV hProv, HCRYPTKEY hKey, uint32_t dwParam, const uint8_t *pbData,
                                 uint32_t dwFlags);
typedef int (*PFN_CPGetKeyParam)(HCRYPTPROV hProv, HCRYPTKEY hKey, uint32_t dwParam, uint8_t *pbData,
                                 uint32_t *pcbDataLen, uint32_t dwFlags);
typedef int (*PFN_CPDestroyKey)(HCRYPTPROV hProv, HCRYPTKEY hKey);
typedef int (*PFN_CPExportKey)(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTKEY hPubKey, uint32_t dwBlobType,
                               uint32_t dwFlags, uint8_t *pbData, uint32_t *pcbDataLen);
typedef int (*PFN_CPGenKey)(HCRYPTPROV hProv, ALG_ID Algid, uint32_t dwFlags, HCRYPTKEY *phKey);
typedef int (*PFN_CPGetUserKey)(HCRYPTPROV hProv, uint32_t dwKeySpec, HCRYPTKEY *phUserKey);
typedef int (*PFN_CPDeriveKey)(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, uint32_t dwFlags,
                               HCRYPTKEY *phKey);
typedef int (*PFN_CPImportKey)(HCRYPTPROV hProv, const uint8_t *pbData, uint32_t cbDataLen, HCRYPTKEY hPubKey,
                               uint32_t dwFlags, HCRYPTKEY *phKey);
typedef int (*PFN_CPDecrypt)(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, int fFinal, uint32_t dwFlags,
                             uint8_t *pbData, uint32_t *pcbDataLen);
typedef int (*PFN_CPEncrypt)(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, int fFinal, uint32_t dwFlags,
                             uint8_t *pbData, uint32_t *pcbDataLen, uint32_t cbBufLen);
typedef int (*PFN_CPCreateHash)(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, uint32_t dwFlags,
                                HCRYPTHASH *phHash);
typedef int (*PFN_CPDestroyHash)(HCRYPTPROV hProv, HCRYPTHASH hHash);
typedef int (*PFN_CPGetHashParam)(HCRYPTPROV hProv, HCRYPTHASH hHash, uint32_t dwParam, uint8_t *pbData,
                                  uint32_t *pcbDataLen, uint32_t dwFlags);
typedef int (*PFN_CPHashData)(HCRYPTPROV hProv, HCRYPTHASH hHash, const uint8_t *pbData, uint32_t cbDataLen,
                              uint32_t dwFlags);
typedef int (*PFN_CPSignHash)(HCRYPTPROV hProv, HCRYPTHASH hHash, uint32_t dwKeySpec,
                              const uint16_t *szDescription, uint32_t dwFlags, uint8_t *pbSignature,
                              uint32_t *pcbSigLen);
typedef int (*PFN_CPVerifySignature)(HCRYPTPROV hProv, HCRYPTHASH hHash, const uint8_t *pbSignature,
                                     uint32_t cbSigLen, HCRYPTKEY hPubKey, const uint16_t *szDescription,
                                     uint32_t dwFlags);

#ifdef __cplusplus
}
#endif

#endif /* VORN_CSP_H */
