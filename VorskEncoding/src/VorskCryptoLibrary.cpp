/*
 * Finds libcrypto's functions at run time and gathers their addresses in one table. Crypto() is
 * the way in: its first call runs OpenCrypto, which opens the library and looks up each name, and
 * later calls hand back the same table. A failure at either step goes through FailToOpenCrypto, so
 * a returned table has every looked-up pointer set.
 */
#include "VorskCryptoLibrary.h"

#include "VorskEncodingCommon.h"

#include <dlfcn.h>

namespace VorskEncoding::Detail {

namespace {

// Takes the reason from dlerror, not from libcrypto's error queue: FailCrypto calls Crypto() and
// would re-enter the static initialisation still under way.
[[noreturn]] void FailToOpenCrypto(const char* call)
{
    const char* reason = ::dlerror();
    VORSK_ENCODING_FAIL(EncodingMessages::CRYPTO_FAILURE, call, reason != nullptr ? reason : "no reason given");
}

// The pointer type comes from the field passed as `function`, and the cast accepts any address, so
// the compiler cannot notice a name paired with the wrong field.
template <class Function>
void FindCryptoFunction(void* library, const char* name, Function& function)
{
    ::dlerror();
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr)
        FailToOpenCrypto(name);
}

CryptoLibrary OpenCrypto()
{
    // Opened for the life of the process: its functions' state (providers,
    // error queues) outlives any one caller.
    void* library = ::dlopen(VORSK_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        FailToOpenCrypto("dlopen " VORSK_LIBCRYPTO_SONAME);
    // A field added to CryptoLibrary needs its own lookup below, or it stays null from this
    // value-initialisation.
    CryptoLibrary crypto{};
    FindCryptoFunction(library, "ERR_get_error", crypto.ERR_get_error);
    FindCryptoFunction(library, "ERR_error_string_n", crypto.ERR_error_string_n);
    FindCryptoFunction(library, "ERR_clear_error", crypto.ERR_clear_error);
    FindCryptoFunction(library, "EVP_md5", crypto.EVP_md5);
    FindCryptoFunction(library, "EVP_sha1", crypto.EVP_sha1);
    FindCryptoFunction(library, "EVP_MD_get_size", crypto.EVP_MD_get_size);
    FindCryptoFunction(library, "EVP_MD_CTX_new", crypto.EVP_MD_CTX_new);
    FindCryptoFunction(library, "EVP_MD_CTX_free", crypto.EVP_MD_CTX_free);
    FindCryptoFunction(library, "EVP_DigestInit_ex", crypto.EVP_DigestInit_ex);
    FindCryptoFunction(library, "EVP_DigestUpdate", crypto.EVP_DigestUpdate);
    FindCryptoFunction(library, "EVP_DigestFinal_ex", crypto.EVP_DigestFinal_ex);
    FindCryptoFunction(library, "EVP_MAC_fetch", crypto.EVP_MAC_fetch);
    FindCryptoFunction(library, "EVP_MAC_free", crypto.EVP_MAC_free);
    FindCryptoFunction(library, "EVP_MAC_CTX_new", crypto.EVP_MAC_CTX_new);
    FindCryptoFunction(library, "EVP_MAC_CTX_free", crypto.EVP_MAC_CTX_free);
    FindCryptoFunction(library, "EVP_MAC_CTX_get_mac_size", crypto.EVP_MAC_CTX_get_mac_size);
    FindCryptoFunction(library, "EVP_MAC_init", crypto.EVP_MAC_init);
    FindCryptoFunction(library, "EVP_MAC_update", crypto.EVP_MAC_update);
    FindCryptoFunction(library, "EVP_MAC_final", crypto.EVP_MAC_final);
    FindCryptoFunction(library, "OSSL_PARAM_construct_utf8_string", crypto.OSSL_PARAM_construct_utf8_string);
    FindCryptoFunction(library, "OSSL_PARAM_construct_end", crypto.OSSL_PARAM_construct_end);
    FindCryptoFunction(library, "MD4_Init", crypto.MD4_Init);
    FindCryptoFunction(library, "MD4_Update", crypto.MD4_Update);
    FindCryptoFunction(library, "MD4_Final", crypto.MD4_Final);
    FindCryptoFunction(library, "RC4_set_key", crypto.RC4_set_key);
    FindCryptoFunction(library, "RC4", crypto.RC4);
    return crypto;
}

}  // namespace

const CryptoLibrary& Crypto()
{
    // Concurrent first callers wait for one initialisation; an exception leaves the static
    // uninitialised, which is what lets a later call retry.
    static const CryptoLibrary crypto = OpenCrypto();
    return crypto;
}

}  // namespace VorskEncoding::Detail
