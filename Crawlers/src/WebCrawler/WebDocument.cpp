/*
 * Sets up a crawled document from its URI and its source's settings, and decides from the
 * extension and content type whether it is retrieved, referenced or ignored. The document carries
 * a second form of its URI for use as a key, lower-cased when the source ignores case, which is
 * renewed whenever the URI is set. ApplyExtensionSettings can be asked before the content type is
 * known and again afterwards.
 */
#include <Crawlers/WebDocument.h>

#include <Crawlers/WebContentType.h>
#include <Crawlers/WebURIFunctions.h>

#include <Tolvan/ExtensionSettings.h>
#include <VorskBase/VorskString.h>

namespace Tolvan {

WebDocument::WebDocument(const std::u16string& uri, const Vorsk::DateTime& modifiedDate, const ISInfoPtr& info,
                         std::uint32_t refreshMode, std::uint32_t origin, std::uint32_t depth)
    : Document(uri, std::u16string(), modifiedDate, true), m_RefreshMode(refreshMode), m_Origin(origin),
      m_ISInfo(info), m_KeyURI(uri)
{
    OriginalURI(uri);
    CRC(0);
    Depth(depth);
    ETag(std::string());
    // Held to the end of the constructor, because `source` is a reference into the shared
    // information.
    const ISInfoReadLocker locker(m_ISInfo);
    const WebCrawlerInformationSource& source = *m_ISInfo->source;
    SetSourceKey(source.GetSourceKey());
    CaseSensitive(source.CaseSensitive());
    if (!source.CaseSensitive())
        Vorsk::ToLowerInPlace(m_KeyURI);
}

WebDocument::~WebDocument() = default;

void WebDocument::URI(const std::u16string& uri)
{
    Document::URI(uri);
    m_KeyURI = uri;
    // Reads the document's own flag, copied from the source at construction, so no lock on the
    // source is needed here.
    if (!CaseSensitive())
        Vorsk::ToLowerInPlace(m_KeyURI);
}

std::uint32_t ApplyExtensionSettings(const WebDocumentPtr& document, ISInfoReadLocker& holder)
{
    std::u16string extension;
    // A URI with a query keeps an empty extension: "/list.asp?id=1" is not looked up as "asp".
    if (document->URI().find(u'?') == std::u16string::npos)
        GetURIExtension(document->URI(), extension);
    if (holder.Empty() || holder->retired == ISInfo::Removed)
        return EXTENSION_IGNORE;
    const WebCrawlerInformationSource& source = *holder->source;
    Vorsk::SmartPtrToConst<ExtensionSettings> settings;
    // The table's types are lower case; a server's may come in any case and
    // with blanks (HTTP's rules).
    const std::string mediaType = MediaTypeOf(document->ContentType());
    if (mediaType.empty()) {
        settings = source.GetExtensionSettings(extension);
        // The extension alone cannot decide, so the document is retrieved to learn its type. No
        // settings are attached to it yet.
        if (settings && settings->UseContentType())
            return EXTENSION_RETRIEVE;
    } else {
        settings = source.GetExtensionSettings(extension, mediaType);
    }
    if (!settings)
        return EXTENSION_IGNORE;
    switch (settings->Action()) {
    case ExtensionSettings::Retrieve:
        document->SetExtensionSettings(*settings);
        return EXTENSION_RETRIEVE;
    case ExtensionSettings::Reference:
        document->SetExtensionSettings(*settings);
        document->IsReference(true);
        return EXTENSION_REFERENCE;
    default:
        return EXTENSION_IGNORE;
    }
}

} // namespace Tolvan
