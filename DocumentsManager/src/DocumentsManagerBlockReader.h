#pragma once
// The decompression stage: moves the data of one block from a file (the
// data file or the transaction log) into a caller's buffer, as stored or
// inflated from its zlib stream.

#include <DocumentsManager/DocumentsManagerExport.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <cstdint>
#include <memory>

namespace DocumentsManagerNS {

class DOCUMENTSMANAGER_EXPORT BlockReader {
public:
    BlockReader();
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Appends the `count` bytes that follow the file's position to `out`:
    // as they are, or, with `compressed`, inflated (they are one zlib
    // stream). A file that ends first is the file's read error; a damaged
    // stream the compression library's error.
    void Append(VorskFile::CFileT<std::uint64_t>& file, std::uint64_t count, bool compressed,
                Vorsk::BinaryStreamBuf& out);

private:
    // Compressed bytes, read whole before they are inflated.
    VorskFile::MemoryBuffer m_Staging;
    VorskCompression::ZLib m_ZLib;
    VorskCompression::ICompressedBuffer m_Inflater;
    std::unique_ptr<std::uint8_t[]> m_Piece;
};

} // namespace DocumentsManagerNS
