#pragma once
// Where the files behind a web site's pages lie, per source, so that a page
// gets the access rights of its file.
//
// A mapping pairs a URI prefix (ending in '/') with a file-path prefix
// (ending in '/' or '\'). For a source that is not case-sensitive the URI
// prefixes are matched lower-cased, against the document's key URI; the
// file path keeps the letter case of the prefix and of the document's URI,
// since file names are case-sensitive here. The mappings of a source are
// kept in the key order of its settings and tried from the last, so a
// longer prefix that extends a shorter one wins.
//
// Read by every document set-up, written by source registrations, under the
// cache's own reader-writer lock (taken after the crawler's sources lock
// and before nothing else).

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDocument.h>

#include <Tolvan/SecurityAccess.h>
#include <Tolvan/SourceKey.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <map>
#include <string>
#include <vector>

namespace Tolvan {

class CRAWLERS_EXPORT URIToFileMappingCache {
public:
    using Mappings = std::map<std::u16string, std::u16string>;

    URIToFileMappingCache();
    URIToFileMappingCache(const URIToFileMappingCache&) = delete;
    URIToFileMappingCache& operator=(const URIToFileMappingCache&) = delete;
    ~URIToFileMappingCache();

    // Replaces the source's mappings by those of `mappings` whose two
    // prefixes are both non-empty, normalised: a '/' ends each URI prefix and
    // a '/' or '\' each file-path prefix.
    void SetMappings(const SourceKey& key, const Mappings& mappings, bool caseSensitive);
    void RemoveMappings(const SourceKey& key);

    // What GetDocumentSecurity found.
    enum class Rights {
        // No mapping matches the document: it is no file's.
        NOT_MAPPED,
        // The file's rights were read into `access`.
        READ,
        // A mapping matches, but its file's rights cannot be read (no such
        // file, an access list that cannot be read, a rest of the URI that
        // climbs out of the prefix): the page must not be readable by more
        // than its file, so the caller gives it no rights.
        UNREADABLE,
    };

    // The rights of the file behind `document`: the file-path prefix of the
    // matching mapping, then the rest of the URI and the document's default
    // page name, cut at the first '?'. Entries that grant reading (mask bit
    // 0) add their identity to the allowed or the denied set; accounts that
    // cannot be resolved are skipped. `access` is untouched unless the
    // answer is READ; with UNREADABLE, `reason` (when given) tells why, the
    // file's path included.
    Rights GetDocumentSecurity(const WebDocument& document, SecurityAccess& access,
                               std::u16string* reason = nullptr) const;

private:
    struct Mapping {
        // The prefix as matched: lower-cased unless the source is
        // case-sensitive.
        std::u16string uriPrefix;
        std::u16string filePrefix;
    };

    mutable VorskThread::ReadWriteSemaphore m_Lock;
    std::map<SourceKey, std::vector<Mapping>> m_Mappings;
};

} // namespace Tolvan
