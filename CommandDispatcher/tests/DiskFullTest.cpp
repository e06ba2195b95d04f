// The indexing thread on a disk that fills up: a small tmpfs in a private
// mount namespace (skipped where mounting is refused).

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Tolvan;
using namespace Tolvan::Testing;

// Distinct words, so that each document's terms take room.
std::string Words(int document, int count)
{
    std::string text;
    for (int word = 0; word < count; ++word)
        text += "w" + std::to_string(document) + "x" + std::to_string(word) + " ";
    return text;
}

// Runs in a child process (RunOnSmallVolume): the result is the return
// value, and what went wrong is printed.
bool FillTheDisk(const std::string& folder)
{
    Vorsk::Testing::ScratchDirectory pages;
    Vorsk::SmartPtr<CountingLog> indexLog(new CountingLog());
    Vorsk::SmartPtr<CountingLog> documentsLog(new CountingLog());
    Vorsk::SmartPtr<LineLog> systemLog(new LineLog());
    FailingSlice* slice = nullptr;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container = OpenContainer(folder + "/index", indexLog, slice);
    bool passed = true;
    auto check = [&](bool condition, const char* what) {
        if (!condition)
            std::fprintf(stderr, "failed: %s\n", what);
        passed = passed && condition;
    };
    {
        RecordingCore core(folder + "/spool", container, ConvertersConfig(), documentsLog, systemLog, 4);
        core.GetConverterManager().UseConverterFactory(new FakeConverterFactory());
        core.StartIndexing();
        // The converting threads' part is done below.
        core.GetConverterManager().Stop();
        VorskThread::EventSemaphore stop(true, false);
        for (int document = 0; document < 2000 && core.GetIndexerManager().IsIndexing(); ++document) {
            const std::u16string uri = u"file:///big/" + Platform::WidenUtf8(std::to_string(document));
            AddCommandPtr add(new AddCommand(CORE_KEY, uri, true,
                                             ConvertedDocument(pages.Path(), uri, Words(document, 3000)), u"", 0,
                                             LogEntryPtr(new Vorsk::LogEntry(documentsLog))));
            core.GetSpooler().AddCommand(CommandPtr(add));
            Vorsk::ByteStreamBuf attachments;
            core.CommandConverted(core.GetSpooler().GetNextCommandToConvert(stop), attachments);
        }
        check(Eventually([&] { return !core.GetIndexerManager().IsIndexing(); }), "the thread ended");
        const std::vector<LineLog::Line> lines = systemLog->Lines();
        check(lines.size() == 1 && lines[0].severity == Vorsk::LogEntryCallInterface::FATAL, "one FATAL entry");
        check(documentsLog->Closed() > 0, "documents indexed before the disk was full");
        check(!core.GetConverterManager().IsRunning(), "the converting threads stopped");
    }
    container->Stop(false);
    return passed;
}

TEST(DiskFull, EndsTheIndexingThreadWithAFatalEntry)
{
    // Room for the empty index and a few hundred documents.
    const Vorsk::Testing::VolumeResult result = Vorsk::Testing::RunOnSmallVolume(48 << 20, FillTheDisk);
    if (result == Vorsk::Testing::VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private tmpfs here";
    EXPECT_EQ(result, Vorsk::Testing::VolumeResult::PASSED);
}

} // namespace
