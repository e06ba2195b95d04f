#pragma once
// The compound document a converter of the Office formats reads: the
// input (a compressed one first copied whole into a disk-spilling buffer
// of the temporary folder, since the storage reader seeks) opened as a
// root storage with its children listed, and its streams copied out.
//
// Input that is no compound document (shorter than 512 bytes, or without
// the signature) gives UnsupportedVersionException; a damaged one, a
// missing stream or a damaged stream chain CorruptedDocumentException.

#include <ZorvoConverters/ZorvoBaseConverter.h>

#include "../ZorvoSpilledCopy.h"

#include <VorskBase/VorskSmartPtr.h>
#include <VorskFile/VorskOLEStorage.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ZorvoConvertersNS {

class OfficeCompoundDocument {
public:
    // `chunkSize` and `memoryLimit`: of the copy of a compressed input.
    OfficeCompoundDocument(const BaseConverter::ConvertParams& params, const std::string& temporaryPath,
                           std::uint32_t chunkSize = 65536, std::uint32_t memoryLimit = 1024 * 1024);

    OfficeCompoundDocument(const OfficeCompoundDocument&) = delete;
    OfficeCompoundDocument& operator=(const OfficeCompoundDocument&) = delete;

    const VorskFile::OLE::Storage& Root() const { return *m_Root; }

    // Appends the root's stream `name` to `destination`, then rewinds it.
    void ReadStream(const std::u16string& name, Vorsk::BinaryStreamBuf& destination) const;
    // The whole of the root's stream `name`, in memory.
    std::string StreamBytes(const std::u16string& name) const;

    // Whether the root holds a stream named exactly `name`.
    bool HasStream(const std::u16string& name) const;

private:
    std::optional<SpilledCopy> m_Copy;
    Vorsk::SmartPtr<VorskFile::OLE::Storage> m_Root;
};

} // namespace ZorvoConvertersNS
