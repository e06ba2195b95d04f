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

// Runs one after another over the same index and spool folders, each
// ended as an instance stops.
class ReadBack : public CoreFixture {
protected:
    void SetUp() override
    {
        // The converting threads hold each conversion until the test lets
        // it end, and find the document empty.
        converters->Conversion([this](Document& document, FakeConverter&) {
            std::unique_lock lock(m_ConversionMutex);
            m_ConversionEnds.wait(lock, [&] { return m_ConversionsLetGo; });
            document.State(static_cast<Document::StateType>(EMPTY_DOCUMENT));
        });
        Run();
    }
    void TearDown() override
    {
        LetConversionsEnd();
        CoreFixture::TearDown();
    }
    // The next run: a new container and core, the core's spool its
    // participant; the container's start settles the last commit, which
    // reads the spool file back.
    void Run()
    {
        Close();
        Open(CommandDispatcherCore::COMMIT_DELAY, 16, true);
    }
    void LetConversionsEnd()
    {
        {
            std::lock_guard lock(m_ConversionMutex);
            m_ConversionsLetGo = true;
        }
        m_ConversionEnds.notify_all();
    }
    // The documents the index's readers hold, as a status shows them.
    std::uint32_t Searchable() const
    {
        KeywordIndexEngineStatistics statistics;
        container->GetStatistics(statistics, false);
        return statistics.GetTotalNumberOfDocuments();
    }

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
    const std::vector<std::u16string> converted{u"file:///a", u"file:///b", u"file:///c"};
    for (const std::u16string& uri : converted)
        Add(uri);
    Add(u"file:///waiting");
    for (std::size_t i = 0; i < converted.size(); ++i)
        Convert(Document::CONVERTED);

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
    Close();
    ASSERT_TRUE(std::filesystem::exists(scratch.File("spool/CDSpooledCommands.lst")));
    Run();
    EXPECT_EQ(Spool().PendingCount(), 0u);
    EXPECT_FALSE(core->IsCommitRequested());
}

} // namespace
} // namespace SpoolReadBack
} // namespace Tolvan
