#pragma once
// OpenSSL's libcrypto, opened the first time a digest, MAC or cipher needs
// it rather than when this library loads: most programs that link the
// encoding library never hash or encrypt, and libcrypto costs each process
// that loads it some 17,000 relocations and 3,000 symbol lookups before
// main. The functions keep the types OpenSSL's headers declare; each is
// found by name in the libcrypto the build was made against.

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

// RC4 and MD4 are left out of libcrypto's default provider; their low-level
// routines are still part of the library, marked deprecated. (A definition of
// OPENSSL_SUPPRESS_DEPRECATED here would come too late when another source
// of the same unity batch has included the OpenSSL headers first.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md4.h>
#include <openssl/rc4.h>

namespace VorskEncoding::Detail {

struct CryptoLibrary {
    // Errors.
    decltype(&::ERR_get_error) ERR_get_error;
    decltype(&::ERR_error_string_n) ERR_error_string_n;
    decltype(&::ERR_clear_error) ERR_clear_error;
    // Digests.
    decltype(&::EVP_md5) EVP_md5;
    decltype(&::EVP_sha1) EVP_sha1;
    decltype(&::EVP_MD_get_size) EVP_MD_get_size;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
    // Message authentication codes.
    decltype(&::EVP_MAC_fetch) EVP_MAC_fetch;
    decltype(&::EVP_MAC_free) EVP_MAC_free;
    decltype(&::EVP_MAC_CTX_new) EVP_MAC_CTX_new;
    decltype(&::EVP_MAC_CTX_free) EVP_MAC_CTX_free;
    decltype(&::EVP_MAC_CTX_get_mac_size) EVP_MAC_CTX_get_mac_size;
    decltype(&::EVP_MAC_init) EVP_MAC_init;
    decltype(&::EVP_MAC_update) EVP_MAC_update;
    decltype(&::EVP_MAC_final) EVP_MAC_final;
    decltype(&::OSSL_PARAM_construct_utf8_string) OSSL_PARAM_construct_utf8_string;
    decltype(&::OSSL_PARAM_construct_end) OSSL_PARAM_construct_end;
    // MD4.
    decltype(&::MD4_Init) MD4_Init;
    decltype(&::MD4_Update) MD4_Update;
    decltype(&::MD4_Final) MD4_Final;
    // The RC4 cipher.
    decltype(&::RC4_set_key) RC4_set_key;
    decltype(&::RC4) RC4;
};

// The functions, libcrypto being opened at the first call of the process.
// Raises EncodingException (CRYPTO_FAILURE) when it cannot be opened or
// lacks one of them; a later call tries again.
const CryptoLibrary& Crypto();

}  // namespace VorskEncoding::Detail

#pragma GCC diagnostic pop
