/*
 * Lets a test see which calls the engine made, and in what order, without real crawling or
 * indexing. The test passes one journal to the factory and the dispatcher, and the factory hands
 * it on to the crawlers it creates; all of them keep it by reference, so it must outlive them. A
 * crawler also keeps its settings and the sources added to it, because its live-indexing calls
 * write to the database record of a source. The dispatcher changes nothing but the journal and
 * returns fixed answers.
 */
#pragma once
// Fake crawlers, a fake crawlers factory and a fake command dispatcher for
// the engine's tests: each records its calls, as "who:Operation", in one
// shared journal.

#include <CrawlersEngine/CrawlerCallInterface.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>
#include <CrawlersEngine/InformationSource.h>
#include <CrawlersEngine/SourceInfoDB.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <VorskBase/VorskBinaryStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan::Testing {

// Calls in the order they came, as "who:Operation".
struct Journal {
    // Guards `calls` only; `noted` is read without it.
    std::mutex lock;
    std::vector<std::string> calls;
    // Called with each call once noted, on the calling thread, outside the
    // lock: a test's stop point. Set before the calls begin.
    std::function<void(const std::string&)> noted;

    void Add(const std::string& call)
    {
        {
            // The inner scope ends the lock before `noted` runs, so the callback may block or call
            // Take() itself. Under the lock, Take() would deadlock on this non-recursive mutex.
            const std::lock_guard<std::mutex> guard(lock);
            calls.push_back(call);
        }
        if (noted)
            noted(call);
    }
    std::vector<std::string> Take()
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Leaves the list empty, so each call is returned once and a test can check one phase at a
        // time.
        return std::exchange(calls, {});
    }
};

class FakeCrawler : public CrawlerCallInterface {
public:
    FakeCrawler(std::string id, std::string config, Journal& journal)
        : m_ID(std::move(id)), m_Config(std::move(config)), m_Journal(journal)
    {
    }

    std::string ID() const override { return m_ID; }
    VorskNetwork::URI::SCHEME_TYPE GetSupportedSchemeType() const override { return VorskNetwork::URI::SCHEME_FILE; }
    // A fixed amount, so that a total can be predicted: three of these crawlers make 3000.
    std::uint64_t GetDiskSpaceUsed() override { return 1000; }
    void ConfigChanged(Vorsk::BinaryStreamT<unsigned int>& config) override
    {
        // Emptied first so that nothing of the old settings can remain.
        m_Config.clear();
        config.GetBuffer().Copy(m_Config, config.GetBuffer().Size());
        // Noted after the bytes are stored, so a `noted` callback already sees the new settings in
        // Config().
        Note("ConfigChanged " + m_Config);
    }
    void Pause() override { Note("Pause"); }
    void Resume() override { Note("Resume"); }
    // The flag becomes part of the text, so a test can tell Start(true), "Start 1", from
    // Start(false), "Start 0".
    void Start(bool flag) override { Note(flag ? "Start 1" : "Start 0"); }
    void Shutdown() override { Note("Shutdown"); }
    void Commit() override { Note("Commit"); }
    void Lock() override { Note("Lock"); }
    void PreCommit(const ProcessedDocumentSet&) override { Note("PreCommit"); }
    void Rollback() override { Note("Rollback"); }
    void Unlock() override { Note("Unlock"); }
    // Of the arguments only the content type is noted, as in "AddDocument text/html".
    void AddDocument(const Vorsk::SmartPtr<Document>&, const std::string& contentType, bool, bool, bool) override
    {
        Note("AddDocument " + contentType);
    }
    bool DeleteURI(const SourceKey&, const std::u16string&, bool, bool) override
    {
        Note("DeleteURI");
        return true;
    }
    void RefreshURI(const SourceKey&, const std::u16string&, bool, bool, bool) override { Note("RefreshURI"); }
    void AddSource(const InformationSourcePtr& source) override
    {
        // The source is kept after the note, because StoreLiveFlag later finds the record to write
        // through this list.
        Note("AddSource");
        m_Sources.push_back(source);
    }
    void ModifySource(const InformationSourcePtr&) override { Note("ModifySource"); }
    // Only noted: the source stays in m_Sources, so a later live-indexing call for its key still
    // writes to its record.
    void RemoveSource(const SourceKey&) override { Note("RemoveSource"); }
    // As the crawlers do: the flag stored in the source's record, under the
    // database's lock (which waits while a commit holds it).
    void EnableLiveIndexing(const SourceKey& key) override
    {
        // Noted before the database lock is asked for, so the journal shows the call even while it
        // waits.
        Note("EnableLiveIndexing");
        StoreLiveFlag(key, true);
    }
    void DisableLiveIndexing(const SourceKey& key) override
    {
        Note("DisableLiveIndexing");
        StoreLiveFlag(key, false);
    }
    void RefreshSource(const SourceKey&, bool) override { Note("RefreshSource"); }
    void StopRefresh(const SourceKey&) override { Note("StopRefresh"); }
    void PauseRefresh(const SourceKey&) override { Note("PauseRefresh"); }
    void ResumeRefresh(const SourceKey&) override { Note("ResumeRefresh"); }

    const std::string& Config() const { return m_Config; }

private:
    void Note(const std::string& what) { m_Journal.Add(m_ID + ":" + what); }
    void StoreLiveFlag(const SourceKey& key, bool live)
    {
        // Does not stop at the first match: a source added twice is written twice, and an unknown
        // key writes nothing.
        for (const InformationSourcePtr& source : m_Sources) {
            // The null test comes first because the two after it dereference the source. A source
            // without a record has nowhere to store the flag.
            if (source.IsNull() || source->GetSourceKey() != key || source->GetSourceInfo().IsNull())
                continue;
            const SourceInfoDB::SourceInfoRecordPtr& record = source->GetSourceInfo();
            record->LockDB();
            record->IsLiveIndexingEnabled(live);
            // Setting the flag changes only the record in memory; this writes it to the database,
            // and must happen before the unlock.
            record->Update(true);
            record->UnlockDB();
        }
    }

    std::string m_ID;
    std::string m_Config;
    Journal& m_Journal;
    // Has no lock of its own, unlike the journal's list, so AddSource must not run at the same
    // time as a live-indexing call.
    std::vector<InformationSourcePtr> m_Sources;
};

class FakeFactory : public CrawlersFactoryCallInterface {
public:
    // `ids` is what the factory lists and `known` what it can create. With "A" and "B" in `ids`
    // but only "A" in `known`, the engine is offered "B" and gets a null crawler for it.
    FakeFactory(std::vector<std::string> ids, std::vector<std::string> known, Journal& journal)
        : m_IDs(std::move(ids)), m_Known(std::move(known)), m_Journal(journal)
    {
    }
    void GetAllCrawlerID(std::vector<std::string>& ids) const override
    {
        // Appends, so IDs already in the caller's list stay.
        ids.insert(ids.end(), m_IDs.begin(), m_IDs.end());
    }
    CrawlerPtr CreateCrawler(const std::string& id, Vorsk::BinaryStreamT<unsigned int>& config,
                             CommandDispatcherCallInterface* dispatcher, const Vorsk::SmartPtr<Vorsk::LogCallInterface>&,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>&) override
    {
        // Noted before the ID is looked up, so failed attempts show in the journal too.
        m_Journal.Add("factory:CreateCrawler " + id);
        // Marks the test as failed on a null dispatcher but does not stop: the crawler is still
        // created.
        EXPECT_NE(dispatcher, nullptr);
        if (std::find(m_Known.begin(), m_Known.end(), id) == m_Known.end())
            return CrawlerPtr();
        std::string bytes;
        // The crawler gets its own copy of the bytes, so it does not depend on the stream after
        // this call.
        config.GetBuffer().Copy(bytes, config.GetBuffer().Size());
        return CrawlerPtr(new FakeCrawler(id, bytes, m_Journal));
    }

private:
    std::vector<std::string> m_IDs;
    std::vector<std::string> m_Known;
    Journal& m_Journal;
};

class FakeDispatcher : public CommandDispatcherCallInterface {
public:
    explicit FakeDispatcher(Journal& journal) : m_Journal(journal) {}
    // Takes no real lock: the commit calls are only noted, so nothing here can block the engine.
    void Lock() override { m_Journal.Add("dispatcher:Lock"); }
    void Unlock() override { m_Journal.Add("dispatcher:Unlock"); }
    // Spelled "Precommit" here but "PreCommit" in a crawler's entries; expected journals must keep
    // the difference.
    void Precommit() override { m_Journal.Add("dispatcher:Precommit"); }
    void Commit() override { m_Journal.Add("dispatcher:Commit"); }
    void Rollback() override { m_Journal.Add("dispatcher:Rollback"); }

    // The crawlers' operations: the engine itself never calls them.
    void CommitCurrentTransaction() override {}
    void AddCommand(const Vorsk::SmartPtr<Command>&) override {}
    void RemovePendingCommands(const SourceKey&) override {}
    void GetPendingCommands(const SourceKey&, PendingCommands&) override {}
    void StopSource(const SourceKey&) override {}
    void SourceIsStopped(const SourceKey&) override {}
    bool GetDocumentInformation(const SourceKey&, const std::u16string&, bool, bool, DocumentInformation&) override
    {
        // `false` for any address, with the information object left as the caller passed it.
        return false;
    }
    bool DocumentIsIndexed(const SourceKey&, const std::u16string&, bool) override { return false; }
    void GetDocuments(const SourceKey&, const std::u16string&, bool, std::uint32_t, bool, std::u16string& next,
                      DocumentList&) override
    {
        // Clears whatever the caller had in `next` and adds nothing to the list, so a caller
        // paging through the results finds none and no place to go on from. The three URI listings
        // below do the same.
        next.clear();
    }
    IndexedDocumentType GetIndexedDocumentType(const SourceKey&, const std::u16string&, bool) override
    {
        return static_cast<IndexedDocumentType>(0);
    }
    void GetChildFilesFromURI(const SourceKey&, const std::u16string&, bool, bool, const std::atomic<bool>&,
                              std::uint32_t, const std::u16string&, std::u16string& next,
                              std::vector<std::u16string>&) override
    {
        next.clear();
    }
    void GetChildDirectoriesFromURI(const SourceKey&, const std::u16string&, bool, const std::atomic<bool>&,
                                    std::uint32_t, const std::u16string&, std::u16string& next,
                                    std::vector<std::u16string>&) override
    {
        next.clear();
    }
    void GetURIsFromSource(const SourceKey&, const std::u16string&, bool, const std::atomic<bool>&, std::uint32_t,
                           std::u16string& next, std::vector<std::u16string>&) override
    {
        next.clear();
    }
    bool HasChildren(const SourceKey&, const std::u16string&, bool, bool) override { return false; }

private:
    Journal& m_Journal;
};

} // namespace Tolvan::Testing
