#pragma once
// Support of the container's tests.
//
// KeywordIndexEngineContainerTesting (the container's test friend) starts a
// container the way Start does (stores opened, recovery, slices started,
// URI transaction begun, transaction thread running) and reaches its
// private commit and recovery steps. ContainerCallJournal records the calls
// of fake participants in order, and ContainerFakeSlice is a slice behind
// the slice interface that records its calls there; tests derive from it
// for the calls they need to answer.

#include "../../src/engine/KIECTransactionState.h"

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include <DocumentsManager/DocumentsManager.h>
#include <DocumentsManager/DocumentsManagerConfig.h>
#include <LinksRankingEngine/LinksRankingEngineConfig.h>
#include <Platform/Utf8.h>
#include <Tolvan/IndexedDocument.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCore/VorskLogCallInterface.h>

#include "VorskTestSupport.h"
#include "../support/UnexpectedSliceCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

struct KeywordIndexEngineContainerTesting {
    // Only the URI store, so that the tree operations see a running
    // container.
    static void MarkStarted(KeywordIndexEngineContainer& container, const KeywordIndexEngineContainerConfig& config,
                            bool readOnly)
    {
        container.m_ReadOnly = readOnly;
        container.m_URIStore = new KIECFileURIDocument(config, false);
    }
    static void MarkStopped(KeywordIndexEngineContainer& container) { container.m_URIStore = nullptr; }

    // The steps of Start: the index folder made; the documents manager (the
    // one given, else a real one), the link graph when enabled, the URI
    // store and the security cache opened; recovery (a read-only start that
    // would need one releases the stores and raises
    // KIECannotDoRecoveryIndexIsReadOnly); the slices started; the URI
    // store's RecoveryDone; read-write: the transaction thread and the URI
    // transaction begun.
    // Without `transactionThread` no thread runs: commits happen only when
    // the test asks, and CommitIfNeeded records nothing.
    static void Start(KeywordIndexEngineContainer& container, bool readOnly,
                      std::unique_ptr<DocumentsManagerNS::DocumentsManagerCallInterface> cachedDocuments = nullptr,
                      bool transactionThread = true)
    {
        // The real documents manager and the transaction thread: the
        // container's own Start (which also hands out the pinned results and
        // runs the statistics thread).
        if (!cachedDocuments && transactionThread) {
            container.Start(readOnly);
            return;
        }
        VorskThread::ReadLockScope stateLock(container.m_StateLock);
        VorskThread::WriteLockScope structure(container.m_StructureLock);
        container.m_ReadOnly = readOnly;
        if (!container.m_URIStore.IsNull())
            throw KIEIndexAlreadyStarted();
        KIECTransactionState& state = *container.m_Transaction;
        state.ProcessedDocuments.clear();
        const std::string folder = container.m_Config.GetIndexFilesPathAsString();
        std::filesystem::create_directories(folder);
        if (!cachedDocuments)
            cachedDocuments = std::make_unique<DocumentsManagerNS::DocumentsManager>(
                DocumentsManagerNS::DocumentsManagerConfig(folder, "Repository", 1 << 20, 1 << 16, false, readOnly));
        state.CachedDocuments = std::move(cachedDocuments);
        if (container.m_Config.GetEnableLinksRankingEngine())
            state.LinkGraph = std::make_unique<LinksRankingEngineNS::LinksRankingEngine>(
                LinksRankingEngineNS::LinksRankingEngineConfig(folder, 0.85f, readOnly));
        container.m_URIStore = new KIECFileURIDocument(container.m_Config, readOnly);
        container.m_SecurityCache = new FileSecurityCache(container.m_Config, readOnly);
        if (!readOnly) {
            container.DoRecovery();
        } else if (container.CheckForRecovery()) {
            ReleaseStores(container);
            throw KIECannotDoRecoveryIndexIsReadOnly();
        }
        RunOperationOnSlices(state.OperationPool,
                             Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEStartOperation(readOnly)),
                             container.m_AllSlices);
        container.m_URIStore->RecoveryDone();
        if (!readOnly) {
            if (transactionThread)
                container.StartTransactionThread();
            container.m_URIStore->BeginTransaction();
        }
    }

    // The container's Stop: the transaction thread's last commit, the
    // slices stopped, the stores released.
    static void Stop(KeywordIndexEngineContainer& container, bool interruptReader = false)
    {
        if (container.IsStarted())
            container.Stop(interruptReader);
    }

    // What a crash leaves of a container started without its thread: the
    // stores closed with nothing more committed.
    static void Abandon(KeywordIndexEngineContainer& container)
    {
        EXPECT_TRUE(container.m_Transaction->TransactionWorker.IsNull());
        ReleaseStores(container);
    }

    static void ReleaseStores(KeywordIndexEngineContainer& container)
    {
        KIECTransactionState& state = *container.m_Transaction;
        state.CachedDocuments.reset();
        container.m_URIStore = nullptr;
        state.LinkGraph.reset();
        container.m_SecurityCache = nullptr;
    }

    static bool Commit(KeywordIndexEngineContainer& container, bool force) { return container.Commit(force); }
    static bool CheckForRecovery(KeywordIndexEngineContainer& container) { return container.CheckForRecovery(); }
    static KIECTransactionState& State(KeywordIndexEngineContainer& container) { return *container.m_Transaction; }
    static KIECFileURIDocument& URIStore(KeywordIndexEngineContainer& container) { return *container.m_URIStore; }
    static std::string MarkerPath(const KeywordIndexEngineContainer& container) { return container.CommitMarkerPath(); }
    static bool IsOpen(const KeywordIndexEngineContainer& container)
    {
        const KIECTransactionState& state = *container.m_Transaction;
        return !container.m_URIStore.IsNull() || state.CachedDocuments || state.LinkGraph ||
               !container.m_SecurityCache.IsNull();
    }
};

} // namespace Tolvan

namespace ContainerTesting {

// Every call of every fake participant, in order, as "name:Call(arguments)".
class ContainerCallJournal {
public:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Lines.push_back(line);
    }
    // The lines so far, and a fresh start.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return std::exchange(m_Lines, {});
    }
    // When set, the calls of the commit steps note "+marker" while the
    // commit marker exists.
    void WatchMarker(std::string path) { m_Marker = std::move(path); }
    std::string MarkerNote() const
    {
        return !m_Marker.empty() && Tolvan::CommitMarkerExists(m_Marker) ? "+marker" : "";
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    std::string m_Marker;
};

// A slice that records its calls. The commit steps note the marker; the
// calls a test has not asked for throw std::logic_error. Failures: a call
// named in `FailOn` throws `Failure` (copied) instead.
class ContainerFakeSlice : public KeywordIndexEngineTesting::UnexpectedSliceCalls {
public:
    ContainerFakeSlice(std::string name, ContainerCallJournal& journal) : m_Name(std::move(name)), m_Journal(journal) {}
    ~ContainerFakeSlice() override = default;

    // The answer of GetPendingTransactions.
    std::atomic<std::uint32_t> PendingTransactions{0};
    // A call name ("PreCommit", "CheckForRecovery", ...) and what it throws.
    std::string FailOn;
    std::function<void()> Failure;

    void Start(bool readOnly) override { Record("Start(" + std::to_string(readOnly) + ")"); }
    void Stop(bool interruptReader) override { Record("Stop(" + std::to_string(interruptReader) + ")"); }
    void DeleteIndex() override { Record("DeleteIndex"); }
    void Initialize(Vorsk::LogCallInterface*) override {}
    void PreCommit() override { Record("PreCommit" + m_Journal.MarkerNote()); }
    void Commit() override { Record("Commit" + m_Journal.MarkerNote()); }
    void DoRecovery(bool direction) override { Record("DoRecovery(" + std::to_string(direction) + ")" + m_Journal.MarkerNote()); }
    void AddDocument(const Vorsk::SmartPtrToConst<Tolvan::Document>&, std::uint32_t documentID) override
    {
        Record("AddDocument(" + std::to_string(documentID) + ")");
    }
    void DeleteDocuments(const DocumentDeletions& documents) override
    {
        std::string list;
        for (const auto& [id, collection] : documents)
            list += (list.empty() ? "" : ",") + std::to_string(id) + "/" + std::to_string(collection);
        Record("DeleteDocuments(" + list + ")");
    }
    Vorsk::SmartPtrToConst<Tolvan::IndexedDocument> LoadDocument(std::uint32_t documentID, const Identities&,
                                                                 bool isSliceID) const override
    {
        Record("LoadDocument(" + std::to_string(documentID) + "," + std::to_string(isSliceID) + ")");
        return {};
    }
    // The statistics thread of a started container asks every slice: counted,
    // not journalled.
    mutable std::atomic<std::uint32_t> StatisticsCalls{0};
    void GetStatistics(Tolvan::KeywordIndexEngineStatistics&) const override { ++StatisticsCalls; }
    std::uint32_t GetPendingTransactions() const override
    {
        Record("GetPendingTransactions");
        return PendingTransactions;
    }
    void Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>&,
                const Vorsk::FastVector<Tolvan::IdChange>&) override
    {
        Record("Shrink");
    }
    void ApplyShrink() override { Record("ApplyShrink"); }
    void CancelShrink() override { Record("CancelShrink"); }
    void DeleteShrink() override { Record("DeleteShrink"); }
    void UpdateDocumentsRank(const Vorsk::FastVector<Tolvan::RankChange>&) override { Record("UpdateDocumentsRank"); }
    void AddFixedResult(const std::u16string&, const std::u16string&, std::uint16_t, std::uint32_t documentID,
                        std::uint16_t, std::uint16_t) override
    {
        Record("AddFixedResult(" + std::to_string(documentID) + ")");
    }
    void ClearFixedResults() override { Record("ClearFixedResults"); }
    void Flush() override { Record("Flush"); }
    void ClearFieldAliases() override { Record("ClearFieldAliases"); }
    void AddFieldAlias(const std::u16string&, const std::u16string&) override { Record("AddFieldAlias"); }
    std::uint8_t GetCustomFieldType(const std::string&) const override { return 255; }
    bool IsCustomFieldRankable(const std::string&) const override { return false; }
    void AddSupportedCollection(std::uint16_t) override {}
    void RemoveSupportedCollection(std::uint16_t) override {}
    void CheckForRecovery() const override { Record("CheckForRecovery"); }
    std::u16string GetHostName() const override { return u"localhost"; }
    std::uint64_t GetDiskSpaceUsed() const override { return 0; }
    bool HasEnoughFreeSpaceToShrink() const override { return true; }
    std::u16string GetIndexFilesPath() const override { return {}; }

    const std::string& Name() const { return m_Name; }

protected:
    // Journals "name:call", then throws the failure asked for this call.
    void Record(const std::string& call) const
    {
        m_Journal.Add(m_Name + ":" + call);
        const std::string bare = call.substr(0, call.find_first_of("(+"));
        if (!FailOn.empty() && bare == FailOn && Failure)
            Failure();
    }

private:
    std::string m_Name;
    ContainerCallJournal& m_Journal;
};

// A commit participant of another component that records its calls; the
// two phases note the marker.
class ContainerFakeWrapper : public Tolvan::CommitWrapper {
public:
    ContainerFakeWrapper(std::string name, ContainerCallJournal& journal) : m_Name(std::move(name)), m_Journal(journal) {}

    // The documents handed to the last PreCommit.
    Tolvan::ProcessedDocumentSet Documents;
    std::string FailOn;

    void Pause() override { Record("Pause"); }
    void Resume() override { Record("Resume"); }
    void Lock() override { Record("Lock"); }
    void Unlock() override { Record("Unlock"); }
    void PreCommit(const Tolvan::ProcessedDocumentSet& documents) override
    {
        Documents = documents;
        Record("PreCommit" + m_Journal.MarkerNote());
    }
    void Commit() override { Record("Commit" + m_Journal.MarkerNote()); }
    void Rollback() override { Record("Rollback" + m_Journal.MarkerNote()); }

private:
    void Record(const std::string& call)
    {
        m_Journal.Add(m_Name + ":" + call);
        if (!FailOn.empty() && call.rfind(FailOn, 0) == 0)
            throw Tolvan::KIEException(u"wrapper failure");
    }

    std::string m_Name;
    ContainerCallJournal& m_Journal;
};

// A documents manager that keeps its copies in memory and records the
// commit steps.
class ContainerFakeDocuments : public DocumentsManagerNS::DocumentsManagerCallInterface {
public:
    explicit ContainerFakeDocuments(ContainerCallJournal& journal, std::string name = "docs")
        : m_Name(std::move(name)), m_Journal(journal)
    {
    }

    // (URI, key text) -> bytes.
    std::map<std::pair<std::u16string, std::u16string>, std::string> Copies;

    void RecoverStableState() override {}
    bool Add(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
             const Vorsk::DateTime&, bool) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (Copies.count({uri, key}) != 0)
            return false;
        Copies[{uri, key}] = ReadAll(data);
        return true;
    }
    bool Update(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                const Vorsk::DateTime&, bool) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (Copies.count({uri, key}) == 0)
            return false;
        Copies[{uri, key}] = ReadAll(data);
        return true;
    }
    void AddOrUpdate(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                     const Vorsk::DateTime&, bool) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Journal.Add(m_Name + ":AddOrUpdate(" + Platform::NarrowToUtf8(uri) + ")");
        Copies[{uri, key}] = ReadAll(data);
    }
    bool UpdateDocument(const std::u16string&, const std::u16string&, const Vorsk::DateTime&) override { return false; }
    bool Delete(const Vorsk::DateTime&) override { return false; }
    bool Delete(const std::u16string&) override { return false; }
    bool Delete(const std::u16string& uri, const std::u16string& key) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Journal.Add(m_Name + ":Delete(" + Platform::NarrowToUtf8(uri) + ")");
        return Copies.erase({uri, key}) != 0;
    }
    bool Load(const std::u16string& uri, const std::u16string& key, Vorsk::BinaryStreamBuf& data) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        const auto found = Copies.find({uri, key});
        if (found == Copies.end())
            return false;
        data.Write(found->second.data(), static_cast<std::uint32_t>(found->second.size()));
        return true;
    }
    bool LoadInfo(const std::u16string&, const std::u16string&, Vorsk::DateTime&, Vorsk::DateTime&,
                  Vorsk::DateTime&) override
    {
        return false;
    }
    bool Exists(const std::u16string&) override { return false; }
    bool Exists(const std::u16string& uri, const std::u16string& key) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return Copies.count({uri, key}) != 0;
    }
    bool Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>&, const std::atomic<bool>&) override { return true; }
    void ApplyShrink() override {}
    void CancelShrink() override {}
    void PreCommit() override { m_Journal.Add(m_Name + ":PreCommit" + m_Journal.MarkerNote()); }
    void Commit() override { m_Journal.Add(m_Name + ":Commit" + m_Journal.MarkerNote()); }
    void Rollback() override { m_Journal.Add(m_Name + ":Rollback" + m_Journal.MarkerNote()); }
    void List(std::vector<std::pair<std::u16string, std::u16string>>&) override {}
    bool List(const std::u16string&, std::vector<std::u16string>&) override { return false; }
    std::uint64_t GetSizeInBytes() override { return 0; }
    std::uint32_t GetNumberOfDocuments() override { return static_cast<std::uint32_t>(Copies.size()); }
    std::uint32_t GetNumberOfUniqueDocuments() override { return static_cast<std::uint32_t>(Copies.size()); }

private:
    static std::string ReadAll(Vorsk::BinaryStreamBuf& data)
    {
        std::string bytes;
        char buffer[4096];
        while (const std::uint32_t read = data.Get(buffer, sizeof buffer))
            bytes.append(buffer, read);
        return bytes;
    }

    std::string m_Name;
    ContainerCallJournal& m_Journal;
    std::mutex m_Mutex;
};

// Collects every entry it is given: one-line entries and progress entries
// with each progress value reported.
class ContainerRecordingLog : public Vorsk::LogCallInterface {
public:
    struct Line {
        std::u16string comment;
        Vorsk::LogEntryCallInterface::EntrySeverities severity;
        std::vector<double> progress;
    };

    std::vector<Line> Closed()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Closed;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Closed.clear();
        m_Open.clear();
    }

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Open[entry.Get()] = {};
    }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Closed.push_back({entry->GetComment(), entry->GetSeverity(), m_Open[entry.Get()]});
        m_Open.erase(entry.Get());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Open.erase(entry.Get());
    }
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override
    {
        if (change != CHANGE_PROGRESS)
            return;
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Open[entry.Get()].push_back(entry->GetProgress());
    }

private:
    std::mutex m_Mutex;
    std::map<const void*, std::vector<double>> m_Open;
    std::vector<Line> m_Closed;
};

// The opening the container's tests share: a scratch folder that holds
// both the settings and the index files, the journal of the fakes' calls,
// a log that records its entries, and the container under test (made by
// the test; stopped at the end when a test leaves it running).
class ContainerTestFixture : public testing::Test {
protected:
    // The names the tests use for the fakes, the container's test friend
    // and journal lines.
    using ContainerFakeDocuments = ContainerTesting::ContainerFakeDocuments;
    using ContainerFakeSlice = ContainerTesting::ContainerFakeSlice;
    using ContainerFakeWrapper = ContainerTesting::ContainerFakeWrapper;
    using Testing = Tolvan::KeywordIndexEngineContainerTesting;
    using Lines = std::vector<std::string>;

    ContainerTestFixture() : m_Log(new ContainerRecordingLog())
    {
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path()));
    }
    ~ContainerTestFixture() override
    {
        if (m_Container && m_Container->IsStarted())
            Testing::Stop(*m_Container);
    }

    // A container over the settings and the log, with physical index 1.
    void MakeContainer()
    {
        m_Container = std::make_unique<Tolvan::KeywordIndexEngineContainer>(m_Config, m_Log);
        m_Container->AddPhysicalIndex(1);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    ContainerCallJournal m_Journal;
    Vorsk::SmartPtr<ContainerRecordingLog> m_Log;
    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> m_Container;
};

} // namespace ContainerTesting
