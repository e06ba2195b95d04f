/*
 * Computes MD5, SHA-1 and MD4 digests of what a buffer still has to deliver. CreateHasher returns
 * one of two classes: OpenSslHashing drives the EVP interface for MD5 and SHA-1, and Md4Hashing
 * uses the low-level MD4 routines. In both, Hash starts a fresh computation, feeds the input block
 * by block and writes the raw digest, so one object can hash several inputs in turn.
 */
#include <VorskEncoding/VorskHashing.h>

#include "VorskEncodingCommon.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md4.h>

#include <memory>

namespace VorskEncoding {

BaseHashing::~BaseHashing() = default;

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class OpenSslHashing final : public BaseHashing {
public:
    explicit OpenSslHashing(const EVP_MD* digest) : m_Digest(digest), m_Context(EVP_MD_CTX_new())
    {
        if (m_Context == nullptr)
            VORSK_ENCODING_CRYPTO_FAIL("EVP_MD_CTX_new");
    }

    std::uint32_t GetHashSize() const override { return static_cast<std::uint32_t>(EVP_MD_get_size(m_Digest)); }

    void Hash(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) override
    {
        // Initialising here discards whatever an earlier call left in the reused context, even one
        // that threw halfway.
        if (EVP_DigestInit_ex(m_Context.get(), m_Digest, nullptr) != 1)
            VORSK_ENCODING_CRYPTO_FAIL("EVP_DigestInit_ex");
        Detail::ForEachBlock(input, [this](const std::uint8_t* bytes, std::uint32_t count) {
            if (EVP_DigestUpdate(m_Context.get(), bytes, count) != 1)
                VORSK_ENCODING_CRYPTO_FAIL("EVP_DigestUpdate");
        });
        // The buffer fits the largest digest; `size` receives the real length, 16 for MD5 or 20
        // for SHA-1, and only that much is written.
        std::uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_Context.get(), digest, &size) != 1)
            VORSK_ENCODING_CRYPTO_FAIL("EVP_DigestFinal_ex");
        output.Write(digest, size);
    }

private:
    // Not owned: EVP_md5 and EVP_sha1 return pointers to static objects that are not to be freed.
    const EVP_MD* m_Digest;
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> m_Context;
};

// MD4: OpenSSL 3 offers it only through its legacy provider, which the
// process's default library context need not load; the low-level call
// computes it in any case.
class Md4Hashing final : public BaseHashing {
public:
    std::uint32_t GetHashSize() const override { return MD4_DIGEST_LENGTH; }

    void Hash(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) override
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // The state is local to the call, so nothing carries over from one Hash to the next.
        MD4_CTX context;
        MD4_Init(&context);
        Detail::ForEachBlock(input, [&context](const std::uint8_t* bytes, std::uint32_t count) {
            MD4_Update(&context, bytes, count);
        });
        std::uint8_t digest[MD4_DIGEST_LENGTH];
        MD4_Final(digest, &context);
#pragma GCC diagnostic pop
        // The state and the digest may derive from a secret (a password).
        OPENSSL_cleanse(&context, sizeof context);
        output.Write(digest, sizeof digest);
        OPENSSL_cleanse(digest, sizeof digest);
    }
};

} // namespace

Vorsk::SmartPtr<BaseHashing> CreateHasher(HashAlgo algorithm)
{
    switch (algorithm) {
    case HASH_MD5:
        return new OpenSslHashing(EVP_md5());
    case HASH_SHA1:
        return new OpenSslHashing(EVP_sha1());
    case HASH_MD4:
        return new Md4Hashing;
    }
    VORSK_ENCODING_FAIL(EncodingMessages::UNKNOWN_HASH_ALGORITHM, static_cast<std::int32_t>(algorithm));
}

} // namespace VorskEncoding
