/*
 * Pure virtual boundary that lets the instance drive the engine without depending on the concrete
 * CrawlersEngine. A source enters whole through AddSource; later calls, apart from ModifySource,
 * name it by its SourceKey. A commit goes Lock, PreCommit, Commit, Unlock, with Rollback as the
 * way back.
 */
#pragma once
// The crawlers engine as the instance holds it (through a counted pointer):
// crawler control, the engine's part of the index's two-phase commit, and
// every source operation, routed to the crawler that serves the source.

#include <CrawlersEngine/CrawlersEngineConfigCallInterface.h>
#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/InformationSource.h>
#include <CrawlersEngine/SourceInfo.h>

#include <Tolvan/Document.h>
#include <Tolvan/ProcessedDocument.h>
#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class CRAWLERSENGINE_EXPORT CrawlersEngineCallInterface : public Vorsk::RefCounted {
public:
    virtual void ConfigChanged(const CrawlersEngineConfigCallInterface& config) = 0;
    virtual std::uint64_t GetDiskSpaceUsed() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Start(bool flag) = 0;
    // CrawlersEngine raises CrawlersEngineException for an identifier that has no crawler, which
    // includes every identifier once Shutdown has released them.
    virtual void StartCrawler(const std::string& crawlerID, bool flag) = 0;
    virtual void ShutdownCrawlers() = 0;
    virtual void Shutdown() = 0;
    virtual void Commit() = 0;
    // Must be matched by Unlock on the same thread: in CrawlersEngine the owner may nest, so two
    // Locks need two Unlocks before another thread gets in.
    virtual void Lock() = 0;
    virtual void PreCommit(const ProcessedDocumentSet& documents) = 0;
    virtual void Rollback() = 0;
    virtual void Unlock() = 0;
    virtual void AddDocument(const Vorsk::SmartPtr<Document>& document, const std::string& contentType,
                             bool recursive, bool forceAdd, bool commit) = 0;
    virtual bool DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit) = 0;
    virtual void RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool forceRefresh,
                            bool commit) = 0;
    virtual void AddSource(const InformationSourcePtr& source) = 0;
    virtual void ModifySource(const InformationSourcePtr& source) = 0;
    // CrawlersEngine's routing table has no lock, so callers must not overlap this with other
    // operations.
    virtual void RemoveSource(const SourceKey& key) = 0;
    // Absence is reported by NoSourceInfoAvailableException in CrawlersEngine, not by an empty
    // `out`.
    virtual void GetSourceInfo(const SourceKey& key, SourceInfo& out) = 0;
    virtual void EnableLiveIndexing(const SourceKey& key) = 0;
    virtual void DisableLiveIndexing(const SourceKey& key) = 0;
    virtual void RefreshSource(const SourceKey& key, bool forceRefresh) = 0;
    virtual void StopRefresh(const SourceKey& key) = 0;
    virtual void PauseRefresh(const SourceKey& key) = 0;
    virtual void ResumeRefresh(const SourceKey& key) = 0;

protected:
    CrawlersEngineCallInterface() = default;
    // Protected, so holders cannot delete through this type; the reference count ends the object's
    // life.
    ~CrawlersEngineCallInterface() override = default;
};

using CrawlersEnginePtr = Vorsk::SmartPtr<CrawlersEngineCallInterface>;

} // namespace Tolvan
