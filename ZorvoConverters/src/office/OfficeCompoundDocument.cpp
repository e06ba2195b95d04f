#include "OfficeCompoundDocument.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include "../ZorvoRewind.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskFile/VorskOLEExceptions.h>

namespace ZorvoConvertersNS {

OfficeCompoundDocument::OfficeCompoundDocument(const BaseConverter::ConvertParams& params,
                                               const std::string& temporaryPath, std::uint32_t chunkSize,
                                               std::uint32_t memoryLimit)
{
    RewindBuffer(params.Input);
    Vorsk::BinaryStreamBuf* source = &params.Input;
    if (params.Compressed) {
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
    RewindBuffer(destination);
}

} // namespace ZorvoConvertersNS
