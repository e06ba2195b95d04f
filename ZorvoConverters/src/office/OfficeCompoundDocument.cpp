/*
 * Opens the input as a compound document and copies named streams out of it. The constructor picks
 * the buffer to read, either the input itself or a copy of it, and opens the root storage there;
 * the other methods work on that storage. The storage exceptions caught on the way are turned into
 * the converters' own.
 */
#include "OfficeCompoundDocument.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include "../ZorvoRewind.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskOLEExceptions.h>

namespace ZorvoConvertersNS {

OfficeCompoundDocument::OfficeCompoundDocument(const BaseConverter::ConvertParams& params,
                                               const std::string& temporaryPath, std::uint32_t chunkSize,
                                               std::uint32_t memoryLimit)
{
    RewindBuffer(params.Input);
    Vorsk::BinaryStreamBuf* source = &params.Input;
    if (params.Compressed) {
        // The copy is a member declared before m_Root, so its buffer outlives this constructor and
        // is destroyed after m_Root.
        m_Copy.emplace(params.Input, temporaryPath, chunkSize, memoryLimit, nullptr);
        source = &m_Copy->Buffer();
    }
    RewindBuffer(*source);
    try {
        m_Root = new VorskFile::OLE::Storage(temporaryPath, *source);
    } catch (const VorskFile::OLE::NotAStorageOLEException&) {
        throw UnsupportedVersionException();
    } catch (const VorskFile::OLE::CorruptedStorageOLEException&) {
        throw CorruptedDocumentException();
    }
}

void OfficeCompoundDocument::ReadStream(const std::u16string& name, Vorsk::BinaryStreamBuf& destination) const
{
    try {
        m_Root->ReadStream(name, destination);
    } catch (const VorskFile::OLE::StreamNotFoundOLEException&) {
        throw CorruptedDocumentException();
    } catch (const VorskFile::OLE::CorruptedStorageOLEException&) {
        throw CorruptedDocumentException();
    }
    // Lets the caller read from the first byte; when the copying throws, the destination is not
    // rewound.
    RewindBuffer(destination);
}

std::string OfficeCompoundDocument::StreamBytes(const std::u16string& name) const
{
    Vorsk::ByteStreamBuf bytes;
    ReadStream(name, bytes);
    return bytes.Bytes();
}

// Compares names unit by unit, so case counts. It lets a caller tell an absent stream from a
// damaged one, which ReadStream reports alike.
bool OfficeCompoundDocument::HasStream(const std::u16string& name) const
{
    for (const auto& item : m_Root->Streams()) {
        if (item.m_Name == name)
            return true;
    }
    return false;
}

} // namespace ZorvoConvertersNS
