/*
 * Encrypts what is put into it and passes the result on to the wrapped target, one block at a
 * time, leaving the caller's bytes unchanged.
 */
#include <VorskEncoding/VorskEncryptedBuffer.h>

#include <VorskEncoding/VorskEncryption.h>

#include <algorithm>
#include <cstring>

namespace VorskEncoding {

// A working size of 0 is raised to 1, since vPut would otherwise take chunks of 0 bytes and never
// advance.
OEncryptedBuffer::OEncryptedBuffer(const Vorsk::SmartPtr<BaseEncryption>& cipher, Vorsk::BinaryStreamBuf& target)
    : BinaryStreamBufWrapper(target), m_Cipher(cipher), m_BlockSize(std::max<std::uint32_t>(1, cipher->GetWorkingSize()))
{
    m_Block = std::make_unique<std::uint8_t[]>(m_BlockSize);
}

OEncryptedBuffer::~OEncryptedBuffer()
{
    ::explicit_bzero(m_Block.get(), m_BlockSize);
}

std::uint32_t OEncryptedBuffer::vPut(const void* source, std::uint32_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    std::uint32_t written = 0;
    while (written < count) {
        // With a block of 4096, a put of 10000 bytes goes out as 4096, 4096 and 1808.
        const std::uint32_t chunk = std::min(m_BlockSize, count - written);
        m_Cipher->Encrypt(bytes + written, m_Block.get(), chunk);
        const std::uint32_t taken = BinaryStreamBufWrapper::vPut(m_Block.get(), chunk);
        written += taken;
        // The cipher has run past bytes the target refused: the caller sees
        // the short count.
        if (taken < chunk)
            break;
    }
    return written;
}

} // namespace VorskEncoding
