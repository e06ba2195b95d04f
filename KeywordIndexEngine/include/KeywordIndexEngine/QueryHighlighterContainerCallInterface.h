#pragma once
// What a highlighting job (QueryHighlighter.h) asks of the index container:
// the cached copy of a document the caller may read, the type and ranking
// of a custom field, and the words that match a wildcard word that the
// caller may be shown. The container implements it; tests and benchmarks
// give their own.
//
// The object is counted: a job holds it through a SmartPtr for its whole
// life. Every call may come from any thread at any time.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskSecurity/VorskNetworkID.h>

#include <Tolvan/SourceKey.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT QueryHighlighterContainerCallInterface {
public:
    using Identities = std::vector<VorskSecurity::NetworkID>;

    virtual std::int32_t AddRef() const noexcept = 0;
    // Destroys the object when the count reaches 0.
    virtual std::int32_t Release() const noexcept = 0;

    // When one of `identities` may read the document of `key` at `uri` and
    // its cached copy exists, writes the copy into `output` and returns
    // true; false otherwise.
    virtual bool LoadCachedDocument(const std::u16string& uri, const SourceKey& key, const Identities& identities,
                                    Vorsk::BinaryStreamBuf& output) = 0;
    // The value type of the field (its name in UTF-8, with its "@") in the
    // physical index: 0 text, 1 double, 2 date, 3 long, 255 unknown.
    virtual std::uint8_t GetCustomFieldType(std::uint16_t physicalID, const std::string& field) const = 0;
    // Whether the field takes part in ranking.
    virtual bool IsCustomFieldRankable(std::uint16_t physicalID, const std::string& field) const = 0;
    // Gives in `terms` (passed empty) the words of the physical index that
    // match `term` ("*" any run, "?" one character) and that a document
    // `identities` may read holds (any word for root and the
    // administrators).
    virtual void ExpandWildcardTerm(std::uint16_t physicalID, const std::u16string& term,
                                    const Identities& identities, std::vector<std::u16string>& terms) const = 0;

protected:
    QueryHighlighterContainerCallInterface() = default;
    QueryHighlighterContainerCallInterface(const QueryHighlighterContainerCallInterface&) = default;
    QueryHighlighterContainerCallInterface& operator=(const QueryHighlighterContainerCallInterface&) = default;
    virtual ~QueryHighlighterContainerCallInterface() = default;
};

} // namespace Tolvan
