#pragma once
// Symmetric ciphers, computed by libcrypto. The one cipher the system uses
// is RC4, a stream cipher: encrypting and decrypting are the same
// operation, and the object keeps its keystream position between calls, so
// successive calls continue one stream (as a TLS connection's records do).
//
// The key is read once, when the object is made; the key schedule lives in
// the object and is wiped when the object goes, and the library's own copy
// of the key bytes is wiped as soon as the schedule is made.
//
// A cipher is used by one thread at a time.

#include <VorskEncoding/VorskEncodingExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace VorskEncoding {

enum EncryptAlgo : std::int32_t {
    ENCRYPT_RC4 = 2,
};

class VORSKENCODING_EXPORT BaseEncryption : public Vorsk::RefCounted {
public:
    ~BaseEncryption() override;

    // The number of bytes the cipher prefers to take at a time: the size of
    // the working block of an encrypting buffer (OEncryptedBuffer). Any
    // count may be passed to the calls below.
    virtual std::uint32_t GetWorkingSize() const = 0;

    // Transform `count` bytes of `source` into `target`; both may be the
    // same block.
    virtual void Encrypt(const void* source, void* target, std::uint32_t count) = 0;
    virtual void Decrypt(const void* source, void* target, std::uint32_t count) = 0;

    // Stream forms: read `source` from its read position to its end and
    // append the result to `target`, one working block at a time.
    void Encrypt(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target);
    void Decrypt(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target);

protected:
    BaseEncryption() = default;
};

// A new cipher keyed with the next `keyLength` bytes of `key` (from its read
// position). An unknown algorithm, a key buffer that ends before
// `keyLength` bytes, or an empty key raises EncodingException.
VORSKENCODING_EXPORT Vorsk::SmartPtr<BaseEncryption> CreateEncryptor(EncryptAlgo algorithm, Vorsk::BinaryStreamBuf& key,
                                                                     std::uint32_t keyLength);

} // namespace VorskEncoding
