#pragma once
// The compound document under a spreadsheet or presentation conversion:
// the input opened as a storage (a compressed input first copied into a
// disk-spilling buffer, since the storage reader seeks) and its streams
// read whole into memory. Input that is no compound document gives
// UnsupportedVersionException, a damaged one CorruptedDocumentException.

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include "../ZorvoRewind.h"
#include "../ZorvoSpilledCopy.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEStorage.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ZorvoConvertersNS {

class XlsPptCompoundInput {
public:
    // What the disk-spilling copy of a compressed input keeps in memory.
    static constexpr std::uint32_t COPY_CHUNK_SIZE = 65536;
    static constexpr std::uint32_t COPY_MEMORY_LIMIT = 1024 * 1024;

    XlsPptCompoundInput(const BaseConverter::ConvertParams& params, const std::string& temporaryPath)
    {
        RewindBuffer(params.Input);
        Vorsk::BinaryStreamBuf* source = &params.Input;
        if (params.Compressed) {
            m_Copy.emplace(params.Input, temporaryPath, COPY_CHUNK_SIZE, COPY_MEMORY_LIMIT, nullptr);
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

    XlsPptCompoundInput(const XlsPptCompoundInput&) = delete;
    XlsPptCompoundInput& operator=(const XlsPptCompoundInput&) = delete;

    const VorskFile::OLE::Storage& Root() const { return *m_Root; }

    // Whether the root holds a stream named exactly `name`.
    bool HasStream(const std::u16string& name) const
    {
        for (const auto& item : m_Root->Streams()) {
            if (item.m_Name == name)
                return true;
        }
        return false;
    }

    // The whole of the root's stream `name` (which must exist); a chain
    // that loops gives CorruptedDocumentException.
    std::string ReadStream(const std::u16string& name) const
    {
        Vorsk::ByteStreamBuf bytes;
        try {
            m_Root->ReadStream(name, bytes);
        } catch (const VorskFile::OLE::CorruptedStorageOLEException&) {
            throw CorruptedDocumentException();
        }
        return bytes.Bytes();
    }

private:
    std::optional<SpilledCopy> m_Copy;
    Vorsk::SmartPtr<VorskFile::OLE::Storage> m_Root;
};

} // namespace ZorvoConvertersNS
