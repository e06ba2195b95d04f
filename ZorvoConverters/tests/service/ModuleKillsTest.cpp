// Conversion modules killed from outside while a real stand-alone service
// crawls (its own hive, runtime folder and data; a file source over PDFs
// and text files, each holding a word found in no other; four converting
// threads): the service's module is sent SIGKILL again and again at the
// moments ModuleKiller takes in turn (before it answered, as its factories
// are made, during and between conversions), and every document is found
// by its own word once the crawl has taken it: none is lost to a module
// that died under it, none kept by its address only, and the service keeps
// running (killed fresh modules are no failed starts). The documents come
// in rounds of 100 (50 PDFs of about ten pages, 50 text files) until the
// kills reach 200 (KYTO_SOAK=1: 1000, or KYTO_MODULE_KILLS): about 400
// documents.

#include "ModuleServiceSupport.h"
#include "StandaloneInstance.h"

#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ZorvoConverters::ServiceTesting {
namespace {

using Tolvan::Testing::StandaloneInstance;

constexpr int PDFS = 50;
constexpr int TEXTS = 50;
// The longest a round may go without one more document found.
constexpr auto STALL = std::chrono::minutes(2);

// What the query for `word` finds in all: the documents holding it.
std::uint32_t Holding(const StandaloneInstance& instance, const std::string& word)
{
    return instance.Query(Platform::WidenUtf8(word), INDEX).TotalResults();
}

TEST(ModuleKills, EveryDocumentIsFoundByItsWordWhateverTheKills)
{
    if (std::system("command -v groff >/dev/null && command -v ps2pdf >/dev/null") != 0)
        GTEST_SKIP() << "groff or ghostscript's ps2pdf is not installed";
    const std::uint64_t wanted = Vorsk::Testing::SoakNumber("KYTO_MODULE_KILLS", 200, 1000);
    StandaloneInstance instance;
    ASSERT_EQ(instance.StartAndSetUp(), "no error");
    // Four converting threads share the module.
    Tolvan::RequestChangeConfig threads;
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(Tolvan::RequestChangeConfig::SetValue);
    change.Path(u"/Kyto/Converters/1");
    change.Name(u"NumberOfThreads");
    change.Value(u"4");
    threads.AddChange(change);
    ASSERT_EQ(instance.Change(threads), "no error") << instance.Errors();

    const std::string share = instance.Folder().File("share");
    const std::string staging = instance.Folder().File("staging");
    std::filesystem::create_directories(share);
    std::filesystem::create_directories(staging);
    ModuleKiller killer(instance.Program().ProcessID(), "KytoConverter", 4);
    std::vector<std::string> lost;
    std::uint64_t documents = 0;
    // One round: its documents made, crawled and looked for. The instance's
    // pipe errors pass.
    const auto crawl = [&](std::uint64_t round) {
        // The round's files are made aside and moved in whole.
        const std::string all = "allkills" + OwnWord(round, 0);
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::thread> makers;
        std::atomic<int> failures{0};
        for (int i = 0; i < PDFS + TEXTS; ++i)
            files.emplace_back(OwnWord(round, static_cast<std::uint64_t>(i)) + (i < PDFS ? ".pdf" : ".txt"),
                               OwnWord(round, static_cast<std::uint64_t>(i)));
        for (int part = 0; part < 4; ++part)
            makers.emplace_back([&, part] {
                for (int i = part; i < PDFS; i += 4)
                    if (!WritePdf(staging + "/" + files[i].first, files[i].second, all, round * 1000 + i))
                        ++failures;
            });
        for (int i = PDFS; i < PDFS + TEXTS; ++i)
            WriteText(staging + "/" + files[i].first, files[i].second, all, round * 1000 + i);
        for (std::thread& maker : makers)
            maker.join();
        ASSERT_EQ(failures.load(), 0);
        for (const auto& [name, word] : files)
            std::filesystem::rename(staging + "/" + name, share + "/" + name);
        if (round == 0) {
            ASSERT_EQ(instance.AddPhysicalIndex(INDEX, u"Kills", share), "no error") << instance.Errors();
        }
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return instance.RefreshSource(SOURCE) == "no error"; }));

        // Until every document of the round is found by its own word, as
        // long as each wait brings one more.
        std::vector<std::string> pending;
        for (const auto& [name, word] : files)
            pending.push_back(word);
        auto progress = std::chrono::steady_clock::now();
        while (!pending.empty() && std::chrono::steady_clock::now() - progress < STALL) {
            ASSERT_EQ(instance.Commit(), "no error") << instance.Errors();
            const std::size_t before = pending.size();
            std::erase_if(pending, [&](const std::string& word) { return Holding(instance, word) == 1; });
            if (pending.size() < before)
                progress = std::chrono::steady_clock::now();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (const auto& [name, word] : files)
            if (std::find(pending.begin(), pending.end(), word) != pending.end())
                lost.push_back(name);
        documents += files.size();
    };
    for (std::uint64_t round = 0; killer.Kills() < wanted && round < 40 && lost.empty() && !HasFailure(); ++round) {
        try {
            crawl(round);
        } catch (const Vorsk::BaseException& error) {
            ADD_FAILURE() << "the instance stopped answering (" << error.WhatUtf8() << ") after " << killer.Kills()
                          << " kills\n"
                          << LogLinesHolding(instance.LogFilesPath(), "ERROR") << instance.Errors();
        }
    }
    killer.Stop();
    RecordProperty("kills", static_cast<int>(killer.Kills()));
    RecordProperty("documents", static_cast<int>(documents));
    EXPECT_TRUE(lost.empty()) << lost.size() << " documents not found by their words, the first "
                              << (lost.empty() ? std::string() : lost.front()) << ", after " << killer.Kills()
                              << " kills\n"
                              << (lost.empty() ? std::string()
                                                : LogLinesHolding(instance.LogFilesPath(), lost.front()))
                              << LogLinesHolding(instance.LogFilesPath(), "ERROR") << instance.Errors();
    EXPECT_GE(killer.Kills(), wanted) << documents << " documents";
    EXPECT_TRUE(instance.Program().Running()) << instance.Errors();
}

} // namespace
} // namespace ZorvoConverters::ServiceTesting
