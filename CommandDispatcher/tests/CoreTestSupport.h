#pragma once
// Building blocks of the dispatcher core's tests: a real keyword index
// container in a scratch folder (one physical index, one real slice, which
// a test may make fail on chosen addresses), converted documents, a core
// that records its commits (its converting channels get fake converters),
// and the converting thread's part (take the next add command, give its
// document a state, hand it to CommandConverted).

#include "ChannelTestSupport.h"
#include "SpoolTestSupport.h"

#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/ConverterManager.h>
#include <CommandDispatcher/IndexerManager.h>
#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <Platform/Utf8.h>
#include <Tolvan/CommitWrapper.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskThread/VorskThisThread.h>

#include <pthread.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tolvan::Testing {

inline const SourceKey CORE_KEY(1, 2, 3);

// A real slice whose AddDocument throws, before it stores anything, for the
// addresses a test names; it can also report a set number of transactions
// its reader has not applied, in place of its reader's own count.
class FailingSlice : public KeywordIndexEngine {
public:
    enum class Failure { TOO_MANY_DOCUMENTS, DISK_FULL, OTHER };

    using KeywordIndexEngine::KeywordIndexEngine;

    // -1: the reader's own count again.
    void ReportPendingTransactions(std::int32_t count) { m_ReportedPending = count; }
    std::uint32_t GetPendingTransactions() const override
    {
        const std::int32_t reported = m_ReportedPending.load();
        return reported < 0 ? KeywordIndexEngine::GetPendingTransactions() : static_cast<std::uint32_t>(reported);
    }

    void FailOn(const std::u16string& uri, Failure failure)
    {
        std::lock_guard lock(m_Mutex);
        m_Failures[uri] = failure;
    }
    void AddDocument(const Vorsk::SmartPtrToConst<Document>& document, std::uint32_t documentID) override
    {
        Failure failure;
        {
            std::lock_guard lock(m_Mutex);
            const auto found = m_Failures.find(document->URI());
            if (found == m_Failures.end())
                return KeywordIndexEngine::AddDocument(document, documentID);
            failure = found->second;
        }
        switch (failure) {
        case Failure::TOO_MANY_DOCUMENTS:
            throw KIETooManyDocuments(u"no document number left");
        case Failure::DISK_FULL:
            throw VorskFile::FileNotEnoughFreeSpace(u"no space left on the device");
        case Failure::OTHER:
            throw KIEException(u"the slice refused the document");
        }
    }

private:
    std::mutex m_Mutex;
    std::map<std::u16string, Failure> m_Failures;
    std::atomic<std::int32_t> m_ReportedPending{-1};
};

// Keeps the severity and text of every entry closed on it.
class LineLog : public CountingLog {
public:
    struct Line {
        Vorsk::LogEntryCallInterface::EntrySeverities severity;
        std::u16string text;
    };
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        {
            std::lock_guard lock(m_LinesMutex);
            m_Lines.push_back({entry->GetSeverity(), entry->GetComment()});
        }
        CountingLog::EntryClosed(entry);
    }
    std::vector<Line> Lines() const
    {
        std::lock_guard lock(m_LinesMutex);
        return m_Lines;
    }
    // The lines of one severity.
    std::vector<Line> Lines(Vorsk::LogEntryCallInterface::EntrySeverities severity) const
    {
        std::vector<Line> lines;
        for (const Line& line : Lines())
            if (line.severity == severity)
                lines.push_back(line);
        return lines;
    }

private:
    mutable std::mutex m_LinesMutex;
    std::vector<Line> m_Lines;
};

// Counts the container's commits (second phase).
class CommitCounter : public CommitWrapper {
public:
    void Pause() override {}
    void Resume() override {}
    void Lock() override {}
    void Unlock() override {}
    void PreCommit(const ProcessedDocumentSet&) override {}
    void Commit() override { ++commits; }
    void Rollback() override {}

    std::atomic<int> commits{0};
};

// A container over one real slice, in `folder`, not started yet.
inline Vorsk::SmartPtr<KeywordIndexEngineContainer> MakeContainer(const std::string& folder,
                                                                 const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                                                                 FailingSlice*& slice,
                                                                 const Vorsk::SmartPtr<CommitWrapper>& participant = {})
{
    KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(Platform::WidenUtf8(folder));
    config.SetIndexFilesPath(Platform::WidenUtf8(folder));
    // Commits only when asked.
    config.SetTransactionsUpdateFrequency(3600);
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container(new KeywordIndexEngineContainer(config, log));
    const std::uint16_t physical = CORE_KEY.GetPhysicalIndexID();
    container->AddPhysicalIndex(physical);
    container->AddCollectionForPhysical(physical, CORE_KEY.GetCollectionID());
    container->AddAccessControlEntry(
        physical, CORE_KEY.GetCollectionID(), VorskSecurity::ObjectSecurityDescriptor::Allowed,
        VorskSecurity::NetworkID(
            VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World), u""));
    KeywordIndexEngineConfig sliceConfig(physical, 0, 0);
    sliceConfig.SetIndexFilesPath(Platform::WidenUtf8(folder + "/slice0"));
    sliceConfig.SetDocumentLevelSecurity(false);
    auto owned = std::make_unique<FailingSlice>(sliceConfig, RankingEngineConfig());
    container->AddSliceIndex(owned.get(), physical, 0, 0);
    slice = owned.release(); // the container owns its slices
    if (participant)
        container->AddCommitWrapper(participant);
    return container;
}

// The same, started.
inline Vorsk::SmartPtr<KeywordIndexEngineContainer> OpenContainer(const std::string& folder,
                                                                 const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                                                                 FailingSlice*& slice,
                                                                 const Vorsk::SmartPtr<CommitWrapper>& participant = {})
{
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container = MakeContainer(folder, log, slice, participant);
    container->Start(false);
    return container;
}

// A converted document of `uri` whose text is `text`, made the way the
// conversion step leaves it (state CONVERTED).
inline Vorsk::SmartPtr<Document> ConvertedDocument(const std::string& folder, const std::u16string& uri,
                                                   const std::string& text)
{
    static std::atomic<int> files{0};
    const std::filesystem::path path = folder + "/page" + std::to_string(++files) + ".txt";
    std::ofstream(path) << text;
    const KeywordIndexCorpus::CorpusFile file{path, KeywordIndexCorpus::PageKind::TEXT, CORE_KEY.GetCollectionID()};
    Vorsk::SmartPtr<Document> document = KeywordIndexCorpus::MakeIndexDocument(
        KeywordIndexCorpus::LoadCorpusDocument(file, KeywordIndexCorpus::DefaultWordForms()));
    document->URI(uri);
    document->SetSourceKey(CORE_KEY);
    return document;
}

// A core that records the thread and number of its commits.
class RecordingCore : public CommandDispatcherCore {
public:
    using CommandDispatcherCore::CommandDispatcherCore;

    // The timer and the indexing thread call CommitIndex: they end before
    // this object's members go.
    ~RecordingCore() override { Shutdown(); }

    int Commits() const { return m_Commits; }
    // Waits up to `milliseconds` for the commit count to reach `count`.
    bool WaitForCommits(int count, std::uint32_t milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (m_Commits < count) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            m_Committed.Wait(10);
        }
        return true;
    }
    std::chrono::steady_clock::time_point LastCommit() const
    {
        std::lock_guard lock(m_Mutex);
        return m_LastCommit;
    }
    // The kernel's names of the threads that committed (their first 15
    // bytes).
    std::set<std::string> CommitThreads() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Threads;
    }

protected:
    void CommitIndex() override
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard lock(m_Mutex);
            m_Threads.insert(name);
            m_LastCommit = std::chrono::steady_clock::now();
        }
        CommandDispatcherCore::CommitIndex();
        ++m_Commits;
        m_Committed.Post();
    }

private:
    mutable std::mutex m_Mutex;
    std::set<std::string> m_Threads;
    std::chrono::steady_clock::time_point m_LastCommit;
    std::atomic<int> m_Commits{0};
    VorskThread::EventSemaphore m_Committed{false, false};
};

// A core's spool in its container's two-phase commit, as the crawlers
// engine puts the dispatcher's.
class SpoolParticipant : public CommitWrapper {
public:
    explicit SpoolParticipant(CommandDispatcherCore& core) : m_Core(core) {}
    void Pause() override {}
    void Resume() override {}
    void Lock() override {}
    void Unlock() override {}
    void PreCommit(const ProcessedDocumentSet&) override { m_Core.PrecommitSpool(); }
    void Commit() override { m_Core.CommitSpool(); }
    void Rollback() override { m_Core.RollbackSpool(); }

private:
    CommandDispatcherCore& m_Core;
};

// A scratch folder, a container in it and a core over both.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void TearDown() override { Close(); }

    // A new core (and container) with fresh logs. With `spoolTakesPart`
    // the core's spool is a participant of the container's commits, so the
    // container's start reads back what the spool file holds, and Close
    // ends like an instance's stop.
    void Open(std::uint32_t commitDelay = CommandDispatcherCore::COMMIT_DELAY, std::uint32_t maximum = 16,
              bool spoolTakesPart = false)
    {
        documentsLog = new CountingLog();
        systemLog = new LineLog();
        container = MakeContainer(scratch.File("index"), indexLog, slice, commits);
        core = std::make_unique<RecordingCore>(scratch.File("spool"), container, ConvertersConfig(), documentsLog,
                                               systemLog, maximum, commitDelay);
        core->GetConverterManager().UseConverterFactory(converters);
        m_SpoolTakesPart = spoolTakesPart;
        if (spoolTakesPart) {
            std::filesystem::create_directories(scratch.File("spool"));
            container->AddCommitWrapper(Vorsk::SmartPtr<CommitWrapper>(new SpoolParticipant(*core)));
        }
        container->Start(false);
    }
    // Starts indexing with the converting threads stopped at once: the test
    // does their part itself (Convert). Nothing may wait for conversion yet.
    void StartIndexingByHand()
    {
        core->StartIndexing();
        core->GetConverterManager().Stop();
    }
    void Close()
    {
        // As an instance stops: indexing (the spool with it), then the
        // container, whose last commit writes the spool file.
        if (m_SpoolTakesPart && core)
            core->StopIndexing();
        else
            core.reset();
        if (container && container->IsStarted())
            container->Stop(false);
        core.reset();
        container = nullptr;
    }

    CommandSpooler& Spool() { return core->GetSpooler(); }

    // A crawler's add command of `uri` with a converted document; its entry
    // names the URI.
    AddCommandPtr Add(const std::u16string& uri, const std::string& text = "alpha beta gamma")
    {
        AddCommandPtr add(new AddCommand(CORE_KEY, uri, true, ConvertedDocument(scratch.Path(), uri, text),
                                         u"caption", 0, Entry(uri)));
        Spool().AddCommand(CommandPtr(add));
        return add;
    }
    LogEntryPtr Entry(const std::u16string& uri)
    {
        LogEntryPtr entry(new Vorsk::LogEntry(documentsLog));
        entry->SetField(u"uri", uri);
        return entry;
    }
    CommandPtr Queue(Command* command)
    {
        CommandPtr queued(command);
        Spool().AddCommand(queued);
        return queued;
    }
    // The converting thread's part: the next add command leaves conversion
    // with its document in `state`.
    AddCommandPtr Convert(std::int32_t state, bool isReference = false)
    {
        AddCommandPtr command = Spool().GetNextCommandToConvert(stop);
        EXPECT_TRUE(command);
        if (!command)
            return command;
        command->GetDocument()->State(static_cast<Document::StateType>(state));
        command->GetDocument()->IsReference(isReference);
        Vorsk::ByteStreamBuf attachments;
        core->CommandConverted(command, attachments);
        return command;
    }
    // Waits until nothing is pending.
    bool Drained()
    {
        return Eventually([&] { return Spool().PendingCount() == 0; });
    }
    bool IsPending(const Command* command) const
    {
        for (const CommandPtr& pending : core->GetSpooler().GetContents().pending)
            if (pending.Get() == command)
                return true;
        return false;
    }
    bool Indexed(const std::u16string& uri) const { return container->DocumentIsIndexed(uri, CORE_KEY); }

    Vorsk::Testing::ScratchDirectory scratch;
    Vorsk::SmartPtr<CountingLog> indexLog{new CountingLog()};
    Vorsk::SmartPtr<CountingLog> documentsLog{new CountingLog()};
    Vorsk::SmartPtr<LineLog> systemLog{new LineLog()};
    Vorsk::SmartPtr<CommitCounter> commitCounter{new CommitCounter()};
    Vorsk::SmartPtr<CommitWrapper> commits{commitCounter.Get()};
    Vorsk::SmartPtr<FakeConverterFactory> converters{new FakeConverterFactory()};
    FailingSlice* slice = nullptr;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container;
    std::unique_ptr<RecordingCore> core;
    VorskThread::EventSemaphore stop{true, false};

private:
    bool m_SpoolTakesPart = false;
};

} // namespace Tolvan::Testing
