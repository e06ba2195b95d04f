#pragma once
// OEncryptedBuffer: an output buffer whose bytes leave encrypted. Every
// byte put into it is encrypted with the cipher, which runs on from its
// current position, and appended to the target buffer at once; nothing is
// held back, so there is nothing to flush. Its working block (the cipher's
// working size) is wiped when the buffer goes, so no plain text lingers.
//
// Every other operation is the target's own (positions, size, reads). The
// buffer holds a counted reference to the cipher; the target is the
// caller's and must outlive the buffer.

#include <VorskEncoding/VorskEncodingExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>

namespace VorskEncoding {

class BaseEncryption;

class VORSKENCODING_EXPORT OEncryptedBuffer : public Vorsk::BinaryStreamBufWrapper {
public:
    OEncryptedBuffer(const Vorsk::SmartPtr<BaseEncryption>& cipher, Vorsk::BinaryStreamBuf& target);
    ~OEncryptedBuffer() override;

    OEncryptedBuffer(const OEncryptedBuffer&) = delete;
    OEncryptedBuffer& operator=(const OEncryptedBuffer&) = delete;

protected:
    // Encrypts and forwards in working blocks; returns what the target took.
    std::uint32_t vPut(const void* source, std::uint32_t count) override;

private:
    Vorsk::SmartPtr<BaseEncryption> m_Cipher;
    std::unique_ptr<std::uint8_t[]> m_Block;
    std::uint32_t m_BlockSize;
};

} // namespace VorskEncoding
