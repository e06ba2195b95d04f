/*
 * Keeps a record with checksum, delete count, depth and visit date for documents, keyed by source
 * and original URI. Every Add ends in the last overload, which fills the record, stamps it with
 * the current time and inserts it; the shorter ones only unpack a document or supply an iterator
 * nobody reads. The traits give the record's byte form, with the same field order in Write and
 * Read.
 */
#include <Crawlers/WebDBNotIndexed.h>

#include <Crawlers/CrawlerException.h>
#include <Crawlers/WebDocument.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include "WebDBRecord.h"
#include "WebDBVersionFile.h"

#include <Tolvan/Document.h>
#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan {

namespace {

const char NOT_INDEXED_TREE[] = "WebCrawler.ndb";
const char NOT_INDEXED_VERSION_FILE[] = "WebCrawler.nvs";

// The catalogue has no text of its own for this table: the alias table's.
[[noreturn]] void ThrowBadNotIndexedVersion()
{
    throw WebBadNotIndexedDBVersionException(
        VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::BAD_ALIAS_DB_VERSION));
}

} // namespace

std::uint32_t WebDBNotIndexedDocumentInfoTraits::Size(const WebDBNotIndexedDocumentInfo& info)
{
    // The 14 covers the checksum, delete count, depth and visit date together. A field added to
    // Write has to be added here too, because the writer advances through the buffer without
    // checking its end.
    return WebDBRecord::StringSize(info.URICaption) + 14;
}

void WebDBNotIndexedDocumentInfoTraits::Write(const WebDBNotIndexedDocumentInfo& info, std::uint8_t* buffer, std::uint32_t)
{
    WebDBRecord::Writer out(buffer);
    out.Put(info.URICaption);
    out.Put(info.CRC);
    out.Put(info.DeleteCount);
    out.Put(info.Depth);
    out.Put(info.VisitDate);
}

std::uint32_t WebDBNotIndexedDocumentInfoTraits::Read(WebDBNotIndexedDocumentInfo& info, const std::uint8_t* data,
                                                        std::uint32_t size)
{
    WebDBRecord::Reader in(data, size);
    in.Get(info.URICaption);
    in.Get(info.CRC);
    in.Get(info.DeleteCount);
    in.Get(info.Depth);
    in.Get(info.VisitDate);
    return in.Taken(size);
}

WebDBNotIndexed::WebDBNotIndexed(const std::string& folder, std::uint32_t cacheKiB)
    : WebDBTable(folder, NOT_INDEXED_TREE, u"WebCrawler.ndb", cacheKiB)
{
    // The handler passed here throws and so never returns, which means a folder with another
    // version yields no usable table object.
    CheckWebDBVersion(folder + NOT_INDEXED_VERSION_FILE, VERSION, &ThrowBadNotIndexedVersion);
}

WebDBNotIndexed::~WebDBNotIndexed() = default;

void WebDBNotIndexed::Add(const Vorsk::SmartPtr<WebDocument>& document)
{
    Iterator position;
    Add(document, position);
}

void WebDBNotIndexed::Add(const Vorsk::SmartPtr<WebDocument>& document, Iterator& position)
{
    // The CRC and depth are taken as the document holds them at this moment; later changes to the
    // document do not reach the record.
    Add(document->GetSourceKey(), document->OriginalURI(), document->URICaption(), document->CRC(), document->Depth(),
        position);
}

void WebDBNotIndexed::Add(const SourceKey& source, const std::u16string& uri, const std::u16string& caption,
                          std::uint32_t crc, std::uint32_t depth)
{
    Iterator position;
    Add(source, uri, caption, crc, depth, position);
}

void WebDBNotIndexed::Add(const SourceKey& source, const std::u16string& uri, const std::u16string& caption,
                          std::uint32_t crc, std::uint32_t depth, Iterator& position)
{
    DocumentInfo info;
    ConvertUriInString(caption, info.URICaption);
    info.CRC = crc;
    // The record handed to Insert starts with no deletions counted and with now as its visit date,
    // whatever the caller passes.
    info.DeleteCount = 0;
    info.Depth = depth;
    info.VisitDate = Vorsk::DateTime::GetCurrentDateTime();
    // Only the position is kept from Insert's result; whether the key was new is not reported to
    // the caller.
    position = Insert(MakeWebDBKey(source, uri), info).first;
}

} // namespace Tolvan
