#pragma once
// A crawler as the crawlers engine drives it. The crawlers library
// implements it (one class per crawler kind); the engine holds each crawler
// through a counted pointer and calls it from the instance's threads and
// the index's commit.

#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/InformationSource.h>

#include <Tolvan/Document.h>
#include <Tolvan/ProcessedDocument.h>
#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class CRAWLERSENGINE_EXPORT CrawlerCallInterface : public Vorsk::RefCounted {
public:
    // The crawler's identifier ("WebCrawler", "FILECRAWLER2.0", ...).
    virtual std::string ID() const = 0;
    virtual VorskNetwork::URI::SCHEME_TYPE GetSupportedSchemeType() const = 0;
    virtual std::uint64_t GetDiskSpaceUsed() = 0;
    // The crawler's new configuration stream, positioned at its start.
    virtual void ConfigChanged(Vorsk::BinaryStreamT<unsigned int>& config) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Start(bool flag) = 0;
    virtual void Shutdown() = 0;

    // The crawler's part of the index's two-phase commit.
    virtual void Commit() = 0;
    virtual void Lock() = 0;
    virtual void PreCommit(const ProcessedDocumentSet& documents) = 0;
    virtual void Rollback() = 0;
    virtual void Unlock() = 0;

    // Source operations, each for a source the crawler serves.
    virtual void AddDocument(const Vorsk::SmartPtr<Document>& document, const std::string& contentType,
                             bool recursive, bool forceAdd, bool commit) = 0;
    virtual bool DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit) = 0;
    virtual void RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool forceRefresh,
                            bool commit) = 0;
    virtual void AddSource(const InformationSourcePtr& source) = 0;
    virtual void ModifySource(const InformationSourcePtr& source) = 0;
    virtual void RemoveSource(const SourceKey& key) = 0;
    virtual void EnableLiveIndexing(const SourceKey& key) = 0;
    virtual void DisableLiveIndexing(const SourceKey& key) = 0;
    virtual void RefreshSource(const SourceKey& key, bool forceRefresh) = 0;
    virtual void StopRefresh(const SourceKey& key) = 0;
    virtual void PauseRefresh(const SourceKey& key) = 0;
    virtual void ResumeRefresh(const SourceKey& key) = 0;

protected:
    CrawlerCallInterface() = default;
    ~CrawlerCallInterface() override = default;
};

using CrawlerPtr = Vorsk::SmartPtr<CrawlerCallInterface>;

} // namespace Tolvan
