#pragma once
// A document handed to the instance directly (code 2001), and the answer.
//
// Wire:
//   RequestAddDocument  SourceID, URI (wide strings), ContentType (narrow
//                       string), ModifiedDate (u32 seconds since 1970 UTC),
//                       Depth, OriginalSize (u32), Recursive, ForceAdd,
//                       Commit (one byte each), then the data, raw, to the
//                       end of the message: there is no length, so the
//                       record is the last thing in its message.
//   ResultAddDocument   envelope, DocAdded (one byte), also after an error
//
// The data is the document's content as documents travel to the index,
// compressed with zlib (the web crawler, which takes these documents,
// reads it so). It lives in a disk-spilling buffer: 65536-byte chunks in
// memory up to 327680 bytes, beyond that a temporary file in the user's
// private temporary directory, gone with the record. Since any local user may send
// the request, the reader stops at the record's data limit (the instance
// passes its largest accepted document): once more bytes arrive it empties
// the data and throws DataTooLargeException naming the limit, and nothing
// past the limit reaches the disk.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultFlag.h>
#include <InstanceHelper/SourceControlRecords.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskException.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class INSTANCEHELPER_EXPORT RequestAddDocument : public BaseRequestRefresh {
public:
    VORSK_DECLARE_EXCEPTION(DataTooLargeException, Vorsk::BinaryStreamException);

    static constexpr std::uint32_t CHUNK_SIZE = 65536;
    static constexpr std::uint32_t MEMORY_LIMIT = 327680;
    static constexpr std::uint32_t DEFAULT_DATA_LIMIT = 256u * 1024u * 1024u;

    RequestAddDocument();
    ~RequestAddDocument() override;
    RequestAddDocument(const RequestAddDocument&) = delete;
    RequestAddDocument& operator=(const RequestAddDocument&) = delete;

    const std::u16string& URI() const noexcept { return m_URI; }
    void URI(const std::u16string& uri) { m_URI = uri; }
    const std::string& ContentType() const noexcept { return m_ContentType; }
    void ContentType(const std::string& type) { m_ContentType = type; }
    const Vorsk::DateTime& ModifiedDate() const noexcept { return m_ModifiedDate; }
    void ModifiedDate(const Vorsk::DateTime& date) noexcept { m_ModifiedDate = date; }
    // The document's bytes: write them here before sending; read them from
    // here (rewound) after receiving.
    Vorsk::BinaryStreamBuf& Data() noexcept { return m_Data; }
    const VorskFile::DiskBuffer& GetDataBuffer() const noexcept { return m_Data; }
    // The depth of the address, as the crawlers count it.
    std::uint32_t Depth() const noexcept { return m_Depth; }
    void Depth(std::uint32_t depth) noexcept { m_Depth = depth; }
    std::uint32_t OriginalSize() const noexcept { return m_OriginalSize; }
    void OriginalSize(std::uint32_t size) noexcept { m_OriginalSize = size; }
    bool Recursive() const noexcept { return m_Recursive; }
    void Recursive(bool recursive) noexcept { m_Recursive = recursive; }
    bool ForceAdd() const noexcept { return m_ForceAdd; }
    void ForceAdd(bool force) noexcept { m_ForceAdd = force; }
    bool Commit() const noexcept { return m_Commit; }
    void Commit(bool commit) noexcept { m_Commit = commit; }

    // The most data bytes the reader takes.
    std::uint32_t DataLimit() const noexcept { return m_DataLimit; }
    void DataLimit(std::uint32_t limit) noexcept { m_DataLimit = limit; }

    // The reader in its two steps (operator>> runs both), for a receiver
    // that looks at the fixed fields before it takes the data: the fixed
    // fields, then the data up to the limit. Between them the data is
    // still in the stream.
    void ReadFields(Vorsk::BinaryStream& stream);
    void ReadData(Vorsk::BinaryStream& stream);

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const RequestAddDocument&);

    std::u16string m_URI;
    std::string m_ContentType;
    Vorsk::DateTime m_ModifiedDate{0};
    // The writer rewinds its read position.
    mutable VorskFile::DiskBuffer m_Data;
    std::uint32_t m_Depth = 0;
    std::uint32_t m_OriginalSize = 0;
    bool m_Recursive = false;
    bool m_ForceAdd = false;
    bool m_Commit = false;
    std::uint32_t m_DataLimit = DEFAULT_DATA_LIMIT;
};

class INSTANCEHELPER_EXPORT ResultAddDocument : public ResultFlag {
public:
    ResultAddDocument() : ResultFlag(true) {}
    bool DocAdded() const noexcept { return m_Flag; }
    void DocAdded(bool added) noexcept { m_Flag = added; }
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestAddDocument& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestAddDocument& request);

} // namespace Tolvan
