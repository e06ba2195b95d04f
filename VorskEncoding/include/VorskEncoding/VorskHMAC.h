#pragma once
// Keyed message authentication codes (HMAC-MD5, HMAC-SHA-1, RFC 2104) as
// published, computed by libcrypto.
//
// The key is read once, when the object is made, and lives only inside the
// cryptography back end's context, which wipes it when the object goes;
// the library's own copies are wiped as soon as they are handed over. Any
// key length is accepted, none included.
//
// Hash reads its input from the read position to the end and appends the
// MAC (16 or 20 bytes) to the output; every call starts a new MAC with the
// same key.

#include <VorskEncoding/VorskEncodingExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace VorskEncoding {

enum HMACAlgo : std::int32_t {
    HMAC_MD5 = 0,
    HMAC_SHA1 = 1,
};

class VORSKENCODING_EXPORT BaseHMAC : public Vorsk::RefCounted {
public:
    ~BaseHMAC() override;

    // The MAC length in bytes.
    virtual std::uint32_t GetHashSize() const = 0;
    virtual void Hash(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) = 0;

protected:
    BaseHMAC() = default;
};

// A new HMAC keyed with the next `keyLength` bytes of `key` (from its read
// position). An unknown algorithm, or a key buffer that ends before
// `keyLength` bytes, raises EncodingException.
VORSKENCODING_EXPORT Vorsk::SmartPtr<BaseHMAC> CreateHMAC(HMACAlgo algorithm, Vorsk::BinaryStreamBuf& key,
                                                          std::uint32_t keyLength);

} // namespace VorskEncoding
