#pragma once
// Document: a document found inside the one being converted (a member of
// an archive, a record of an XML file), handed back to the caller to be
// converted in its turn.
//
// It carries the member's URI and file name, its date, its size before
// compression, the converter type that must convert it (0: none bound) and
// its bytes as the producer compressed them (the class itself neither
// compresses nor decompresses). The bytes live in a disk-spilling buffer
// on the temporary folder given to the constructor: up to
// DATA_MEMORY_LIMIT bytes in memory, the rest in a temporary file of that
// folder that goes away with the object.
//
// Stream form, which crosses the conversion module's pipe inside an output
// device's attachment stream (integers little-endian, strings in the binary
// stream's string form):
//   URI, FileName (wide); LastModificationDate (u32 seconds);
//   OriginalSize (u32); BoundConverter (i32); data size D (u32); D bytes.
// The writer rewinds the data buffer and copies all of it, so writing one
// object twice gives the same bytes twice. The reader replaces the whole
// object; it copies the D bytes into the data buffer in bounded pieces as
// they arrive, so a size the data does not back ends in
// BinaryStreamGetEOFException with the items read so far kept.

#include <ZorvoConverters/ZorvoConverterType.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VorskFile {
class DiskBuffer;
}

namespace ZorvoConvertersNS {

class Document : public Vorsk::RefCounted {
public:
    // The data buffer's memory chunks and the bytes it keeps in memory.
    static constexpr std::uint32_t DATA_CHUNK_SIZE = 4096;
    static constexpr std::uint32_t DATA_MEMORY_LIMIT = 32768;

    // An empty attachment, for readers that fill it from a stream.
    // `temporaryPath`: the folder of the data's temporary file (UTF-8).
    explicit Document(const std::string& temporaryPath);
    Document(const std::u16string& uri, const std::u16string& fileName, const Vorsk::DateTime& lastModificationDate,
             const std::string& temporaryPath);
    ~Document() override;

    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::u16string& URI() const { return m_URI; }
    const std::u16string& FileName() const { return m_FileName; }
    const Vorsk::DateTime& LastModificationDate() const { return m_LastModificationDate; }

    std::uint32_t OriginalSize() const { return m_OriginalSize; }
    void OriginalSize(std::uint32_t size) { m_OriginalSize = size; }

    bool IsBoundToConverter() const { return m_BoundConverter != CONVERTER_TYPE_NONE; }
    CONVERTER_TYPE_ENUM BoundConverter() const { return m_BoundConverter; }
    void BoundConverter(CONVERTER_TYPE_ENUM type) { m_BoundConverter = type; }

    // The compressed bytes: producers write them, consumers read them.
    Vorsk::BinaryStreamBuf& CmpDocumentData() const;

private:
    friend Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Document& document);

    std::u16string m_URI;
    std::u16string m_FileName;
    Vorsk::DateTime m_LastModificationDate;
    std::uint32_t m_OriginalSize = 0;
    CONVERTER_TYPE_ENUM m_BoundConverter = CONVERTER_TYPE_NONE;
    std::unique_ptr<VorskFile::DiskBuffer> m_Data;
};

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Document& document);
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Document& document);

} // namespace ZorvoConvertersNS
