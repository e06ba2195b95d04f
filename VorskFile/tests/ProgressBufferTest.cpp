/*
 * Checks the wrappers that pass reads and writes through to another buffer and report progress to
 * a log entry on the way. A recording entry stores the values in order, so the tests can compare
 * both how often reports come and what they say. Writers report the share after the write, readers
 * the share at which a read begins. In the tests with default settings, reports are held back
 * until enough bytes have passed since the last one.
 */
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskProgressBuffer.h>

#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogWrapper.h>

#include "VorskTestSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VorskFile;

// An entry that remembers every progress value it is given.
class RecordingEntry : public Vorsk::BaseLogEntryWrapper {
public:
    // Wraps a real log entry, so that GetProgress has something to answer from once SetProgress
    // has forwarded the value.
    RecordingEntry() : BaseLogEntryWrapper(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry())) {}

    void SetProgress(double progress) override
    {
        reports.push_back(progress);
        BaseLogEntryWrapper::SetProgress(progress);
    }

    std::vector<double> reports;
};

// The distance is counted from the last report, not from fixed multiples: 4000 bytes are too few
// and 5000 enough, so write 9 (4000 bytes after the report at 5000) stays silent and write 10
// reports. At write 15 the share would be 15000 / 10000 = 1.5 and is capped at 1.0.
TEST(OProgressBuffer, ReportsTheShareWrittenEveryUpdateChunk)
{
    Vorsk::SmartPtr<RecordingEntry> entry(new RecordingEntry);
    MemoryBuffer target;
    OProgressBuffer buffer(target, entry, 10000, ProgressBuffer::ms_DefaultMaxProgressUpdate);
    const std::string block(1000, 'b');
    std::vector<std::size_t> reportedAfter;
    for (int write = 1; write <= 15; ++write) {
        const std::size_t before = entry->reports.size();
        EXPECT_EQ(buffer.Put(block.data(), 1000), 1000u);
        if (entry->reports.size() != before)
            reportedAfter.push_back(write);
    }
    EXPECT_EQ(reportedAfter, (std::vector<std::size_t>{5, 10, 15}));
    EXPECT_EQ(entry->reports, (std::vector<double>{0.5, 1.0, 1.0}));
    EXPECT_EQ(entry->GetProgress(), 1.0);
    // The total serves the share alone; bytes beyond it are still written.
    EXPECT_EQ(target.Size(), 15000u);
    EXPECT_EQ(buffer.TellP(), 15000u);
}

TEST(OProgressBuffer, WithoutATotalEveryReportIsComplete)
{
    Vorsk::SmartPtr<RecordingEntry> entry(new RecordingEntry);
    MemoryBuffer target;
    OProgressBuffer buffer(target, entry, 0, ProgressBuffer::ms_DefaultMaxProgressUpdate);
    const std::string block(4096, 'b');
    for (int write = 0; write < 3; ++write)
        buffer.Write(block.data(), 4096);
    // One byte after a report is too little for another, so the count stays at three.
    buffer.Write("x", 1);
    EXPECT_EQ(entry->reports, (std::vector<double>{1.0, 1.0, 1.0}));
    // An update chunk of zero is refused at construction.
    EXPECT_THROW(OProgressBuffer(target, entry, 100, 0), std::invalid_argument);
}

// A total of 0 makes the reader measure against the source's size. The second read begins at 10000
// of 1000000 and reports 0.01, the fifth begins at 40000 and reports 0.04, so five reads give four
// reports.
TEST(IProgressBuffer, ReportsTheShareBehindTheReadPosition)
{
    Vorsk::SmartPtr<RecordingEntry> entry(new RecordingEntry);
    const std::string document(1000000, 'd');
    MemoryBuffer source(document.data(), 1000000, 65536);
    IProgressBuffer buffer(source, entry, 0, ProgressBuffer::ms_DefaultMaxProgressUpdate);
    std::string block(10000, '\0');
    for (int read = 0; read < 5; ++read)
        EXPECT_EQ(buffer.Get(block.data(), 10000), 10000u);
    // The first read starts at 0, which is not past the last report.
    EXPECT_EQ(entry->reports, (std::vector<double>{0.01, 0.02, 0.03, 0.04}));

    // Small reads report once enough of them add up.
    entry->reports.clear();
    for (int read = 0; read < 4; ++read)
        buffer.Get(block.data(), 3000);
    // The four reads begin at 50000, 53000, 56000 and 59000. The reported share is the start of
    // the last one, not its end at 62000.
    EXPECT_EQ(entry->reports, (std::vector<double>{0.059}));
    EXPECT_EQ(buffer.Size(), 1000000u);
    EXPECT_EQ(buffer.TellG(), 62000u);
}

TEST(IProgressBuffer, CopiesReportAsTheyRead)
{
    const std::string document(1000000, 'd');
    // Each form gets a fresh entry and source, since reports and read position would otherwise
    // carry over.
    for (int form = 0; form < 3; ++form) {
        Vorsk::SmartPtr<RecordingEntry> entry(new RecordingEntry);
        MemoryBuffer source(document.data(), 1000000, 65536);
        IProgressBuffer buffer(source, entry, 0, ProgressBuffer::ms_DefaultMaxProgressUpdate);
        std::u16string wide;
        std::string narrow;
        MemoryBuffer sink;
        const std::uint32_t copied = form == 0   ? buffer.Copy(wide, 0xFFFFFFFF)
                                     : form == 1 ? buffer.Copy(narrow, 0xFFFFFFFF)
                                                 : buffer.Copy(sink, 0xFFFFFFFF);
        EXPECT_EQ(copied, 1000000u) << form;
        // One report per block read once the first chunk is behind.
        ASSERT_GE(entry->reports.size(), 20u) << form;
        // Reports trail the read position, so the last one need not reach 1.0.
        EXPECT_GT(entry->reports.back(), 0.9) << form;
    }
}

} // namespace
