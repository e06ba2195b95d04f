#pragma once
// One document that an index transaction added or deleted. The index
// container gathers these in a set while documents come and go and hands
// the whole set to each commit participant in the first phase of a commit.
// It lives only in memory: it has no stream form.
//
// Records order by source key, then by URI in UTF-16 code units (case
// counts, a prefix sorts first). No other field takes part, so a set holds
// at most one record per source key and URI, added or deleted.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/SourceKey.h>

#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <set>
#include <string>

namespace Tolvan {

struct TOLVAN_EXPORT ProcessedDocument {
    ProcessedDocument() = default;
    ProcessedDocument(const SourceKey& sourceKey, const std::u16string& uri, const std::u16string& uriCaption,
                      std::uint32_t depth, const Vorsk::DateTime& retrievedDate, std::uint32_t crc, bool added)
        : sourceKey(sourceKey), uri(uri), uriCaption(uriCaption), depth(depth), retrievedDate(retrievedDate),
          crc(crc), added(added)
    {
    }

    friend bool operator<(const ProcessedDocument& a, const ProcessedDocument& b)
    {
        if (a.sourceKey != b.sourceKey)
            return a.sourceKey < b.sourceKey;
        // char16_t is unsigned: the string order is the code-unit order.
        return a.uri < b.uri;
    }

    SourceKey sourceKey;
    std::u16string uri;
    std::u16string uriCaption;
    std::uint32_t depth = 0;
    Vorsk::DateTime retrievedDate;
    std::uint32_t crc = 0;
    // True for a document the transaction added, false for one it deleted.
    bool added = false;
};

// The documents of one transaction, as the commit participants receive them.
using ProcessedDocumentSet = std::set<ProcessedDocument>;

} // namespace Tolvan
