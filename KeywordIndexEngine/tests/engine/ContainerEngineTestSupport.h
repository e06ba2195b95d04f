#pragma once
// A real container over two real slices of one physical index, fed text
// documents, for the tests that drive the whole engine.

#include "ContainerTestSupport.h"

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ContainerEngineTesting {

// Everyone: the identity the tests query with.
inline Tolvan::KeywordIndexEngineContainer::Identities WorldCaller()
{
    return {VorskSecurity::NetworkID(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World), u"")};
}

// A started container on `config` with physical index 1 holding `key`'s
// collection (open to everyone) and slices 0 and 1 under `folder` + "/sliceN";
// the slices (the container owns them) go to `slices` when given.
inline std::unique_ptr<Tolvan::KeywordIndexEngineContainer>
OpenTwoSliceContainer(const Tolvan::KeywordIndexEngineContainerConfig& config,
                      const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const Tolvan::SourceKey& key,
                      const std::string& folder, std::vector<Tolvan::KeywordIndexEngine*>* slices = nullptr)
{
    auto container = std::make_unique<Tolvan::KeywordIndexEngineContainer>(config, log);
    container->AddPhysicalIndex(1);
    container->AddCollectionForPhysical(1, key.GetCollectionID());
    container->AddAccessControlEntry(1, key.GetCollectionID(), VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                     WorldCaller()[0]);
    if (slices)
        slices->clear();
    for (std::uint16_t id = 0; id < 2; ++id) {
        Tolvan::KeywordIndexEngineConfig sliceConfig(1, 0, id);
        sliceConfig.SetIndexFilesPath(Platform::WidenUtf8(folder + "/slice" + std::to_string(id)));
        sliceConfig.SetDocumentLevelSecurity(false);
        sliceConfig.SetStemmingType(static_cast<VorskLanguage::Language::StemmingType>(4));
        auto* slice = new Tolvan::KeywordIndexEngine(sliceConfig, Tolvan::RankingEngineConfig());
        container->AddSliceIndex(slice, 1, 0, id);
        if (slices)
            slices->push_back(slice);
    }
    container->Start(false);
    return container;
}

// Writes `text` to `path` and adds it to the container as a text document
// of `key`.
inline void AddTextDocument(Tolvan::KeywordIndexEngineContainer& container, const std::filesystem::path& path,
                            const std::string& text, const Tolvan::SourceKey& key)
{
    std::ofstream(path) << text;
    KeywordIndexCorpus::CorpusFile file{path, KeywordIndexCorpus::PageKind::TEXT, key.GetCollectionID()};
    const KeywordIndexCorpus::CorpusDocument page =
        KeywordIndexCorpus::LoadCorpusDocument(file, KeywordIndexCorpus::DefaultWordForms());
    Vorsk::SmartPtr<Tolvan::Document> document = KeywordIndexCorpus::MakeIndexDocument(page);
    document->SetSourceKey(key);
    container.AddDocument(page.URI, key, document);
}

} // namespace ContainerEngineTesting
