#pragma once
// The document store's compression stage and its iterator.

#include "DocumentsManagerRecord.h"

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <limits>
#include <optional>

namespace DocumentsManagerNS {

// The compression stage: the caller's data compressed into a memory buffer
// that is kept and reused.
class CompressionStage {
public:
    CompressionStage() : m_Buffer(INITIAL_CAPACITY), m_ZLib(1, 8, 15), m_Compressor(&m_Buffer, &m_ZLib, RUN_BUFFER) {}

    // One zlib stream of everything in `data` from its beginning.
    Vorsk::BinaryStreamBuf& Compress(Vorsk::BinaryStreamBuf& data)
    {
        m_Buffer.Clear();
        data.SeekG(0);
        data.Copy(m_Compressor, std::numeric_limits<std::uint32_t>::max());
        m_Compressor.Flush();
        return m_Buffer;
    }
    void ClearMemory() { m_Buffer.ClearMemory(); }

private:
    static constexpr std::uint32_t INITIAL_CAPACITY = 16384;
    static constexpr std::uint32_t RUN_BUFFER = 65536;

    VorskFile::MemoryBuffer m_Buffer;
    VorskCompression::ZLib m_ZLib;
    VorskCompression::OCompressedBuffer m_Compressor;
};

// The store's iterator: the key of the record to return next. Searching
// it again at each step keeps the iterator valid across changes.
struct DocumentIterator {
    std::optional<DocumentKey> next;
    RecordTree::iterator position;
};

} // namespace DocumentsManagerNS
