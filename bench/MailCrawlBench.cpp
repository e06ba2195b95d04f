// The mail-store crawler over a Maildir tree made from the sample mails of
// Python's test suite (libpython3.11-testsuite), beside notmuch new (Debian
// notmuch) and mu index (Debian maildir-utils) on the same tree:
//
//   first      a refresh of the whole store into an empty index: every
//              message and attachment read, compressed and handed over
//   unchanged  the same refresh again: every message and attachment merged
//              with what the index holds, nothing handed over
//
// The crawler hands its documents to the in-memory index dispatcher of the
// crawlers' tests, which indexes each attached document beside its message
// (as the conversion step would); the peers build their own Xapian
// databases, a first and a second run each.
//
// Usage: MailCrawlBench [messages (20000)] [folders (20)]. Prints messages/s
// and MB/s (of the message files) per run and the crawler's time over each
// peer's (below 1: the crawler is faster). Files go to a fresh folder under
// TMPDIR (or /tmp), removed at the end.

#include "../Crawlers/tests/support/MAPIIndexDispatcher.h"

#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIInformationSource.h>
#include <Crawlers/MAPIRefreshCommand.h>

#include <CrawlersEngine/SourceInfoDB.h>
#include <Tolvan/ExtensionMapping.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogToVoid.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string SAMPLES = "/usr/lib/python3.11/test/test_email/data/";
const std::u16string STORE_ADDRESS = u"mapi://Bench mail";

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> Samples()
{
    std::vector<std::string> texts;
    std::vector<fs::path> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(SAMPLES, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("msg_") && name.ends_with(".txt"))
            names.push_back(entry.path());
    }
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

void MakeFolder(const fs::path& path)
{
    for (const char* sub : {"", "/cur", "/new", "/tmp"})
        ::mkdir((path.string() + sub).c_str(), 0755);
}

// The Maildir++ tree: the Inbox and `folders` folders, every fourth below
// the one before it; messages spread over them in turn. Gives the bytes.
std::uint64_t MakeTree(const fs::path& root, std::size_t messages, std::size_t folders,
                       const std::vector<std::string>& samples)
{
    MakeFolder(root);
    std::vector<fs::path> places{root};
    std::string previous;
    for (std::size_t folder = 0; folder < folders; ++folder) {
        std::string name = "F" + std::to_string(folder);
        if (folder % 4 == 3 && !previous.empty())
            name = previous + "." + name;
        MakeFolder(root / ("." + name));
        places.push_back(root / ("." + name));
        previous = name;
    }
    std::uint64_t bytes = 0;
    for (std::size_t message = 0; message < messages; ++message) {
        const std::string& text = samples[message % samples.size()];
        const fs::path file =
            places[message % places.size()] / "cur" / ("1700000000.M" + std::to_string(message) + "P1.bench:2,S");
        std::ofstream(file, std::ios::binary) << text;
        bytes += text.size();
    }
    return bytes;
}

struct Run {
    double seconds = 0;
    std::size_t handedOver = 0;
};

// The crawler's refresh of the whole store, `times` times over one index.
std::vector<Run> CrawlerRuns(const fs::path& work, int times)
{
    Tolvan::MAPITesting::MAPIIndexDispatcher dispatcher;
    fs::create_directories(work / "sources");
    Tolvan::SourceInfoDB database((work / "sources").string() + "/");
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new Vorsk::LogToVoid());
    Vorsk::ByteStreamBuf settings;
    {
        Vorsk::BinaryStream stream(settings);
        stream << std::u16string(u"Bench") << (work / "crawler").string() + "/" << std::uint32_t{0}
               << std::uint32_t{1};
    }
    Vorsk::BinaryStream stream(settings);
    const Tolvan::MAPICrawlerPtr crawler(new Tolvan::MAPICrawler(&dispatcher, stream, log, log, 500));
    const Tolvan::MAPIInformationSourcePtr source(new Tolvan::MAPIInformationSource(
        7, u"Mail", {STORE_ADDRESS}, 3, 2, u"Mails", true, false, true, false, false, true, false, true,
        static_cast<VorskLanguage::Language::StemmingType>(0), Tolvan::PRIORITY_NORMAL, 0, false));
    source->AddAddressPattern(u"mapi://*", Tolvan::WILDCARD_PATTERN, true);
    const Tolvan::ExtensionMappingPtr mapping(new Tolvan::ExtensionMapping());
    mapping->ExchangeSettings(Tolvan::ExtensionSettingsPtr(new Tolvan::ExtensionSettings(
        Tolvan::ExtensionSettings::Retrieve, Tolvan::ExtensionSettings::ReferenceOnError, true,
        ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile())));
    source->SetExtensionMapping(Tolvan::ExtensionMappingConstPtr(mapping));
    source->SetSourceInfo(database.CreateSourceInfo(source->GetSourceKey()));
    crawler->AddSource(Tolvan::InformationSourcePtr(source));

    std::vector<Run> runs;
    for (int time = 0; time < times; ++time) {
        const std::size_t before = dispatcher.CrawlerCommands().size();
        const auto record = crawler->AddRefreshInfo(*source, Tolvan::RefreshInfo::REFRESH_SOURCE);
        crawler->AddRefreshInfoCustomData(record, STORE_ADDRESS, u"", true, false);
        const Tolvan::MAPIRefreshCommandPtr command(new Tolvan::MAPIRefreshCommand(
            Tolvan::RefreshCommand::SOURCE_REFRESH, *source, STORE_ADDRESS, 1, 500, {}, true, false, true,
            crawler.Get(), record, Tolvan::MAPIRefreshCommand::RECORD_INTERVAL));
        const Clock::time_point start = Clock::now();
        command->Restart();
        runs.push_back({Seconds(start), dispatcher.CrawlerCommands().size() - before});
    }
    crawler->Shutdown();
    return runs;
}

// Runs a shell command and gives its time; a negative time when it failed.
double Timed(const std::string& command)
{
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    return status == 0 ? Seconds(start) : -1.0;
}

bool Installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

void Row(const char* what, double seconds, std::size_t messages, std::uint64_t bytes, double ours)
{
    if (seconds < 0) {
        std::printf("%-28s failed\n", what);
        return;
    }
    std::printf("%-28s %9.2f s %10.0f messages/s %8.2f MB/s", what, seconds, messages / seconds,
                static_cast<double>(bytes) / seconds / 1e6);
    if (ours > 0)
        std::printf("   crawler/peer %.2f", ours / seconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t messages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const std::size_t folders = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20;
    const std::vector<std::string> samples = Samples();
    if (samples.empty()) {
        std::fprintf(stderr, "libpython3.11-testsuite is not installed: no sample mails\n");
        return 1;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/mailcrawlbench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const fs::path work = pattern;
    const fs::path maildir = work / "Maildir";
    const std::uint64_t bytes = MakeTree(maildir, messages, folders, samples);
    std::ofstream(work / "profiles.conf") << "[Bench]\ndefault = yes\nstore = Bench mail | " << maildir.string()
                                          << "\n";
    ::setenv("KYTO_MAPI_PROFILES", (work / "profiles.conf").c_str(), 1);
    std::printf("%zu messages (%zu samples), %zu folders, %.1f MB of message files\n", messages, samples.size(),
                folders + 1, static_cast<double>(bytes) / 1e6);

    const std::vector<Run> ours = CrawlerRuns(work, 2);
    Row("crawler first", ours[0].seconds, messages, bytes, 0);
    Row("crawler unchanged", ours[1].seconds, messages, bytes, 0);
    std::printf("%-28s %zu commands first, %zu unchanged\n", "", ours[0].handedOver, ours[1].handedOver);

    if (Installed("notmuch")) {
        const fs::path config = work / "notmuch-config";
        std::ofstream(config) << "[database]\npath=" << maildir.string()
                              << "\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n";
        const std::string run = "NOTMUCH_CONFIG='" + config.string() + "' notmuch new --quiet > /dev/null 2>&1";
        Row("notmuch new first", Timed(run), messages, bytes, ours[0].seconds);
        Row("notmuch new second", Timed(run), messages, bytes, ours[1].seconds);
    } else {
        std::printf("notmuch is not installed (Debian notmuch): no notmuch rows\n");
    }
    if (Installed("mu")) {
        const std::string home = "--muhome='" + (work / "mu").string() + "'";
        if (std::system(("mu init " + home + " --maildir='" + maildir.string() + "' > /dev/null 2>&1").c_str()) == 0) {
            const std::string run = "mu index " + home + " --quiet > /dev/null 2>&1";
            Row("mu index first", Timed(run), messages, bytes, ours[0].seconds);
            Row("mu index second", Timed(run), messages, bytes, ours[1].seconds);
        } else {
            std::printf("mu init failed: no mu rows\n");
        }
    } else {
        std::printf("mu is not installed (Debian maildir-utils): no mu rows\n");
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
