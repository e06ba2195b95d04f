#pragma once
// Text files indexed straight into a container as the conversion step
// leaves them, and the answers to queries over them, for the tests of what
// the instance gives the container's queries (aliases, pinned results).

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexCorpus/PageQuery.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <string>
#include <vector>

namespace Tolvan::Testing {

// Everybody, as a collection's allowed account.
inline VorskSecurity::NetworkID Everyone()
{
    return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
                                    u"");
}

// Writes `text` to `path` and indexes it under `key` with case-sensitive
// addresses, as the source's settings give them; with a `field`, the
// document has that custom field holding "Ada".
inline void IndexTextFile(KeywordIndexEngineContainer& container, const std::string& path, const std::string& text,
                          const SourceKey& key, const std::string& field = std::string())
{
    Vorsk::Testing::WriteFile(path, text);
    KeywordIndexCorpus::CorpusDocument page = KeywordIndexCorpus::LoadCorpusDocument(
        {path, KeywordIndexCorpus::PageKind::TEXT, 1}, KeywordIndexCorpus::DefaultWordForms());
    if (!field.empty())
        page.Converted.Fields.push_back({CustomField(field, field, std::string("Ada"),
                                                     CustomField::STATE_CREATE_CUSTOM_FIELD |
                                                         CustomField::STATE_INCLUDE_IN_RESULTS),
                                         {{"ada", 0, {0}}},
                                         {{"ada_!", 0, {0}}}});
    const Vorsk::SmartPtr<Document> document = KeywordIndexCorpus::MakeIndexDocument(page);
    document->SetSourceKey(key);
    document->CaseSensitive(true);
    container.AddDocument(page.URI, key, document);
}

// The addresses answering `query` for everybody in one collection, in
// result order.
inline std::vector<std::u16string> AnswerAddresses(const KeywordIndexEngineContainer& container,
                                                   const std::u16string& query, std::uint16_t physicalIndexId,
                                                   std::uint16_t collectionId)
{
    KeywordIndexEngineContainer::QueryScope scope;
    scope[physicalIndexId].push_back(collectionId);
    const KeywordIndexCorpus::PageAnswer answer =
        KeywordIndexCorpus::AskPage(container, query, {Everyone()}, scope, {.useWildcards = false});
    std::vector<std::u16string> addresses;
    for (const IndexedDocumentWeight& result : answer.results)
        addresses.push_back(result.GetDocument().IsNull() ? u"<not loaded>"
                                                          : Platform::WidenUtf8(result.GetDocument()->GetURI()));
    return addresses;
}

} // namespace Tolvan::Testing
