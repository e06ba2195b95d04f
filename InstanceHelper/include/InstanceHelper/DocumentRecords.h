#pragma once
// Fetching one stored document again after a query: alone (code 1009) or
// with the highlights of a query (1010); and the request that has the
// instance render a highlighted document (1011). A document is addressed
// by its physical index, mirror and slice ids and its document id.
//
// Wire:
//   RequestLoadDocument               physical, mirror, slice (u16), document (u32)
//   RequestLoadDocumentAndHighlights  the same, Expression, UseWildcards (one byte)
//   RequestHighlightQueryInDocument   URI, physical, mirror, slice (u16),
//                                     document (u32), collection, source (u16), Query
//   ResultLoadDocument...             envelope; without an error, the document's pipe form
//   ResultLoadDocumentAndHighlights   envelope, presence byte (always); after
//                                     a 1 the document, its sentences, the
//                                     title and the address highlights
// The weight, scores and fixed flag of a loaded entry do not travel. The
// writers check the document against the 16-bit list counts of its form
// before the first byte, so a refused document leaves no half record.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/QueryResult.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace Tolvan {

// The four ids of a stored document.
class INSTANCEHELPER_EXPORT DocumentAddress {
public:
    std::uint16_t GetPhysicalIndexID() const noexcept { return m_PhysicalIndexID; }
    void SetPhysicalIndexID(std::uint16_t id) noexcept { m_PhysicalIndexID = id; }
    std::uint16_t GetMirrorID() const noexcept { return m_MirrorID; }
    void SetMirrorID(std::uint16_t id) noexcept { m_MirrorID = id; }
    std::uint16_t GetSliceID() const noexcept { return m_SliceID; }
    void SetSliceID(std::uint16_t id) noexcept { m_SliceID = id; }
    std::uint32_t GetDocumentID() const noexcept { return m_DocumentID; }
    void SetDocumentID(std::uint32_t id) noexcept { m_DocumentID = id; }

private:
    std::uint16_t m_PhysicalIndexID = 0;
    std::uint16_t m_MirrorID = 0;
    std::uint16_t m_SliceID = 0;
    std::uint32_t m_DocumentID = 0;
};

class INSTANCEHELPER_EXPORT RequestLoadDocument : public DocumentAddress {
};

class INSTANCEHELPER_EXPORT RequestLoadDocumentAndHighlights : public DocumentAddress {
public:
    // The query whose highlights are wanted.
    const std::u16string& GetExpression() const noexcept { return m_Expression; }
    void SetExpression(const std::u16string& expression) { m_Expression = expression; }
    bool GetUseWildcards() const noexcept { return m_UseWildcards; }
    void SetUseWildcards(bool use) noexcept { m_UseWildcards = use; }

private:
    std::u16string m_Expression;
    bool m_UseWildcards = false;
};

class INSTANCEHELPER_EXPORT RequestHighlightQueryInDocument : public DocumentAddress {
public:
    const std::u16string& GetURI() const noexcept { return m_URI; }
    void SetURI(const std::u16string& uri) { m_URI = uri; }
    std::uint16_t GetCollectionID() const noexcept { return m_CollectionID; }
    void SetCollectionID(std::uint16_t id) noexcept { m_CollectionID = id; }
    std::uint16_t GetSourceID() const noexcept { return m_SourceID; }
    void SetSourceID(std::uint16_t id) noexcept { m_SourceID = id; }
    const std::u16string& GetQuery() const noexcept { return m_Query; }
    void SetQuery(const std::u16string& query) { m_Query = query; }

private:
    std::u16string m_URI;
    std::uint16_t m_CollectionID = 0;
    std::uint16_t m_SourceID = 0;
    std::u16string m_Query;
};

// The instance's answer to code 1009.
class INSTANCEHELPER_EXPORT ResultLoadDocumentWriter : public ResultDefaultCommand {
public:
    ResultLoadDocumentWriter() = default;
    ~ResultLoadDocumentWriter() override;

    void Document(const IndexedDocumentConstPtr& document) { m_Document = document; }
    const IndexedDocumentConstPtr& Document() const noexcept { return m_Document; }

private:
    IndexedDocumentConstPtr m_Document;
};

// The client's reading of code 1009: a new QueryResult at every read, whose
// Document alone is filled, and only without an error.
class INSTANCEHELPER_EXPORT ResultLoadDocumentReader : public ResultDefaultCommand {
public:
    ResultLoadDocumentReader();
    ~ResultLoadDocumentReader() override;

    const QueryResultPtr& Result() const noexcept { return m_Result; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultLoadDocumentReader&);

    QueryResultPtr m_Result;
};

// Code 1010, both sides: the entry without a document until one is set or read.
class INSTANCEHELPER_EXPORT ResultLoadDocumentAndHighlights : public ResultDefaultCommand {
public:
    ResultLoadDocumentAndHighlights() = default;
    ~ResultLoadDocumentAndHighlights() override;

    IndexedDocumentWeight& Document() noexcept { return m_Document; }
    const IndexedDocumentWeight& Document() const noexcept { return m_Document; }

private:
    IndexedDocumentWeight m_Document;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const DocumentAddress& address);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, DocumentAddress& address);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestLoadDocumentAndHighlights& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      RequestLoadDocumentAndHighlights& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestHighlightQueryInDocument& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      RequestHighlightQueryInDocument& request);
// Without an error a document must be set and fit its form
// (BinaryStreamPutEOFException before the first byte otherwise).
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const ResultLoadDocumentWriter& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultLoadDocumentReader& result);
// A held document must fit its form (BinaryStreamPutEOFException before the
// first byte otherwise).
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const ResultLoadDocumentAndHighlights& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      ResultLoadDocumentAndHighlights& result);

} // namespace Tolvan
