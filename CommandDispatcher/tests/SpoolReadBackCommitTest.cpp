// What a stopped run leaves in the spool file (converted documents waiting
// for indexing, documents waiting for conversion) is read back when the next
// run's container starts, and is committed as soon as the indexing thread
// has applied the last of it: nobody asks for that commit again, and the
// container's own periodic commit is an hour away here.

#include "CoreTestSupport.h"

#include <Tolvan/IndexStatistics.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tolvan {
namespace SpoolReadBack {
namespace {

using namespace Testing;

// The core's spool in the container's two-phase commit, as the crawlers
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

class ReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(scratch.File("spool"));
        // The converting threads hold each conversion until the test lets
        // it end, and find the document empty.
        converters->Conversion([this](Document& document, FakeConverter&) {
            std::unique_lock lock(m_ConversionMutex);
            m_ConversionEnds.wait(lock, [&] { return m_ConversionsLetGo; });
            document.State(static_cast<Document::StateType>(EMPTY_DOCUMENT));
        });
    }
    void TearDown() override
    {
        LetConversionsEnd();
        Stop();
    }
    void LetConversionsEnd()
    {
        {
            std::lock_guard lock(m_ConversionMutex);
            m_ConversionsLetGo = true;
        }
        m_ConversionEnds.notify_all();
    }

    // A run over the same index and spool folders: a new container and
    // core, the core's spool its participant; the container's start
    // settles the last commit, which reads the spool file back.
    void Run()
    {
        container = MakeContainer(scratch.File("index"), indexLog, slice, commits);
        core = std::make_unique<RecordingCore>(scratch.File("spool"), container, ConvertersConfig(), documentsLog,
                                               systemLog, 16);
        core->GetConverterManager().UseConverterFactory(converters);
        container->AddCommitWrapper(Vorsk::SmartPtr<CommitWrapper>(new SpoolParticipant(*core)));
        container->Start(false);
    }
    // The end of a run as the instance stops: indexing stops (the spool
    // with it), then the container's last commit writes the spool file.
    void Stop()
    {
        if (!core)
            return;
        core->StopIndexing();
        container->Stop(false);
        core.reset();
        container = nullptr;
    }

    CommandSpooler& Spool() { return core->GetSpooler(); }
    // A crawler's add command of `uri`, with a document converted already.
    AddCommandPtr Add(const std::u16string& uri)
    {
        const AddCommandPtr add(new AddCommand(CORE_KEY, uri, true, ConvertedDocument(scratch.Path(), uri, "harbour"),
                                               u"caption", 0, LogEntryPtr(new Vorsk::LogEntry(documentsLog))));
        Spool().AddCommand(CommandPtr(add));
        return add;
    }
    // A converting thread's part for the next add command, whose document
    // was converted already.
    void Convert()
    {
        const AddCommandPtr next = Spool().GetNextCommandToConvert(stop);
        ASSERT_TRUE(next);
        Vorsk::ByteStreamBuf attachments;
        core->CommandConverted(next, attachments);
    }
    // The documents the index's readers hold, as a status shows them.
    std::uint32_t Searchable() const
    {
        KeywordIndexEngineStatistics statistics;
        container->GetStatistics(statistics, false);
        return statistics.GetTotalNumberOfDocuments();
    }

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
    // The state the conversion step leaves in a document without text.
    static constexpr std::int32_t EMPTY_DOCUMENT = 3;
    std::mutex m_ConversionMutex;
    std::condition_variable m_ConversionEnds;
    bool m_ConversionsLetGo = false;
};

TEST_F(ReadBack, WhatAStopLeftCommitsOnceTheLastOfItIsApplied)
{
    // The first run stops with three documents converted and one waiting
    // for conversion; neither its converting threads nor its indexing
    // thread ran.
    Run();
    const std::vector<std::u16string> converted{u"file:///a", u"file:///b", u"file:///c"};
    for (const std::u16string& uri : converted)
        Add(uri);
    Add(u"file:///waiting");
    for (std::size_t i = 0; i < converted.size(); ++i)
        Convert();
    Stop();

    Run();
    // The cause: the commands read back carry a commit request of their own.
    EXPECT_TRUE(core->IsCommitRequested());
    EXPECT_FALSE(core->IsCommitTimerArmed());
    ASSERT_EQ(Spool().GetContents().indexingQueue.size(), converted.size());
    ASSERT_EQ(Spool().GetContents().conversionQueue.size(), 1u);
    const int committedBefore = commitCounter->commits;
    core->StartIndexing();

    // The converted ones are applied while the last one converts: the
    // commit waits for it.
    ASSERT_TRUE(WaitFor([&] { return Spool().PendingCount() == 1; }, 60000));
    EXPECT_EQ(core->Commits(), 0);
    LetConversionsEnd();
    ASSERT_TRUE(core->WaitForCommits(1, 60000));
    EXPECT_EQ(core->CommitThreads(), std::set<std::string>{"IndexerManager:"});
    EXPECT_EQ(Spool().PendingCount(), 0u);
    EXPECT_FALSE(core->IsCommitRequested());
    // The converted documents reach the readers, with no request made.
    ASSERT_TRUE(WaitFor([&] { return Searchable() == converted.size(); }, 60000)) << Searchable();
    EXPECT_GT(commitCounter->commits, committedBefore);
    for (const std::u16string& uri : converted)
        EXPECT_TRUE(container->DocumentIsIndexed(uri, CORE_KEY)) << Vorsk::Testing::Utf8(uri);
    EXPECT_FALSE(container->DocumentIsIndexed(u"file:///waiting", CORE_KEY));
    EXPECT_FALSE(core->IsCommitTimerArmed());
}

TEST_F(ReadBack, NothingReadBackRemembersNoCommit)
{
    // A first run that stops with nothing waiting writes an empty file.
    Run();
    Stop();
    ASSERT_TRUE(std::filesystem::exists(scratch.File("spool/CDSpooledCommands.lst")));
    Run();
    EXPECT_EQ(Spool().PendingCount(), 0u);
    EXPECT_FALSE(core->IsCommitRequested());
}

} // namespace
} // namespace SpoolReadBack
} // namespace Tolvan
