#include <InstanceHelper/DocumentRecords.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

namespace Tolvan {

ResultLoadDocumentWriter::~ResultLoadDocumentWriter() = default;
ResultLoadDocumentReader::ResultLoadDocumentReader() : m_Result(new QueryResult) {}
ResultLoadDocumentReader::~ResultLoadDocumentReader() = default;
ResultLoadDocumentAndHighlights::~ResultLoadDocumentAndHighlights() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const DocumentAddress& address)
{
    return stream << address.GetPhysicalIndexID() << address.GetMirrorID() << address.GetSliceID()
                  << address.GetDocumentID();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, DocumentAddress& address)
{
    std::uint16_t physical = 0, mirror = 0, slice = 0;
    std::uint32_t document = 0;
    stream >> physical >> mirror >> slice >> document;
    address.SetPhysicalIndexID(physical);
    address.SetMirrorID(mirror);
    address.SetSliceID(slice);
    address.SetDocumentID(document);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestLoadDocumentAndHighlights& request)
{
    return stream << static_cast<const DocumentAddress&>(request) << request.GetExpression()
                  << request.GetUseWildcards();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestLoadDocumentAndHighlights& request)
{
    std::u16string expression;
    bool wildcards = false;
    stream >> static_cast<DocumentAddress&>(request) >> expression >> wildcards;
    request.SetExpression(expression);
    request.SetUseWildcards(wildcards);
    return stream;
}

// The URI leads, before the address.
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestHighlightQueryInDocument& request)
{
    return stream << request.GetURI() << static_cast<const DocumentAddress&>(request) << request.GetCollectionID()
                  << request.GetSourceID() << request.GetQuery();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestHighlightQueryInDocument& request)
{
    std::u16string uri, query;
    std::uint16_t collection = 0, source = 0;
    stream >> uri >> static_cast<DocumentAddress&>(request) >> collection >> source >> query;
    request.SetURI(uri);
    request.SetCollectionID(collection);
    request.SetSourceID(source);
    request.SetQuery(query);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultLoadDocumentWriter& result)
{
    const bool error = result.GetResultError().Error();
    if (!error && !(result.Document() && result.Document()->FitsStoredForm()))
        throw Vorsk::BinaryStreamPutEOFException();
    stream << static_cast<const ResultDefaultCommand&>(result);
    if (!error)
        stream << *result.Document();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultLoadDocumentReader& result)
{
    result.m_Result = new QueryResult;
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream >> result.m_Result->Document;
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultLoadDocumentAndHighlights& result)
{
    const IndexedDocumentWeight& entry = result.Document();
    const IndexedDocumentConstPtr& document = entry.GetDocument();
    if (document && !document->FitsStoredForm())
        throw Vorsk::BinaryStreamPutEOFException();
    stream << static_cast<const ResultDefaultCommand&>(result) << static_cast<bool>(document);
    if (document)
        stream << *document << entry.GetSentence() << entry.GetTitleHighlights() << entry.GetURIHighlights();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultLoadDocumentAndHighlights& result)
{
    IndexedDocumentWeight& entry = result.Document();
    entry = IndexedDocumentWeight();
    bool present = false;
    stream >> static_cast<ResultDefaultCommand&>(result) >> present;
    if (present) {
        IndexedDocumentPtr document(new IndexedDocument(0));
        entry.SetDocument(document);
        stream >> *document >> entry.GetSentence() >> entry.GetTitleHighlights() >> entry.GetURIHighlights();
    }
    return stream;
}

} // namespace Tolvan
