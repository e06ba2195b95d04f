#pragma once
// The base library's in-memory buffer: a binary stream buffer over one
// growable byte array, with independent put and get positions. It serves
// the message catalogue, small in-memory records and tests; the files
// library offers the chunked, disk-spilling and file-backed buffers.

#include <VorskBase/VorskBaseExport.h>
#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Vorsk {

class VORSKBASE_EXPORT ByteStreamBuf : public BinaryStreamBuf {
public:
    ByteStreamBuf() = default;
    // Starts with a copy of `bytes`: get at 0, put at the end.
    explicit ByteStreamBuf(std::string_view bytes);

    // All bytes held, whatever the positions.
    const std::string& Bytes() const { return m_Bytes; }

protected:
    // Writes at the put position, overwriting or extending the data. Data
    // beyond 4 GiB - 1 bytes is refused (a short put).
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override { return m_PutPosition; }
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override { return m_GetPosition; }
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    void vFlush() override {}
    void vClear() override;
    void vClearMemory() override;
    // Drops the data after the put position.
    void vClearEnd() override;
    std::uint32_t vSize() const override { return static_cast<std::uint32_t>(m_Bytes.size()); }
    bool vEndOfFile() const override { return m_GetPosition >= m_Bytes.size(); }

private:
    // A seek target inside 0 .. size; outside it throws BinaryStreamException.
    std::uint32_t Target(std::uint32_t current, std::uint32_t offset, Origin origin, Direction direction) const;

    std::string m_Bytes;
    std::uint32_t m_PutPosition = 0;
    std::uint32_t m_GetPosition = 0;
};

} // namespace Vorsk
