#pragma once
// The web crawler's document: a document with what the crawler, the
// downloader and its workers carry along with it, and the decision a
// source's file-type rules make for it.
//
// KeyURI is the URI under which the crawler compares the document: the URI,
// lower-cased unit by unit unless the document is case-sensitive. Setting
// the URI sets KeyURI too.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/ISInfo.h>

#include <Tolvan/Document.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class CRAWLERS_EXPORT WebDocument : public Document {
public:
    // How the document was requested.
    enum RefreshModeEnum : std::uint32_t {
        // A link, a table entry, a re-queued or handed-in document: its links
        // are followed when it is in scope and not an outside document.
        REFRESH_MODE_CRAWLED = 0,
        // A starting address of a source refresh: its links are always
        // followed, and a redirection never takes it out of scope.
        REFRESH_MODE_SOURCE = 1,
        // One-URI refreshes, without or with a commit after the add
        // command, not recursive (no link followed) or recursive.
        REFRESH_MODE_URI = 2,
        REFRESH_MODE_URI_RECURSIVE = 3,
        REFRESH_MODE_URI_COMMIT = 4,
        REFRESH_MODE_URI_COMMIT_RECURSIVE = 5,
    };
    // Which store the document came from.
    enum OriginEnum : std::uint32_t {
        ORIGIN_NEW = 0,
        ORIGIN_ALIAS_TABLE = 1,
        ORIGIN_INDEX = 2,
        ORIGIN_NOT_INDEXED_TABLE = 3,
    };

    // A document of the source whose runtime record is `info`, built as
    // every creator builds one: OriginalURI the URI, CRC 0, no ETag; under
    // the record's read lock, the source key and the case rule come from
    // the source and KeyURI is lower-cased unless the source is
    // case-sensitive.
    WebDocument(const std::u16string& uri, const Vorsk::DateTime& modifiedDate, const ISInfoPtr& info,
                std::uint32_t refreshMode, std::uint32_t origin, std::uint32_t depth);
    ~WebDocument() override;

    // Sets the URI and KeyURI.
    void URI(const std::u16string& uri) override;
    const std::u16string& URI() const override { return Document::URI(); }

    const std::u16string& KeyURI() const { return m_KeyURI; }

    // Sent by the server or handed in with the document; empty when none.
    const std::string& ContentType() const { return m_ContentType; }
    void ContentType(const std::string& type) { m_ContentType = type; }
    // The default page removed from the URI (it stands for its folder).
    const std::u16string& DefaultPageName() const { return m_DefaultPageName; }
    void DefaultPageName(const std::u16string& name) { m_DefaultPageName = name; }
    std::uint32_t RefreshMode() const { return m_RefreshMode; }
    void RefreshMode(std::uint32_t mode) { m_RefreshMode = mode; }
    std::uint32_t Origin() const { return m_Origin; }
    void Origin(std::uint32_t origin) { m_Origin = origin; }
    bool PreviousConversionFailed() const { return m_PreviousConversionFailed; }
    void PreviousConversionFailed(bool value) { m_PreviousConversionFailed = value; }
    // Cleared when the page's robots META tag forbids indexing.
    bool IndexIt() const { return m_IndexIt; }
    void IndexIt(bool value) { m_IndexIt = value; }
    bool PreviousIsReference() const { return m_PreviousIsReference; }
    void PreviousIsReference(bool value) { m_PreviousIsReference = value; }
    // The runtime record of the document's source; every use takes its
    // read lock.
    const ISInfoPtr& GetISInfo() const { return m_ISInfo; }
    void SetISInfo(const ISInfoPtr& info) { m_ISInfo = info; }
    // One caption per entry of ForwardLinks, in the same order.
    const std::vector<std::u16string>& LinkCaptions() const { return m_LinkCaptions; }
    std::vector<std::u16string>& LinkCaptions() { return m_LinkCaptions; }

private:
    std::string m_ContentType;
    std::u16string m_DefaultPageName;
    std::uint32_t m_RefreshMode;
    std::uint32_t m_Origin;
    bool m_PreviousConversionFailed = false;
    bool m_IndexIt = true;
    bool m_PreviousIsReference = false;
    ISInfoPtr m_ISInfo;
    std::vector<std::u16string> m_LinkCaptions;
    std::u16string m_KeyURI;
};

using WebDocumentPtr = Vorsk::SmartPtr<WebDocument>;

// What the source of the document, whose record's read lock `holder`
// holds, does with the document's kind (the extension of its URI's last
// path segment, a URI with a query has none; and the media type of its
// content type, MediaTypeOf, when the extension lets it decide):
enum ExtensionDecision : std::uint32_t {
    // The source crawls no document of this kind, or the source is removed.
    EXTENSION_IGNORE = 0,
    // Indexed as a reference: the document takes the settings with action
    // Reference and its IsReference flag is set.
    EXTENSION_REFERENCE = 1,
    // Its content is retrieved (the document takes the settings), or the
    // kind is decided by the content type, which has not arrived yet
    // (nothing is copied).
    EXTENSION_RETRIEVE = 2,
};
CRAWLERS_EXPORT std::uint32_t ApplyExtensionSettings(const WebDocumentPtr& document, ISInfoReadLocker& holder);

} // namespace Tolvan
