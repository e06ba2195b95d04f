/*
 * Runs whole buffers through a cipher and creates the RC4 one. The stream forms of Encrypt and
 * Decrypt read up to one working size, call the virtual block form on it and write the result,
 * until the source delivers nothing. CreateEncryptor reads the key during the call. The RC4 object
 * carries its keystream position from call to call, so one object serves one continuous stream in
 * one direction.
 */
#include <VorskEncoding/VorskEncryption.h>

#include "VorskEncodingCommon.h"

#include "VorskCryptoLibrary.h"

#include <cstring>
#include <memory>

namespace VorskEncoding {

BaseEncryption::~BaseEncryption() = default;

void BaseEncryption::Encrypt(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    // Must be above 0: a request for 0 bytes would look like the end of the source.
    const std::uint32_t size = GetWorkingSize();
    const auto block = std::make_unique<std::uint8_t[]>(size);
    for (;;) {
        const std::uint32_t count = source.Get(block.get(), size);
        if (count == 0)
            break;
        // Source and target are the same block, so a cipher's block form must be able to work in
        // place.
        Encrypt(block.get(), block.get(), count);
        target.Write(block.get(), count);
    }
    ::explicit_bzero(block.get(), size);
}

void BaseEncryption::Decrypt(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    const std::uint32_t size = GetWorkingSize();
    const auto block = std::make_unique<std::uint8_t[]>(size);
    for (;;) {
        const std::uint32_t count = source.Get(block.get(), size);
        if (count == 0)
            break;
        Decrypt(block.get(), block.get(), count);
        target.Write(block.get(), count);
    }
    ::explicit_bzero(block.get(), size);
}

namespace {

// RC4 through libcrypto's low-level routines (the cipher is left out of its
// default provider).
class RC4Encryption final : public BaseEncryption {
public:
    static constexpr std::uint32_t WORKING_SIZE = 4096;

    RC4Encryption(Vorsk::BinaryStreamBuf& key, std::uint32_t keyLength)
    {
        // The key schedule reads the key cyclically: it needs at least one byte.
        if (keyLength == 0)
            VORSK_ENCODING_FAIL(EncodingMessages::EMPTY_KEY, "RC4");
        Detail::SecretBytes keyBytes(keyLength);
        Detail::ReadKey(key, keyBytes);
        Detail::Crypto().RC4_set_key(&m_Key, static_cast<int>(keyBytes.Size()), keyBytes.Data());
    }
    ~RC4Encryption() override { ::explicit_bzero(&m_Key, sizeof m_Key); }

    std::uint32_t GetWorkingSize() const override { return WORKING_SIZE; }

    void Encrypt(const void* source, void* target, std::uint32_t count) override
    {
        // Advances the state in m_Key by `count` bytes, so a message split across calls gives the
        // same output as one call.
        Detail::Crypto().RC4(&m_Key, count, static_cast<const unsigned char*>(source),
                             static_cast<unsigned char*>(target));
    }
    void Decrypt(const void* source, void* target, std::uint32_t count) override
    {
        // RC4 XORs the data with its keystream, so decrypting is the same operation. It needs an
        // object newly made from the same key: one that has already encrypted is further along the
        // keystream.
        Detail::Crypto().RC4(&m_Key, count, static_cast<const unsigned char*>(source),
                             static_cast<unsigned char*>(target));
    }

private:
    RC4_KEY m_Key;
};

} // namespace

Vorsk::SmartPtr<BaseEncryption> CreateEncryptor(EncryptAlgo algorithm, Vorsk::BinaryStreamBuf& key,
                                                std::uint32_t keyLength)
{
    if (algorithm == ENCRYPT_RC4)
        return new RC4Encryption(key, keyLength);
    VORSK_ENCODING_FAIL(EncodingMessages::UNKNOWN_ENCRYPTION_ALGORITHM, static_cast<std::int32_t>(algorithm));
}

} // namespace VorskEncoding
