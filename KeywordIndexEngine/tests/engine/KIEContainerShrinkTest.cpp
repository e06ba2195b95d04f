// The container's compaction with fake slices: the order of the steps,
// cancel, the free-space check, the settling of an interrupted compaction
// and the refusals.

#include "ContainerTestSupport.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>

#include "../../src/engine/KIECShrinkState.h"
#include "../../src/engine/SliceShrinkSpace.h"

#include <Platform/ComputerName.h>
#include <Tolvan/Document.h>
#include <Tolvan/IndexStatistics.h>
#include <Tolvan/SourceKey.h>
#include <VorskFile/VorskFileExceptions.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace Tolvan {

// Runs the compaction's real thread against fake slices and reads the outcome from the journal of
// calls, the closed log entries and the files left on disk. The accessors here reach the
// container's inner state for the tests. A test usually makes the container, adds its slices,
// starts it with fakes, which empties the journal, then calls Shrink and waits for the thread
// before it looks at results. What the compaction thread reads, such as a slice's answers or the
// space hook, is set before Shrink.
struct KeywordIndexEngineContainerShrinkTesting {
    // Waits for the compaction thread to end.
    static void Wait(KeywordIndexEngineContainer& container)
    {
        // Keeps its own reference to the thread object while joining. A null worker means there is
        // no thread to wait for.
        const Vorsk::RefCount<VorskThread::Thread> worker = container.m_Shrink->Worker;
        if (!worker.IsNull())
            worker->Join(0);
    }
    static void Recover(KeywordIndexEngineContainer& container) { container.RecoverShrink(); }
    static std::atomic<bool>& Cancelled(KeywordIndexEngineContainer& container)
    {
        return container.m_Shrink->Cancelled;
    }
    // The tests expect 1 once a compaction has ended, whether completed or canceled; another value
    // would mean that switching commits off and on did not balance.
    static std::int16_t CommitEnableCount(KeywordIndexEngineContainer& container)
    {
        return container.m_Transaction->CommitEnableCount.load();
    }
};

} // namespace Tolvan

namespace ContainerTesting {
namespace {

using ShrinkTesting = Tolvan::KeywordIndexEngineContainerShrinkTesting;

// A slice that answers the free-space questions as told, and may hold its
// Shrink until released.
class ShrinkFakeSlice : public ContainerFakeSlice {
public:
    using ContainerFakeSlice::ContainerFakeSlice;

    // By default a slice has room and uses no space, so a test sets only the answer it is about.
    bool EnoughSpace = true;
    std::uint64_t DiskUsed = 0;
    std::u16string Host = u"localhost";
    std::u16string FilesPath;
    // Without a future set, Shrink does not wait. With one, it blocks the compaction thread until
    // the test fulfils the promise.
    std::shared_future<void> Hold;
    // Atomic because the compaction thread sets it while the test thread polls it.
    std::atomic<bool> Entered{false};

    void Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                const Vorsk::FastVector<Tolvan::IdChange>& changes) override
    {
        // The base call comes first so that the journal already has its line when Entered becomes
        // true.
        ContainerFakeSlice::Shrink(progress, changes);
        Entered = true;
        if (Hold.valid())
            Hold.wait();
    }
    std::u16string GetHostName() const override { return Host; }
    std::uint64_t GetDiskSpaceUsed() const override { return DiskUsed; }
    bool HasEnoughFreeSpaceToShrink() const override { return EnoughSpace; }
    std::u16string GetIndexFilesPath() const override { return FilesPath; }
};

// A log that sets the compaction's cancel flag when the progress first
// lies inside the URI store's share.
class CancellingLog : public ContainerRecordingLog {
public:
    // Points into the container's own state, so it can be set only once the container exists.
    // While null, the log only records.
    std::atomic<bool>* Flag = nullptr;
    std::atomic<bool> Fired{false};

    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override
    {
        ContainerRecordingLog::EntryChanged(entry, change);
        // A progress of 0.1 fires, while 0 and 0.25 do not. The exchange stands last so that Fired
        // changes only when the other conditions hold, and the flag is set once.
        if (change == CHANGE_PROGRESS && Flag && entry->GetProgress() > 0 && entry->GetProgress() <= 0.2 &&
            !Fired.exchange(true))
            Flag->store(true);
    }
};

// The hook is a plain function with no state of its own, so the figure it answers with is kept
// here.
std::uint64_t g_ShrinkTestAvailable = 0;
std::uint64_t ContainerShrinkTestSpace(const std::string&)
{
    return g_ShrinkTestAvailable;
}

class ContainerShrinkTest : public ContainerTestFixture {
protected:
    // The hook outlives a single test, so it is removed here, where a test that failed midway also
    // passes.
    ~ContainerShrinkTest() override { Tolvan::Testing::SetAvailableSpaceHook(nullptr); }

    // The reference is valid only as long as the container that received the slice.
    ShrinkFakeSlice& AddSlice(const std::string& name, std::uint16_t sliceID)
    {
        auto* slice = new ShrinkFakeSlice(name, m_Journal);
        m_Container->AddSliceIndex(slice, 1, 0, sliceID);
        return *slice;
    }
    // Discards the journal lines of the start, so that a test sees only the calls it causes
    // itself.
    void StartWithFakes()
    {
        Testing::Start(*m_Container, false, std::make_unique<ContainerFakeDocuments>(m_Journal), false);
        m_Journal.Take();
    }
    // Bytes of the container's own stores that a compaction needs room for.
    std::uint64_t OwnStoresBytes()
    {
        // The tests work out the expected megabytes from this sum, so it has to cover the same
        // stores as the container's own check. The link graph is optional and counts only when
        // present.
        std::uint64_t bytes = Testing::URIStore(*m_Container).GetDiskSpaceUsed();
        Tolvan::KIECTransactionState& state = Testing::State(*m_Container);
        if (state.LinkGraph)
            bytes += state.LinkGraph->GetSizeInBytes();
        return bytes + state.CachedDocuments->GetSizeInBytes();
    }
    // Commits at the end so that the records are in the stores, then drops the journal lines this
    // caused. The test that uses it registers the collection of this key first.
    void AddDocuments(std::uint32_t count)
    {
        const Tolvan::SourceKey key(1, 0, 0);
        for (std::uint32_t index = 0; index < count; ++index) {
            Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document());
            const std::u16string uri = u"file://share/doc" + Platform::WidenUtf8(std::to_string(index));
            document->URI(uri);
            document->SetSourceKey(key);
            document->RetrievedDate(Vorsk::DateTime(1234567));
            m_Container->AddDocument(uri, key, document);
        }
        Testing::Commit(*m_Container, true);
        m_Journal.Take();
    }
    std::string PathOf(const std::string& name) const { return m_Scratch.Path() + "/" + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }
    // Only closed entries are seen, so a message counts once its entry has ended.
    std::vector<std::string> Comments()
    {
        std::vector<std::string> comments;
        for (const auto& line : m_Log->Closed())
            comments.push_back(Platform::NarrowToUtf8(line.comment));
        return comments;
    }
    // Compares the whole text, so a different number or host in a message counts as not logged.
    bool Logged(const std::string& text)
    {
        const std::vector<std::string> comments = Comments();
        return std::find(comments.begin(), comments.end(), text) != comments.end();
    }
    static std::size_t Count(const Lines& lines, const std::string& line)
    {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // Creates the parent directory first, which "KIECShrink/Extra.bin" needs. An empty text still
    // creates the file, which is enough for a state file.
    void WriteFile(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(PathOf(name)).parent_path());
        std::ofstream(PathOf(name)) << text;
    }
    // A missing file reads as an empty text, so it matches neither "old" nor "new".
    std::string ReadFile(const std::string& name)
    {
        std::ifstream in(PathOf(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ContainerShrinkTest, CompactsEverythingInOrderAndEnablesCommitsAgain)
{
    MakeContainer();
    AddSlice("s1", 1);
    AddSlice("s2", 2);
    Vorsk::SmartPtr<ContainerFakeWrapper> wrapper(new ContainerFakeWrapper("w", m_Journal));
    m_Container->AddCommitWrapper(wrapper);
    StartWithFakes();

    m_Container->Shrink();
    ShrinkTesting::Wait(*m_Container);

    EXPECT_FALSE(m_Container->IsShrinking());
    const Lines lines = m_Journal.Take();
    ASSERT_FALSE(lines.empty());
    // The wrapper has to be paused before the first slice is touched and resumed after the last,
    // so its two calls enclose all the others.
    EXPECT_EQ(lines.front(), "w:Pause");
    EXPECT_EQ(lines.back(), "w:Resume");
    // Checks the order within each slice only; how the calls of the two slices interleave is left
    // open.
    for (const char* slice : {"s1", "s2"}) {
        const auto shrink = std::find(lines.begin(), lines.end(), std::string(slice) + ":Shrink");
        const auto apply = std::find(lines.begin(), lines.end(), std::string(slice) + ":ApplyShrink");
        EXPECT_NE(shrink, lines.end()) << slice;
        EXPECT_NE(apply, lines.end()) << slice;
        EXPECT_LT(shrink, apply) << slice;
        EXPECT_EQ(Count(lines, std::string(slice) + ":DeleteShrink"), 0u);
    }
    EXPECT_TRUE(Logged("The index compaction is completed."));
    // A state file left behind would make the next start settle a compaction that has already
    // ended.
    EXPECT_FALSE(Exists("IndexShrink.inp"));
    EXPECT_FALSE(Exists("IndexShrink.inp.done"));
    EXPECT_FALSE(Exists("KIECShrink"));
    EXPECT_EQ(ShrinkTesting::CommitEnableCount(*m_Container), 1);
    // The URI store takes additions again: a commit goes through.
    EXPECT_NO_THROW(Testing::Commit(*m_Container, true));
}

TEST_F(ContainerShrinkTest, CancelDuringTheURIStoreStepCompactsNoSlice)
{
    Vorsk::SmartPtr<CancellingLog> log(new CancellingLog());
    // Replaced before MakeContainer so that the container is made with this log.
    m_Log = log;
    MakeContainer();
    m_Container->AddCollectionForPhysical(1, 0);
    AddSlice("s1", 1);
    StartWithFakes();
    // Enough records for the URI store to report its progress.
    AddDocuments(400);
    // Set only after the start and the additions, so that progress reported by those cannot fire
    // it.
    log->Flag = &ShrinkTesting::Cancelled(*m_Container);

    m_Container->Shrink();
    ShrinkTesting::Wait(*m_Container);

    // If the flag was never set, the checks below would say nothing about canceling, so the test
    // stops here.
    ASSERT_TRUE(log->Fired.load());
    const Lines lines = m_Journal.Take();
    EXPECT_EQ(Count(lines, "s1:Shrink"), 0u);
    // The slice is told to delete its compaction files although its Shrink never ran, so a slice
    // has to accept that call with nothing to delete.
    EXPECT_EQ(Count(lines, "s1:DeleteShrink"), 1u);
    EXPECT_FALSE(Exists("IndexShrink.inp"));
    EXPECT_FALSE(Exists("KIECShrink"));
    EXPECT_TRUE(Logged("Index compaction was canceled."));
    EXPECT_FALSE(m_Container->IsShrinking());
    EXPECT_EQ(ShrinkTesting::CommitEnableCount(*m_Container), 1);
    EXPECT_NO_THROW(Testing::Commit(*m_Container, true));
}

TEST_F(ContainerShrinkTest, SliceWithoutRoomEndsTheCompactionWithItsHostAndSize)
{
    MakeContainer();
    ShrinkFakeSlice& slice = AddSlice("s1", 1);
    slice.EnoughSpace = false;
    slice.Host = u"farhost";
    // 5 MB and 12345 bytes; the message is expected to say 5 MB, as the need is rounded down.
    slice.DiskUsed = (5ull << 20) + 12345;
    StartWithFakes();

    m_Container->Shrink();
    ShrinkTesting::Wait(*m_Container);

    EXPECT_TRUE(Logged("There is not enough free space on farhost to compact the index. At least 5 MB is needed."));
    EXPECT_TRUE(Logged("Index compaction was canceled."));
    EXPECT_EQ(Count(m_Journal.Take(), "s1:Shrink"), 0u);
    EXPECT_FALSE(m_Container->IsShrinking());
    EXPECT_FALSE(Exists("IndexShrink.inp"));
}

TEST_F(ContainerShrinkTest, OnlySlicesOnThisComputerAndFileSystemCountTowardsTheNeed)
{
    Tolvan::Testing::SetAvailableSpaceHook(&ContainerShrinkTestSpace);
    g_ShrinkTestAvailable = 512ull << 20;
    // Adds no reserve, so the need is just the container's own stores and the slices that count.
    m_Config.SetMinimumDiskSpace(0);
    MakeContainer();
    const std::u16string here = Platform::ComputerName();
    ShrinkFakeSlice& remote = AddSlice("remote", 1);
    // Has the same path as the container but another host, so a check that compared paths alone
    // would count it.
    remote.Host = u"elsewhere-host";
    remote.FilesPath = Platform::WidenUtf8(m_Scratch.Path());
    remote.DiskUsed = 1ull << 30;
    ShrinkFakeSlice& otherDisk = AddSlice("otherdisk", 2);
    otherDisk.Host = here;
    // On Linux /proc is a file system of its own, so this slice is on the same computer but not on
    // the index's disk.
    otherDisk.FilesPath = u"/proc";
    otherDisk.DiskUsed = 1ull << 30;
    StartWithFakes();

    // Either slice alone, at 1 GB, would exceed the 512 MB available, so no exception means that
    // neither was counted.
    EXPECT_NO_THROW(m_Container->CheckFreeSpaceForShrink());

    ShrinkFakeSlice& local = AddSlice("local", 3);
    local.Host = here;
    local.FilesPath = Platform::WidenUtf8(m_Scratch.Path());
    local.DiskUsed = 1ull << 30;
    // The third slice matches in both host and file system, so its 1 GB joins the need, which is
    // then at least 1024 MB.
    const std::uint64_t needed = OwnStoresBytes() + local.DiskUsed;
    try {
        m_Container->CheckFreeSpaceForShrink();
        FAIL() << "no lack of space reported";
    } catch (const VorskFile::FileNotEnoughFreeSpace& error) {
        EXPECT_EQ(Platform::NarrowToUtf8(error.What()),
                  "There is not enough free space to compact the index. At least " + std::to_string(needed >> 20) +
                      " MB is needed.");
    }
}

TEST_F(ContainerShrinkTest, IndexDiskWithoutRoomGivesTheNeedRoundedDown)
{
    Tolvan::Testing::SetAvailableSpaceHook(&ContainerShrinkTestSpace);
    g_ShrinkTestAvailable = 1ull << 20;
    // The minimum is added to the need. The extra byte keeps it off a whole megabyte, and the
    // message still says 10 MB while the own stores take less than 1048575 bytes.
    m_Config.SetMinimumDiskSpace((10ull << 20) + 1);
    MakeContainer();
    AddSlice("s1", 1);
    StartWithFakes();

    // The compaction commits first; so does this, for the same sizes.
    m_Container->Flush();
    const std::uint64_t needed = OwnStoresBytes() + (10ull << 20) + 1;
    m_Container->Shrink();
    ShrinkTesting::Wait(*m_Container);

    EXPECT_TRUE(Logged("There is not enough free space to compact the index. At least " +
                       std::to_string(needed >> 20) + " MB is needed."))
        << testing::PrintToString(Comments());
    EXPECT_TRUE(Logged("Index compaction was canceled."));
    EXPECT_EQ(Count(m_Journal.Take(), "s1:Shrink"), 0u);
}

TEST_F(ContainerShrinkTest, RecoveryFinishesAPreparedCompactionAndUndoesAnUnfinishedOne)
{
    struct Case {
        const char* stateFile;
        const char* logged;
        const char* sliceCall;
        const char* liveAfter;
    };
    // With the ".done" file the new files replace the live ones; with the plain one they are
    // thrown away and the live ones stay.
    const Case cases[] = {
        {"IndexShrink.inp.done", "Retrieving files from the previous compaction operation.", "s1:ApplyShrink", "new"},
        {"IndexShrink.inp",
         "Deleting files from the previous compaction operation and returning to your original index.",
         "s1:DeleteShrink", "old"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.stateFile);
        m_Log->Clear();
        // Releases the previous case's container before another is made on the same directory.
        m_Container.reset();
        MakeContainer();
        AddSlice("s1", 1);
        m_Journal.Take();
        // The same name in both places with different contents shows afterwards which copy became
        // the live one.
        WriteFile("Extra.bin", "old");
        WriteFile("KIECShrink/Extra.bin", "new");
        WriteFile(test.stateFile, "");

        // Calls the settling step alone, without a start, so the journal holds only what this step
        // asks of the slice.
        ShrinkTesting::Recover(*m_Container);

        EXPECT_TRUE(Logged(test.logged));
        EXPECT_EQ(Count(m_Journal.Take(), test.sliceCall), 1u);
        EXPECT_EQ(ReadFile("Extra.bin"), test.liveAfter);
        EXPECT_FALSE(Exists("KIECShrink"));
        EXPECT_FALSE(Exists("IndexShrink.inp"));
        EXPECT_FALSE(Exists("IndexShrink.inp.done"));
    }
}

TEST_F(ContainerShrinkTest, StartFinishesAPreparedCompactionBeforeOpeningTheStores)
{
    MakeContainer();
    WriteFile("Extra.bin", "old");
    WriteFile("KIECShrink/Extra.bin", "new");
    WriteFile("IndexShrink.inp.done", "");

    // Goes through the whole start instead of the settling step alone, and with no slice added, so
    // only the container's own files are involved.
    Testing::Start(*m_Container, false);

    EXPECT_TRUE(Logged("Retrieving files from the previous compaction operation."));
    EXPECT_EQ(ReadFile("Extra.bin"), "new");
    EXPECT_FALSE(Exists("IndexShrink.inp.done"));
    EXPECT_FALSE(Exists("KIECShrink"));
}

TEST_F(ContainerShrinkTest, SecondShrinkDoesNothingAndCancelWaitsForTheThread)
{
    MakeContainer();
    std::promise<void> release;
    ShrinkFakeSlice& slice = AddSlice("s1", 1);
    slice.Hold = release.get_future().share();
    StartWithFakes();

    m_Container->Shrink();
    // Waits until the compaction is held inside the slice, so that the calls below surely fall in
    // the middle of it.
    while (!slice.Entered.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(m_Container->IsShrinking());
    // Has to return without starting anything; the journal must show a single Shrink at the end.
    m_Container->Shrink();
    Tolvan::KeywordIndexEngineStatistics statistics;
    m_Container->GetStatistics(statistics, true);
    EXPECT_GE(statistics.GetShrinkCompletionPct(), 0);

    // CancelShrink waits for the compaction thread, which waits for this promise, so the release
    // has to come from another thread or the test would hang. The 20 ms let the cancel request
    // arrive first; otherwise the compaction could run on to its end.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.set_value();
    });
    m_Container->CancelShrink();
    releaser.join();

    EXPECT_FALSE(m_Container->IsShrinking());
    const Lines lines = m_Journal.Take();
    EXPECT_EQ(Count(lines, "s1:Shrink"), 1u);
    // The cancel reaches the slice while it is still inside Shrink, and its files are then
    // deleted, not applied.
    EXPECT_EQ(Count(lines, "s1:CancelShrink"), 1u);
    EXPECT_EQ(Count(lines, "s1:DeleteShrink"), 1u);
    EXPECT_EQ(Count(lines, "s1:ApplyShrink"), 0u);
    EXPECT_TRUE(Logged("Index compaction was canceled."));
}

TEST_F(ContainerShrinkTest, ReadOnlyOrStoppedContainerRefusesAtOnce)
{
    MakeContainer();
    AddSlice("s1", 1);
    // The refusal comes from the call itself, before any thread is started, so there is nothing to
    // wait for.
    EXPECT_THROW(m_Container->Shrink(), Tolvan::KIEIndexNotStarted);
    Testing::Start(*m_Container, true, std::make_unique<ContainerFakeDocuments>(m_Journal), false);
    EXPECT_THROW(m_Container->Shrink(), Tolvan::KIEIndexReadOnly);
    EXPECT_FALSE(m_Container->IsShrinking());
    // Canceling with no compaction running has to return quietly, even on a read-only container.
    EXPECT_NO_THROW(m_Container->CancelShrink());
}

} // namespace
} // namespace ContainerTesting
