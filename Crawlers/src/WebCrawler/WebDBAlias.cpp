/*
 * Keeps one record per source and URI (caption, depth and two dates) in a tree file with a version
 * file beside it. A document is first flattened into a DocumentInfo, which the other Add inserts
 * under the key made from its source and original URI. The traits turn that record into bytes and
 * back: Size, Write and Read have to agree on the fields and their order, or stored records can no
 * longer be read.
 */
#include <Crawlers/WebDBAlias.h>

#include <Crawlers/CrawlerException.h>
#include <Crawlers/WebDocument.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include "WebDBRecord.h"
#include "WebDBVersionFile.h"

#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan {

namespace {

const char ALIAS_TREE[] = "WebCrawler.adb";
const char ALIAS_VERSION_FILE[] = "WebCrawler.avs";

[[noreturn]] void ThrowBadAliasVersion()
{
    throw WebBadAliasDBVersionException(
        VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::BAD_ALIAS_DB_VERSION));
}

} // namespace

std::uint32_t WebDBAliasDocumentInfoTraits::Size(const WebDBAliasDocumentInfo& info)
{
    // The 12 is the depth and the two dates at four bytes each; a caption of 20 bytes with its
    // two-byte count gives 34.
    return WebDBRecord::StringSize(info.URICaption) + 12;
}

void WebDBAliasDocumentInfoTraits::Write(const WebDBAliasDocumentInfo& info, std::uint8_t* buffer, std::uint32_t)
{
    WebDBRecord::Writer out(buffer);
    out.Put(info.URICaption);
    out.Put(info.Depth);
    out.Put(info.ModifiedDate);
    out.Put(info.RetrievedDate);
}

std::uint32_t WebDBAliasDocumentInfoTraits::Read(WebDBAliasDocumentInfo& info, const std::uint8_t* data, std::uint32_t size)
{
    WebDBRecord::Reader in(data, size);
    in.Get(info.URICaption);
    in.Get(info.Depth);
    in.Get(info.ModifiedDate);
    in.Get(info.RetrievedDate);
    return in.Taken(size);
}

WebDBAlias::WebDBAlias(const std::string& folder, std::uint32_t cacheKiB) : WebDBTable(folder, ALIAS_TREE, u"WebCrawler.adb", cacheKiB)
{
    // The base class is constructed before this check, so a wrong version leaves the constructor
    // by exception and the base is destroyed again.
    CheckWebDBVersion(folder + ALIAS_VERSION_FILE, VERSION, &ThrowBadAliasVersion);
}

WebDBAlias::~WebDBAlias() = default;

void WebDBAlias::Add(const Vorsk::SmartPtr<WebDocument>& document)
{
    DocumentInfo info;
    ConvertUriInString(document->URICaption(), info.URICaption);
    info.Depth = document->Depth();
    info.ModifiedDate = document->ModifiedDate();
    info.RetrievedDate = document->RetrievedDate();
    Add(document->GetSourceKey(), document->OriginalURI(), info);
}

bool WebDBAlias::Add(const SourceKey& source, const std::u16string& uri, const DocumentInfo& info)
{
    return Insert(MakeWebDBKey(source, uri), info).second;
}

} // namespace Tolvan
