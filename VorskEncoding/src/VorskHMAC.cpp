/*
 * Computes HMACs with MD5 or SHA-1 through libcrypto's EVP_MAC interface. CreateHMAC picks the
 * digest name; the constructor reads the key, binds key and digest to a context and records the
 * MAC size. Each Hash call then reads its input to the end and writes one raw MAC from that same
 * context, so the key is read only once. Calls on one object share the context and must not
 * overlap.
 */
#include <VorskEncoding/VorskHMAC.h>

#include "VorskEncodingCommon.h"

#include "VorskCryptoLibrary.h"

#include <memory>

namespace VorskEncoding {

BaseHMAC::~BaseHMAC() = default;

namespace {

struct MacDeleter {
    void operator()(EVP_MAC* mac) const { Detail::Crypto().EVP_MAC_free(mac); }
};
struct MacContextDeleter {
    // Freeing the context wipes the key it holds.
    void operator()(EVP_MAC_CTX* context) const { Detail::Crypto().EVP_MAC_CTX_free(context); }
};

class OpenSslHMAC final : public BaseHMAC {
public:
    OpenSslHMAC(const char* digestName, Vorsk::BinaryStreamBuf& key, std::uint32_t keyLength)
    {
        Detail::SecretBytes keyBytes(keyLength);
        Detail::ReadKey(key, keyBytes);

        const Detail::CryptoLibrary& crypto = Detail::Crypto();
        // The context takes its own reference to the algorithm, so this one can be released when
        // the constructor ends.
        const std::unique_ptr<EVP_MAC, MacDeleter> mac(crypto.EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
        if (mac == nullptr)
            VORSK_ENCODING_CRYPTO_FAIL("EVP_MAC_fetch");
        m_Context.reset(crypto.EVP_MAC_CTX_new(mac.get()));
        if (m_Context == nullptr)
            VORSK_ENCODING_CRYPTO_FAIL("EVP_MAC_CTX_new");
        // EVP_MAC_init finds the end of the list by its end marker; the length of 0 given for the
        // name makes OpenSSL measure the string itself.
        OSSL_PARAM params[] = {
            crypto.OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digestName), 0),
            crypto.OSSL_PARAM_construct_end(),
        };
        // A null key would mean "keep the previous key": an empty key is
        // passed as a valid pointer with length 0.
        static const std::uint8_t noKey = 0;
        const std::uint8_t* keyData = keyBytes.Size() != 0 ? keyBytes.Data() : &noKey;
        if (crypto.EVP_MAC_init(m_Context.get(), keyData, keyBytes.Size(), params) != 1)
            VORSK_ENCODING_CRYPTO_FAIL("EVP_MAC_init");
        // Asked for only after init has bound the digest, which decides the size: 16 bytes for
        // MD5, 20 for SHA-1.
        m_Size = static_cast<std::uint32_t>(crypto.EVP_MAC_CTX_get_mac_size(m_Context.get()));
        m_Fresh = true;
    }

    std::uint32_t GetHashSize() const override { return m_Size; }

    void Hash(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) override
    {
        // Re-initialising without a key starts a new MAC with the same key.
        if (!m_Fresh && Detail::Crypto().EVP_MAC_init(m_Context.get(), nullptr, 0, nullptr) != 1)
            VORSK_ENCODING_CRYPTO_FAIL("EVP_MAC_init");
        // Cleared before any input is fed, so a Hash that throws halfway makes the next call
        // re-initialise instead of continuing the partial MAC.
        m_Fresh = false;
        Detail::ForEachBlock(input, [this](const std::uint8_t* bytes, std::uint32_t count) {
            if (Detail::Crypto().EVP_MAC_update(m_Context.get(), bytes, count) != 1)
                VORSK_ENCODING_CRYPTO_FAIL("EVP_MAC_update");
        });
        std::uint8_t mac[EVP_MAX_MD_SIZE];
        std::size_t size = 0;
        if (Detail::Crypto().EVP_MAC_final(m_Context.get(), mac, &size, sizeof mac) != 1)
            VORSK_ENCODING_CRYPTO_FAIL("EVP_MAC_final");
        output.Write(mac, static_cast<std::uint32_t>(size));
    }

private:
    std::unique_ptr<EVP_MAC_CTX, MacContextDeleter> m_Context;
    std::uint32_t m_Size = 0;
    // Whether the context is initialised and nothing has been fed to it.
    bool m_Fresh = false;
};

} // namespace

Vorsk::SmartPtr<BaseHMAC> CreateHMAC(HMACAlgo algorithm, Vorsk::BinaryStreamBuf& key, std::uint32_t keyLength)
{
    switch (algorithm) {
    case HMAC_MD5:
        return new OpenSslHMAC(OSSL_DIGEST_NAME_MD5, key, keyLength);
    case HMAC_SHA1:
        return new OpenSslHMAC(OSSL_DIGEST_NAME_SHA1, key, keyLength);
    }
    VORSK_ENCODING_FAIL(EncodingMessages::UNKNOWN_HMAC_ALGORITHM, static_cast<std::int32_t>(algorithm));
}

} // namespace VorskEncoding
