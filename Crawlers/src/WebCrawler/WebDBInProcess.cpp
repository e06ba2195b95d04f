/*
 * Keeps a small record (caption, depth, refresh mode, origin) for each document being processed,
 * keyed by source and original URI. The document overloads of Add, Find and Erase only take the
 * key and fields out of the document and pass them on, so they all address the same record. The
 * traits define the stored bytes, and their three methods must change together.
 */
#include <Crawlers/WebDBInProcess.h>

#include <Crawlers/CrawlerException.h>
#include <Crawlers/WebDocument.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include "WebDBRecord.h"
#include "WebDBVersionFile.h"

#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan {

namespace {

const char IN_PROCESS_TREE[] = "WebCrawler.idb";
const char IN_PROCESS_VERSION_FILE[] = "WebCrawler.ivs";

[[noreturn]] void ThrowBadInProcessVersion()
{
    throw WebBadInProcessDBVersionException(
        VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::BAD_IN_PROCESS_DB_VERSION));
}

} // namespace

std::uint32_t WebDBInProcessDocumentInfoTraits::Size(const WebDBInProcessDocumentInfo& info)
{
    // Four bytes of depth, then one each for the refresh mode and the origin.
    return WebDBRecord::StringSize(info.URICaption) + 6;
}

void WebDBInProcessDocumentInfoTraits::Write(const WebDBInProcessDocumentInfo& info, std::uint8_t* buffer, std::uint32_t)
{
    WebDBRecord::Writer out(buffer);
    out.Put(info.URICaption);
    out.Put(info.Depth);
    // Only the low 8 bits are stored and they come back sign-extended: values from -128 to 127
    // survive, while 200 would be read as -56.
    out.PutByte(info.RefreshMode);
    out.PutByte(info.Origin);
}

std::uint32_t WebDBInProcessDocumentInfoTraits::Read(WebDBInProcessDocumentInfo& info, const std::uint8_t* data,
                                                       std::uint32_t size)
{
    WebDBRecord::Reader in(data, size);
    in.Get(info.URICaption);
    in.Get(info.Depth);
    in.GetByte(info.RefreshMode);
    in.GetByte(info.Origin);
    return in.Taken(size);
}

WebDBInProcess::WebDBInProcess(const std::string& folder) : WebDBTable(folder, IN_PROCESS_TREE, u"WebCrawler.idb", CACHE_KIB)
{
    CheckWebDBVersion(folder + IN_PROCESS_VERSION_FILE, VERSION, &ThrowBadInProcessVersion);
}

WebDBInProcess::~WebDBInProcess() = default;

bool WebDBInProcess::Add(const SourceKey& source, const std::u16string& uri, const DocumentInfo& info)
{
    return Insert(MakeWebDBKey(source, uri), info).second;
}

void WebDBInProcess::Add(const Vorsk::SmartPtr<WebDocument>& document)
{
    DocumentInfo info;
    ConvertUriInString(document->URICaption(), info.URICaption);
    info.Depth = document->Depth();
    info.RefreshMode = static_cast<std::int32_t>(document->RefreshMode());
    info.Origin = static_cast<std::int32_t>(document->Origin());
    Add(document->GetSourceKey(), document->OriginalURI(), info);
}

bool WebDBInProcess::Find(const Vorsk::SmartPtr<WebDocument>& document) const
{
    // Uses the original URI, as Add does; the current URI would miss a document whose URI has
    // changed since it was added.
    return Find(document->GetSourceKey(), document->OriginalURI());
}

void WebDBInProcess::Erase(const Vorsk::SmartPtr<WebDocument>& document)
{
    Erase(document->GetSourceKey(), document->OriginalURI());
}

} // namespace Tolvan
