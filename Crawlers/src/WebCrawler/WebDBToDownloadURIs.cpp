/*
 * Holds the URIs still to be downloaded, as a store that is filled by AddURI and drained by
 * GetURIs. AddURI packs a document's fields into a record under its source and URI; GetURIs walks
 * the records of one source, unpacks them and erases each one as it is taken. A URI that was taken
 * is therefore no longer in the table, and the caller is responsible for it from then on.
 */
#include <Crawlers/WebDBToDownloadURIs.h>

#include <Crawlers/CrawlerException.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include "WebDBRecord.h"
#include "WebDBVersionFile.h"

#include <Tolvan/Document.h>
#include <VorskBase/VorskMessageInfo.h>

#include <utility>

namespace Tolvan {

namespace {

const char TO_DOWNLOAD_TREE[] = "WebCrawler.tdb";
const char TO_DOWNLOAD_VERSION_FILE[] = "WebCrawler.tvs";

[[noreturn]] void ThrowBadToDownloadVersion()
{
    throw WebBadToDownloadURIsDBVersionException(
        VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::BAD_TO_DOWNLOAD_DB_VERSION));
}

} // namespace

std::uint32_t WebDBToDownloadDataTraits::Size(const WebDBToDownloadData& data)
{
    // Four bytes of depth and one for the refresh mode with its flag.
    return WebDBRecord::StringSize(data.URICaption) + 5;
}

void WebDBToDownloadDataTraits::Write(const WebDBToDownloadData& data, std::uint8_t* buffer, std::uint32_t)
{
    WebDBRecord::Writer out(buffer);
    out.Put(data.URICaption);
    out.Put(data.Depth);
    out.PutByte(data.RefreshMode);
}

std::uint32_t WebDBToDownloadDataTraits::Read(WebDBToDownloadData& data, const std::uint8_t* bytes, std::uint32_t size)
{
    WebDBRecord::Reader in(bytes, size);
    in.Get(data.URICaption);
    in.Get(data.Depth);
    in.GetByte(data.RefreshMode);
    return in.Taken(size);
}

WebDBToDownloadURIs::WebDBToDownloadURIs(const std::string& folder, std::uint32_t cacheKiB)
    : WebDBTable(folder, TO_DOWNLOAD_TREE, u"WebCrawler.tdb", cacheKiB), m_CacheKiB(cacheKiB), m_Folder(folder)
{
    CheckWebDBVersion(m_Folder + TO_DOWNLOAD_VERSION_FILE, VERSION, &ThrowBadToDownloadVersion);
}

WebDBToDownloadURIs::~WebDBToDownloadURIs() = default;

bool WebDBToDownloadURIs::AddURI(const SourceKey& source, const DocumentInfo& info)
{
    try {
        Data data;
        ConvertUriInString(info.URICaption, data.URICaption);
        data.Depth = info.Depth;
        // The flag shares the one stored byte with the refresh mode. It must lie in the low 8 bits
        // to survive PutByte, and no refresh mode may use the same bit, because GetURIs masks it
        // off again.
        data.RefreshMode = info.RefreshMode | (info.HandedBack ? HANDED_BACK_BIT : 0);
        return Insert(MakeWebDBKey(source, info.URI), std::move(data)).second;
    } catch (Vorsk::BaseException& error) {
        // The URI is added to the text so that the error names the record it concerns; the bare
        // rethrow keeps the exception's own type.
        error.SetWhat(error.GetWhat() + u" - " + info.URI);
        throw;
    }
}

void WebDBToDownloadURIs::GetURIs(const SourceKey& source, std::uint32_t count, std::vector<DocumentInfo>& documents)
{
    if (count == 0)
        return;
    Iterator at = Begin(source);
    // Stops at the first record of another source: asking for 5 when 3 are stored appends 3
    // documents.
    for (std::uint32_t taken = 0; taken < count && IsOf(at, source); ++taken) {
        const auto& [key, data] = *at;
        DocumentInfo& document = documents.emplace_back();
        ConvertStringInURI(key.URI, document.URI);
        ConvertStringInURI(data.URICaption, document.URICaption);
        document.Depth = data.Depth;
        document.RefreshMode = data.RefreshMode & ~HANDED_BACK_BIT;
        document.HandedBack = (data.RefreshMode & HANDED_BACK_BIT) != 0;
        // `key` and `data` refer to the record at `at`, so everything is converted before this
        // line. The loop has no step of its own and relies on Erase to move `at` to the next
        // record.
        Erase(at);
    }
}

} // namespace Tolvan
