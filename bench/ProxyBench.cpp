// Out-of-process conversion against its in-process peer: the same plain
// text conversions (ConvertersFactory in this process, and a proxy factory
// of a ProxyManager whose module is this very program), one after the
// other, into text devices.
//
//   small: every /usr/share/doc/*/copyright file up to 64 KiB, converted
//          three rounds; conversions per second and latency (mean, median,
//          99th percentile)
//   large: documents of 1, 16 and 256 MiB made of those files; MB/s of
//          document bytes
//   crash [seconds]: eight threads convert those files through the module
//          for a minute (or the seconds given), each on its own factory,
//          then for another minute that starts with the module killed
//          (SIGKILL); a conversion the module took with it is tried once
//          more on a new factory, as the indexer does. Conversions per
//          second of both minutes, and the longest single conversion.
//
// Run as root, the module runs as "nobody" (KYTO_BENCH_ACCOUNT names
// another).

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>
#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyStubManager.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <Platform/Accounts.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ZorvoConvertersNS;
using Clock = std::chrono::steady_clock;

// Reads in binary mode, so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// With the error code passed in, a missing /usr/share/doc gives an empty range instead of an
// exception. The result is then empty and Bench skips its measurements.
std::vector<std::string> SmallDocuments()
{
    std::vector<std::string> documents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/doc", error)) {
        const auto file = entry.path() / "copyright";
        std::error_code missing;
        const auto size = std::filesystem::file_size(file, missing);
        if (missing || size == 0 || size > 65536)
            continue;
        documents.push_back(ReadAll(file));
    }
    return documents;
}

// One plain text conversion; the device's text length in UTF-16 units.
std::size_t Convert(const ConvertersFactory& factory, const std::string& document)
{
    // Both sides of the comparison come through here: the factory passed in decides whether the
    // conversion runs in this process or in the module. Converter, buffers and device are new for
    // each call, so their setup is part of the measured time.
    const auto converter = factory.CreateConverter(CONVERTER_TYPE_TXT);
    // The length is narrowed to 32 bits; the largest document here, 256 MiB or 268435456 bytes,
    // fits.
    VorskFile::MemoryBuffer input(document.data(), static_cast<std::uint32_t>(document.size()), 65536);
    // Declared before the device, which writes to it through a pointer, so it is destroyed after
    // the device.
    Vorsk::ByteStreamBuf text;
    Vorsk::SmartPtr<TextOutputDevice> device(new TextOutputDevice(&text, factory.TemporaryPath(), 0, 0));
    const std::atomic<bool> stop{false};
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    const std::u16string uri = u"file:///bench/document.txt";
    const VorskCOM::ScriptFile script;
    // Summary and shingles are switched off, which keeps the figures close to the cost of
    // conversion and transport.
    converter->Convert(BaseConverter::ConvertParams(uri, input, false, 1, stop, *device, entry,
                                                    BaseConverter::DEFAULT_STEMMING_TYPE, BaseConverter::NO_SUMMARY,
                                                    BaseConverter::DEFAULT_STOP_WORDS, 4, BaseConverter::NO_SHINGLE,
                                                    script));
    return text.Bytes().size() / 2;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Times are in microseconds. The units field adds up the text lengths, so that Bench can check
// that both factories produced the same amount of text.
struct Latencies {
    double perSecond = 0;
    double mean = 0;
    double median = 0;
    double p99 = 0;
    std::size_t units = 0;
};

// Converts all documents in order, round by round, and times each conversion. It needs at least
// one document and one round: the mean divides by the number of samples, and the percentiles index
// into them.
Latencies RunSmall(const ConvertersFactory& factory, const std::vector<std::string>& documents, int rounds)
{
    std::vector<double> each;
    Latencies result;
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& document : documents) {
            const auto before = Clock::now();
            result.units += Convert(factory, document);
            each.push_back(Seconds(Clock::now() - before) * 1e6);
        }
    }
    const double total = Seconds(Clock::now() - start);
    std::sort(each.begin(), each.end());
    result.perSecond = static_cast<double>(each.size()) / total;
    // Derived from the whole run's time, so the small cost of the loop itself is included. The
    // median and the percentile come from the single measurements.
    result.mean = total * 1e6 / static_cast<double>(each.size());
    // Picks from the sorted samples without interpolation: with 300 samples the median is index
    // 150 and the 99th percentile index 297. The integer division keeps both below the size.
    result.median = each[each.size() / 2];
    result.p99 = each[each.size() * 99 / 100];
    return result;
}

// The best of `runs` conversions of `document`, in MB/s.
double RunLarge(const ConvertersFactory& factory, const std::string& document, int runs)
{
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto before = Clock::now();
        Convert(factory, document);
        // MB here means 10^6 bytes although the documents are sized in MiB: 1 MiB converted in 10
        // ms counts as 104.9 MB/s.
        best = std::max(best, static_cast<double>(document.size()) / 1e6 / Seconds(Clock::now() - before));
    }
    return best;
}

// The failed count holds documents given up after both attempts. One that succeeds at the second
// attempt counts as converted, and its delay shows in the longest time.
struct CrashMinute {
    double perSecond = 0;
    double longest = 0; // seconds
    std::size_t failed = 0;
};

// Eight threads converting `documents` for `seconds`, each on a factory of
// its own; with `kill`, the module is killed once they are under way.
CrashMinute RunThreads(ProxyManager& manager, const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config,
                       const std::vector<std::string>& documents, double seconds, bool kill)
{
    constexpr int THREADS = 8;
    const std::atomic<bool> stop{false};
    std::atomic<std::size_t> converted{0};
    std::atomic<std::size_t> failed{0};
    // One slot per thread, so no lock is needed. The slots are read only after all threads are
    // joined.
    std::vector<double> longest(THREADS, 0.0);
    // The module the threads start on; its watchdog holds it.
    const Vorsk::SmartPtr<ProxyModuleProcess> module = manager.CreateProxyFactory(stop, config)->Watchdog()->Module();
    const auto start = Clock::now();
    // The cast is needed because a duration in floating-point seconds does not convert implicitly
    // to the clock's own ticks.
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The thread number is captured by value because the loop changes it. The rest is captured
        // by reference, which holds because the threads are joined before this function returns.
        threads.emplace_back([&, t] {
            Vorsk::SmartPtr<ProxyConvertersFactory> factory;
            // Each thread strides through the documents from its own start: thread 3 takes 3, 11,
            // 19 and so on, wrapped by the modulo below. The end is checked only between
            // documents, so a conversion that has begun is finished.
            for (std::size_t n = static_cast<std::size_t>(t); Clock::now() < end; n += THREADS) {
                const std::string& document = documents[n % documents.size()];
                // Taken before the first attempt, so the time covers a failed try, the creation of
                // a new factory and the retry. That is the delay a caller would see.
                const auto before = Clock::now();
                bool done = false;
                for (int attempt = 0; attempt < 2 && !done; ++attempt) {
                    try {
                        if (factory.IsNull())
                            factory = manager.CreateProxyFactory(stop, config);
                        Convert(*factory, document);
                        done = true;
                    } catch (const Vorsk::BaseException&) {
                        // Dropping the factory makes the next attempt create a new one. If the
                        // second attempt fails as well, the next document starts with a new
                        // factory.
                        factory = nullptr;
                    }
                }
                longest[static_cast<std::size_t>(t)] =
                    std::max(longest[static_cast<std::size_t>(t)], Seconds(Clock::now() - before));
                if (done)
                    ++converted;
                else
                    ++failed;
            }
        });
    }
    if (kill) {
        // Waits for 32 finished conversions, so that the kill lands while the threads are at work.
        // The check of the end time stops the wait if that number is never reached.
        while (converted.load() < 4 * THREADS && Clock::now() < end)
            std::this_thread::yield();
        // Kills the module fetched before the threads started, not one that may have replaced it
        // since.
        module->Kill();
    }
    for (std::thread& thread : threads)
        thread.join();
    CrashMinute result;
    // Divides by the time that really passed, including the conversions still running at the end,
    // and not by the requested seconds.
    result.perSecond = static_cast<double>(converted.load()) / Seconds(Clock::now() - start);
    result.longest = *std::max_element(longest.begin(), longest.end());
    result.failed = failed.load();
    return result;
}

// The module's side of the benchmark: the command line names the pipe and the temporary folder,
// and Process does the serving. The exit code is 2 when the command line cannot be parsed.
int ServeAsModule(int argc, char** argv)
{
    ProxyCommandLine line;
    if (!ProxyCommandLine::Parse(argc, argv, line))
        return 2;
    Vorsk::InterlockedCounter busy;
    ProxyStubManager::Process(line.PipeName, line.TemporaryPath, nullptr, busy, nullptr);
    return 0;
}

} // namespace

// Without arguments the small and large parts run. The crash part must be asked for by name
// because it takes twice its number of seconds.
int Bench(int argc, char** argv)
{
    bool small = argc == 1;
    bool large = argc == 1;
    bool crash = false;
    double crashSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        small = small || std::strcmp(argv[i], "small") == 0;
        large = large || std::strcmp(argv[i], "large") == 0;
        if (std::strcmp(argv[i], "crash") == 0) {
            crash = true;
            // The number is consumed only if it is positive. For "crash 10" the index skips the
            // 10; for "crash small" atof gives 0, so the 60 seconds stay and "small" is read as
            // the next argument.
            if (i + 1 < argc && std::atof(argv[i + 1]) > 0)
                crashSeconds = std::atof(argv[++i]);
        }
    }

    // A writable array, because mkdtemp replaces the X characters in place. The folder's name is
    // copied only after that call.
    char pattern[] = "/tmp/kyto-proxybench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    // The module's account reaches its pipes and temporary files in here.
    ::chmod(pattern, 0755);
    std::filesystem::create_directory(folder + "/run");
    std::filesystem::create_directory(folder + "/temp");
    ::setenv("KYTO_RUNTIME_DIR", (folder + "/run").c_str(), 1);
    const char* accountName = std::getenv("KYTO_BENCH_ACCOUNT");
    const std::string account = accountName != nullptr ? accountName : "nobody";
    // Only needed when the module runs under another account: the temporary folder then has to
    // belong to that account so the module can create files in it.
    if (ProxyModuleProcess::SwitchesAccount()) {
        Platform::UserAccount user;
        if (Platform::FindUser(account, user) != 0 ||
            ::chown((folder + "/temp").c_str(), user.uid, user.gid) != 0) {
            std::fprintf(stderr, "the module's account %s is missing\n", account.c_str());
            return 1;
        }
    }

    // The path of the running executable, which the manager is given as the module to start. The
    // new process enters main again and is told apart there by its first argument.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ProxyManager manager(folder + "/temp", false, ProxyManager::DEFAULT_PROCESS_TITLE, Platform::WidenUtf8(self),
                         ProxyManager::NewPipeName(), "", 0);
    // Set before the first factory is requested, so that the module is started under this account.
    manager.Account(account);
    const std::atomic<bool> stop{false};
    const Vorsk::SmartPtrToConst<ConvertersFactoryConfig> config(new ConvertersFactoryConfig());
    // Created ahead of the measurements, so its creation is in none of the small or large figures.
    // The local factory gets the same configuration and temporary folder.
    const auto proxy = manager.CreateProxyFactory(stop, config);
    ConvertersFactory local(folder + "/temp", config);

    const std::vector<std::string> documents = SmallDocuments();
    if (small && !documents.empty()) {
        std::size_t bytes = 0;
        for (const std::string& document : documents)
            bytes += document.size();
        std::printf("small: %zu documents, %.1f KB on average, 3 rounds\n", documents.size(),
                    static_cast<double>(bytes) / 1e3 / static_cast<double>(documents.size()));
        // One round on each factory with the results thrown away, so that first-use costs stay out
        // of the figures.
        RunSmall(local, documents, 1);  // warm-up
        RunSmall(*proxy, documents, 1);
        const Latencies in = RunSmall(local, documents, 3);
        const Latencies out = RunSmall(*proxy, documents, 3);
        std::printf("  %-12s %12s %12s %12s %12s\n", "", "conv/s", "mean us", "median us", "p99 us");
        std::printf("  %-12s %12.0f %12.1f %12.1f %12.1f\n", "in process", in.perSecond, in.mean, in.median, in.p99);
        std::printf("  %-12s %12.0f %12.1f %12.1f %12.1f\n", "module", out.perSecond, out.mean, out.median,
                    out.p99);
        // With 2000 conversions per second in process and 1000 through the module this prints
        // 0.50x and +500.0 us. The text check compares total lengths only, not contents.
        std::printf("  module / in process: %.2fx the rate, +%.1f us per conversion%s\n",
                    out.perSecond / in.perSecond, out.mean - in.mean,
                    in.units == out.units ? "" : " (TEXT DIFFERS)");
    }
    if (large && !documents.empty()) {
        std::printf("large: MB/s of document bytes (best of runs)\n");
        std::printf("  %-8s %12s %12s %8s\n", "size", "in process", "module", "ratio");
        for (const std::uint32_t mib : {1u, 16u, 256u}) {
            std::string document;
            document.reserve(std::size_t(mib) << 20);
            // Strings the small documents together, starting over when they run out, until the
            // size is reached. The resize then cuts the overshoot, so each document has exactly
            // the stated size.
            for (std::size_t i = 0; document.size() < (std::size_t(mib) << 20); ++i)
                document += documents[i % documents.size()];
            document.resize(std::size_t(mib) << 20);
            // Fewer runs for bigger documents keep the total time bounded: 10 for 1 MiB, 3 for 16
            // MiB and 1 for 256 MiB.
            const int runs = mib == 256 ? 1 : mib == 16 ? 3 : 10;
            const double in = RunLarge(local, document, runs);
            const double out = RunLarge(*proxy, document, runs);
            std::printf("  %4u MiB %12.1f %12.1f %7.2fx\n", mib, in, out, out / in);
        }
    }
    if (crash && !documents.empty()) {
        std::printf("crash: 8 threads, %.0f s without a crash, then %.0f s starting with the module killed\n",
                    crashSeconds, crashSeconds);
        // The calm period comes first, as the baseline for the one with the kill. Both use the
        // same manager, documents and length, so the rates can be compared directly.
        const CrashMinute calm = RunThreads(manager, config, documents, crashSeconds, false);
        const CrashMinute after = RunThreads(manager, config, documents, crashSeconds, true);
        std::printf("  %-16s %12s %14s %8s\n", "", "conv/s", "longest conv s", "failed");
        std::printf("  %-16s %12.0f %14.3f %8zu\n", "no crash", calm.perSecond, calm.longest, calm.failed);
        std::printf("  %-16s %12.0f %14.3f %8zu\n", "after a crash", after.perSecond, after.longest, after.failed);
        std::printf("  after a crash / no crash: %.2fx the rate\n", after.perSecond / calm.perSecond);
    }
    // The manager is stopped before the folder goes, because the module's pipes and temporary
    // files are in there.
    manager.Stop();
    std::filesystem::remove_all(folder);
    return 0;
}

// The module check must come first: the manager starts this same program, and without the check
// each module would begin a benchmark of its own.
int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], "-p:", 3) == 0)
        return ServeAsModule(argc, argv);
    try {
        return Bench(argc, argv);
    } catch (const Vorsk::BaseException& error) {
        std::fprintf(stderr, "ProxyBench: %s\n", error.WhatUtf8().c_str());
        return 1;
    }
}
