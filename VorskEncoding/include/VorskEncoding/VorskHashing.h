#pragma once
// Message digests (MD5, SHA-1, and MD4 for the NT password hash) as
// published, computed by libcrypto.
//
// Hash reads its input from the read position to the end and appends the
// digest (16 bytes for MD5 and MD4, 20 for SHA-1) to the output. Every call starts
// a new digest, so equal input gives equal output. A hasher is used by one
// thread at a time.

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace VorskEncoding {

enum HashAlgo : std::int32_t {
    HASH_MD5 = 0,
    HASH_SHA1 = 1,
    // Broken as a hash; only for protocols that still prescribe it.
    HASH_MD4 = 2,
};

class BaseHashing : public Vorsk::RefCounted {
public:
    ~BaseHashing() override;

    // The digest length in bytes.
    virtual std::uint32_t GetHashSize() const = 0;
    virtual void Hash(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) = 0;

protected:
    BaseHashing() = default;
};

// A new hasher; an unknown number raises EncodingException.
Vorsk::SmartPtr<BaseHashing> CreateHasher(HashAlgo algorithm);

} // namespace VorskEncoding
