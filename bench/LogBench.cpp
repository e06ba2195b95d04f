// Lines per second of the text logs. Each benchmark writes closed one-line
// entries with the instance's usual columns (date, time, severity,
// duration, comment, a query field):
//   Void            formatting only (LogToVoid)
//   SyncFile        LogToFile on the reporting thread: format and write
//   AsyncReport     the reporting thread's cost through LogAsynchronous over
//                   LogToFile (the writes happen on the log's thread)
//   AsyncDrained    batches of 1000 lines through LogAsynchronous, each
//                   batch timed until its last line is written
// Rates are per wall-clock second, since the asynchronous log writes on a
// thread of its own. The files go to a private folder under TMPDIR, removed
// at the end.

#include <VorskCore/VorskLogAsynchronous.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogToFile.h>
#include <VorskCore/VorskLogToVoid.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace Vorsk;

using Sink = SmartPtr<LogCallInterface>;

constexpr int BATCH = 1000;

class Folder {
public:
    Folder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/LogBenchXXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    std::string File(const char* name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

template <class Log>
void AddColumns(Log& log)
{
    for (const char16_t* field : {u"date", u"time", u"severity", u"duration", u"comment", u"query"})
        log.AddField(field);
}

void WriteLine(const Sink& log)
{
    SmartPtr<LogEntryCallInterface> entry(new LogEntry(log, u"Query answered in %ms% ms", LogEntryCallInterface::NORMAL));
    entry->SetField(u"ms", std::int32_t(12));
    entry->SetField(u"query", u"annual report 2004 OR \"quarterly results\"");
    entry->Close();
}

void Void(benchmark::State& state)
{
    SmartPtr<LogToVoid> log(new LogToVoid);
    AddColumns(*log);
    for (auto _ : state)
        WriteLine(Sink(log));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Void)->UseRealTime();

void SyncFile(benchmark::State& state)
{
    Folder folder;
    SmartPtr<LogToFile> log(new LogToFile(folder.File("sync.log")));
    AddColumns(*log);
    for (auto _ : state)
        WriteLine(Sink(log));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SyncFile)->UseRealTime();

void AsyncReport(benchmark::State& state)
{
    Folder folder;
    SmartPtr<LogToFile> file(new LogToFile(folder.File("async.log")));
    AddColumns(*file);
    SmartPtr<LogAsynchronous> log(new LogAsynchronous(Sink(file)));
    for (auto _ : state)
        WriteLine(Sink(log));
    state.SetItemsProcessed(state.iterations());
    // The queue drains when the log goes, after the timed loop.
}
BENCHMARK(AsyncReport)->UseRealTime();

void AsyncDrained(benchmark::State& state)
{
    Folder folder;
    SmartPtr<LogToFile> file(new LogToFile(folder.File("drained.log")));
    AddColumns(*file);
    for (auto _ : state) {
        // The destructor returns once every queued line is written.
        SmartPtr<LogAsynchronous> log(new LogAsynchronous(Sink(file)));
        for (int i = 0; i < BATCH; ++i)
            WriteLine(Sink(log));
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(AsyncDrained)->UseRealTime();

} // namespace
