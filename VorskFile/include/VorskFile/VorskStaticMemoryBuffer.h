#pragma once
// A buffer over memory that the caller owns, of fixed size, writable or
// read-only.
//
// All of the memory counts as data from the start: reads do not depend on
// what was written. Writes store what fits and return the shorter count
// (Write then throws BinaryStreamPutEOFException). Writing to read-only
// memory, asking for its write position or seeking it, and emptying the
// buffer in any way are programming errors (std::logic_error). The buffer
// must not outlive the memory; it frees nothing.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>

namespace VorskFile {

class VORSKFILE_EXPORT StaticMemoryBuffer : public Vorsk::BinaryStreamBuf {
public:
    StaticMemoryBuffer(void* data, std::uint32_t size);
    StaticMemoryBuffer(const void* data, std::uint32_t size);

    StaticMemoryBuffer(const StaticMemoryBuffer&) = delete;
    StaticMemoryBuffer& operator=(const StaticMemoryBuffer&) = delete;

    bool IsReadOnly() const { return m_ReadOnly; }

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override;
    // Seeks stay inside the memory (SeekOutOfRangeException otherwise).
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override { return m_ReadPosition; }
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    void vFlush() override {}
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    std::uint32_t vSize() const override { return m_Size; }
    bool vEndOfFile() const override { return m_ReadPosition >= m_Size; }
    // Copies from the read position; the read position moves by what the
    // target took, which is the result.
    std::uint32_t vCopy(std::u16string& target, std::uint32_t count) override;
    std::uint32_t vCopy(std::string& target, std::uint32_t count) override;
    std::uint32_t vCopy(Vorsk::BaseBinaryStreamBuf& target, std::uint32_t count) override;

private:
    std::uint32_t m_Size;
    std::uint32_t m_ReadPosition = 0;
    std::uint32_t m_WritePosition = 0;
    std::uint8_t* m_Data;
    bool m_ReadOnly;
};

} // namespace VorskFile
