#pragma once
// InflatingInput: the decompressed view of a zlib-compressed document (level
// 1, memory level 8, 15 window bits, as every compressed document of the
// system is written), read forward through 65536-byte work buffers.
//
// Positions of the system's buffers are 32-bit: a document that inflates
// past MAX_INFLATED_SIZE bytes (4 GiB - 1) cannot be addressed, so the read
// that would pass it throws CorruptedDocumentException instead of letting
// positions wrap. Every read goes through that count: gets, copies and the
// forward seeks of the decompressor (which decode and drop bytes).
//
// As the decompressing buffer does, Size and TellG answer for the
// compressed side: their ratio is the share of the document read.

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

#include <cstdint>

namespace ZorvoConvertersNS {

class InflatingInput {
public:
    static constexpr std::uint64_t MAX_INFLATED_SIZE = 0xFFFFFFFF;

    // `compressed` stays the caller's and must outlive the view. `limit`
    // lowers the cap (tests).
    explicit InflatingInput(Vorsk::BinaryStreamBuf& compressed, std::uint64_t limit = MAX_INFLATED_SIZE);
    ~InflatingInput();

    InflatingInput(const InflatingInput&) = delete;
    InflatingInput& operator=(const InflatingInput&) = delete;

    // The decompressed bytes, from the start of the compressed stream.
    Vorsk::BinaryStreamBuf& Buffer() { return m_Capped; }

private:
    // Counts the bytes handed out since the last rewind.
    class CappedBuffer : public Vorsk::BinaryStreamBufWrapper {
    public:
        CappedBuffer(Vorsk::BinaryStreamBuf& inflater, std::uint64_t limit);

    protected:
        std::uint32_t vGet(void* destination, std::uint32_t count) override;
        // Forward only, as the decompressor: bytes to skip are read and
        // dropped through vGet.
        std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;

    private:
        // Reads and drops up to `count` bytes.
        void Skip(std::uint64_t count);

        const std::uint64_t m_Limit;
        std::uint64_t m_Delivered = 0;
    };

    static constexpr std::uint32_t WORK_BUFFER_SIZE = 65536;

    VorskCompression::ZLib m_ZLib;
    VorskCompression::ICompressedBuffer m_Inflater;
    CappedBuffer m_Capped;
};

} // namespace ZorvoConvertersNS
