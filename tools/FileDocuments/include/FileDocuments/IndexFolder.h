#pragma once
// The keyword index engine over one folder, as the tools run it: a
// container with its stores in the folder and `slices` slices
// ("slice0", "slice1"...) of one physical index, one collection that
// everyone may search, wildcards and the did-you-mean lexicon on. With
// `DocumentLevelSecurity` the slices keep every document's rights and a
// query returns only the documents its caller may read (as the server's
// file sources do); without, every document is everyone's. It commits only
// when asked (Flush, or a dispatcher's commit requests).

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <Platform/Utf8.h>

#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>
#include <Tolvan/SourceKey.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace FileDocuments {

inline VorskSecurity::NetworkID Everyone()
{
    return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
                                    u"");
}

struct IndexFolderOptions {
    // The slices keep the documents' rights and filter results by them.
    bool DocumentLevelSecurity = false;
    // The most results a query reaches (the container's setting).
    std::uint32_t MaximumResults = 1000;
};

// The engine of `folder`, started (read-only with `readOnly`).
inline Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer> OpenIndexFolder(
    const std::filesystem::path& folder, const Tolvan::SourceKey& key, std::uint16_t slices, std::int32_t stemming,
    bool readOnly, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const IndexFolderOptions& options = {})
{
    const std::u16string path = Platform::WidenUtf8(folder.string());
    Tolvan::KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(path);
    config.SetIndexFilesPath(path);
    config.SetTransactionsUpdateFrequency(3600);
    config.SetMaximumResults(options.MaximumResults);
    Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer> container(new Tolvan::KeywordIndexEngineContainer(config, log));
    container->AddPhysicalIndex(key.GetPhysicalIndexID());
    container->AddCollectionForPhysical(key.GetPhysicalIndexID(), key.GetCollectionID());
    container->AddAccessControlEntry(key.GetPhysicalIndexID(), key.GetCollectionID(),
                                     VorskSecurity::ObjectSecurityDescriptor::Allowed, Everyone());
    for (std::uint16_t id = 0; id < slices; ++id) {
        Tolvan::KeywordIndexEngineConfig slice(key.GetPhysicalIndexID(), 0, id);
        slice.SetIndexFilesPath(Platform::WidenUtf8((folder / ("slice" + std::to_string(id))).string()));
        slice.SetDocumentLevelSecurity(options.DocumentLevelSecurity);
        slice.SetEnableWildcards(true);
        slice.SetEnableWordCorrectorLexicon(true);
        slice.SetStemmingType(static_cast<VorskLanguage::Language::StemmingType>(stemming));
        auto engine = std::make_unique<Tolvan::KeywordIndexEngine>(slice, Tolvan::RankingEngineConfig());
        container->AddSliceIndex(engine.get(), key.GetPhysicalIndexID(), 0, id);
        engine.release(); // the container owns its slices
    }
    container->Start(readOnly);
    return container;
}

// What a query of the collection asks and gets: as everyone would, or as
// the identities given.
struct QueryRequest {
    std::u16string Text;
    std::uint32_t First = 0;
    std::uint32_t Count = 10;
    Tolvan::SortCriteria Sort = Tolvan::SORT_BY_RELEVANCE;
    bool Wildcards = true;
    std::vector<VorskSecurity::NetworkID> Identities{};
};

struct QueryAnswer {
    std::vector<Tolvan::IndexedDocumentWeight> Results;
    std::uint32_t Total = 0;
    double Seconds = 0;
    std::vector<std::u16string> IgnoredWords;
    Tolvan::QueryException Error;
    // The did-you-mean proposals, as the engine's query calls hand them back.
    Vorsk::RefCountVector<Tolvan::QueryCorrection, Vorsk::SmartPtr<Tolvan::QueryCorrection>> Corrections;
};

inline QueryAnswer QueryIndexFolder(const Tolvan::KeywordIndexEngineContainer& container, const Tolvan::SourceKey& key,
                                    const QueryRequest& request)
{
    QueryAnswer answer;
    Tolvan::KeywordIndexEngineContainer::QueryScope scope;
    scope[key.GetPhysicalIndexID()].push_back(key.GetCollectionID());
    std::uint32_t filtered = 0;
    bool optimized = false;
    const std::vector<VorskSecurity::NetworkID> identities =
        request.Identities.empty() ? std::vector<VorskSecurity::NetworkID>{Everyone()} : request.Identities;
    container.PerformQuery(request.Text, std::u16string(), identities, scope, answer.Results, request.First,
                           request.Count, 0, false, false, request.Sort, std::u16string(), request.Wildcards,
                           answer.Total, filtered, answer.Seconds, answer.IgnoredWords, answer.Corrections,
                           answer.Error, optimized, false);
    return answer;
}

} // namespace FileDocuments
