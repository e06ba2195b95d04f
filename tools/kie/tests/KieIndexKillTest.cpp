// `kie index` killed (SIGKILL) at random moments while it adds, indexes
// again and deletes the files of a folder that changes between rounds.
// Right after each kill, what was committed answers at once: the index
// opens, its URI store and its slices agree on the number of documents, and
// every address listed is found by its own word. Run again to the end, the
// index holds every file exactly once and no leftover transaction file.
// Short in continuous integration; KYTO_SOAK=1 runs 200 rounds
// (KYTO_KIE_KILL_ROUNDS chooses).

#include "KieToolTestSupport.h"
#include "../../../CommandDispatcher/tests/AdoptedProcesses.h"
#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <KeywordIndexCorpus/FileURI.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KieIndexKillTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;

constexpr int FILES = 24;

// The word only file `number` holds, in its current version.
std::string Word(int number, int version)
{
    std::string word = "w";
    for (int n = number * 131 + version * 7919 + 1; n > 0; n /= 26)
        word += static_cast<char>('a' + n % 26);
    return word;
}

class KieIndexKill : public testing::Test {
protected:
    std::string Page(int number) const { return m_Scratch.File("pages/p" + std::to_string(number) + ".txt"); }

    void WriteVersion(int number, int version)
    {
        m_Scratch.Create("pages/p" + std::to_string(number) + ".txt",
                         "Page " + std::to_string(number) + "\n" + Word(number, version) + " shared text of round " +
                             std::to_string(version) + (version % 2 ? " with more words" : "") + "\n");
        m_Versions[number] = version;
    }

    // Starts kie index; its output goes nowhere.
    pid_t StartIndexing() const
    {
        const std::string index = m_Scratch.File("index");
        const std::string pages = m_Scratch.File("pages");
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // What a killed run leaves of its conversions stays here.
            ::setenv("TMPDIR", m_Temporary.Path().c_str(), 1);
            ::execl(KIE_TOOL_PROGRAM, KIE_TOOL_PROGRAM, "index", index.c_str(), pages.c_str(), "--batch", "4",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }

    // The documents the URI store holds and those of the slices.
    static std::pair<long, long> StatisticsCounts(const std::string& output)
    {
        long store = -1;
        long slices = 0;
        std::size_t at = output.find("): ");
        if (at != std::string::npos)
            store = std::stol(output.substr(at + 3));
        for (at = output.find("slice "); at != std::string::npos; at = output.find("slice ", at + 1))
            slices += std::stol(output.substr(output.find(": ", at) + 2));
        return {store, slices};
    }

    // The index as it opens now: statistics that agree with the URI store,
    // and each listed address (up to `sampled` of them) found by its word.
    std::set<std::string> CheckConsistent(std::size_t sampled, const std::string& when)
    {
        const std::string index = Quoted(m_Scratch.File("index"));
        const KieOutcome listed = RunKie("list " + index);
        EXPECT_EQ(listed.status, 0) << when << "\n" << listed.output;
        const std::multiset<std::string> addresses = KieToolTesting::ListedAddresses(listed.output);
        const std::set<std::string> unique(addresses.begin(), addresses.end());
        EXPECT_EQ(unique.size(), addresses.size()) << when << ": an address listed twice";
        const KieOutcome statistics = RunKie("stats " + index);
        EXPECT_EQ(statistics.status, 0) << when << "\n" << statistics.output;
        const auto [store, slices] = StatisticsCounts(statistics.output);
        EXPECT_EQ(store, static_cast<long>(addresses.size())) << when << "\n" << statistics.output;
        EXPECT_EQ(slices, store) << when << "\n" << statistics.output;
        std::size_t asked = 0;
        for (const auto& [number, version] : m_Versions) {
            if (asked == sampled)
                break;
            const std::string address = KeywordIndexCorpus::FileURI(Page(number));
            if (!unique.contains(address))
                continue;
            // The committed version may be the one before the last change.
            const KieOutcome answer =
                RunKie("query " + index + " '" + Word(number, version) + " OR " + Word(number, version - 1) + "'");
            EXPECT_NE(answer.output.find("1 document matches"), std::string::npos) << when << "\n" << answer.output;
            EXPECT_NE(answer.output.find(address + "\n"), std::string::npos) << when << "\n" << answer.output;
            ++asked;
        }
        return unique;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    // The runs' own folder for their conversions, which the conversion
    // module's account may enter.
    Vorsk::Testing::ScratchDirectory m_Temporary;
    const bool m_Reachable = ::chmod(m_Temporary.Path().c_str(), 0711) == 0;
    Tolvan::Testing::AdoptedProcesses m_Adopted;
    std::map<int, int> m_Versions;
};

TEST_F(KieIndexKill, EveryFileIsFoundExactlyOnceAfterKillsAtRandomMoments)
{
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KIE_KILL_ROUNDS", 3, 200);
    std::mt19937 random(20240229);
    std::filesystem::create_directories(m_Scratch.File("pages"));
    for (int number = 0; number < FILES; ++number)
        WriteVersion(number, 1);
    // How long a whole run takes here, so that kills land inside one.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunKie("index " + Quoted(m_Scratch.File("index")) + " " + Quoted(m_Scratch.File("pages"))).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::string when = "round " + std::to_string(round);
        // A third of the files change, a few go, a few come back.
        for (int number = 0; number < FILES; ++number) {
            const std::uint32_t roll = random() % 12;
            if (roll < 4) {
                WriteVersion(number, m_Versions.count(number) ? m_Versions[number] + 1 : 1);
            } else if (roll == 4 && m_Versions.count(number)) {
                std::filesystem::remove(Page(number));
                m_Versions.erase(number);
            }
        }
        const pid_t child = StartIndexing();
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % (whole.count() + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Its conversion module, if it was still starting.
        Tolvan::Testing::AdoptedProcesses::EndAdopted();
        // The kernel drops a killed process's file locks only once its
        // mappings are gone, a while after the wait.
        Vorsk::Testing::WaitForReleasedFiles(m_Scratch.File("index"));

        CheckConsistent(3, when + ", after the kill");
        const KieOutcome again =
            RunKie("index " + Quoted(m_Scratch.File("index")) + " " + Quoted(m_Scratch.File("pages")));
        ASSERT_EQ(again.status, 0) << when << "\n" << again.output;
        std::set<std::string> expected;
        for (const auto& [number, version] : m_Versions)
            expected.insert(KeywordIndexCorpus::FileURI(Page(number)));
        EXPECT_EQ(CheckConsistent(rounds == 1 || round + 1 == rounds ? FILES : 3, when + ", run again"), expected);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Scratch.File("index")))
            EXPECT_NE(entry.path().extension(), ".ttp") << when << ": " << entry.path();
    }
}

} // namespace KieIndexKillTests
