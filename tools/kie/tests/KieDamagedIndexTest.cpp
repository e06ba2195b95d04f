// An index whose files were damaged after kie closed it: every file of the
// folder (the URI store's, the slice's, the other stores', the settings)
// emptied, cut in half or overwritten at its start. Opening it, for
// statistics or a query, reports the index damaged and names the file;
// nothing answers "0 documents" over it. Put back, the index answers again.
// An index not closed cleanly is checked by its stores as it opens: each
// slice store emptied or cut is named by the engine itself.

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KieDamagedIndexTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;

enum class Damage { EMPTIED, TRUNCATED, OVERWRITTEN };

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void Put(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class KieDamagedIndex : public testing::TestWithParam<Damage> {
protected:
    KieDamagedIndex()
    {
        std::filesystem::create_directories(m_Scratch.File("pages"));
        m_Scratch.Create("pages/owl.html", "<html><head><title>Owls</title></head><body><p>The owl hunts at night "
                                           "over the meadow.</p></body></html>");
        m_Scratch.Create("pages/heron.txt", "Herons\nThe heron waits in the shallow river by the meadow.\n");
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

TEST_P(KieDamagedIndex, IsReportedWithTheFilesNameWhenOpened)
{
    const std::string index = Quoted(m_Scratch.File("index"));
    ASSERT_EQ(RunKie("index " + index + " " + Quoted(m_Scratch.File("pages"))).status, 0);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Scratch.File("index")))
        // The lock, the record itself and the record of skipped files (a
        // cache) are no part of what the record covers.
        if (entry.is_regular_file() && entry.path().filename() != "kie.lock" &&
            entry.path().filename() != "kie.checksums" && entry.path().filename() != "kie.skipped")
            files.push_back(entry.path());
    ASSERT_GT(files.size(), 15u);

    for (const std::filesystem::path& file : files) {
        const std::string name = file.lexically_relative(m_Scratch.File("index")).string();
        const std::string original = Bytes(file);
        if (original.empty())
            continue; // nothing to damage in an empty store file
        std::string damaged;
        switch (GetParam()) {
        case Damage::EMPTIED:
            break;
        case Damage::TRUNCATED:
            damaged = original.substr(0, original.size() / 2);
            break;
        case Damage::OVERWRITTEN:
            damaged = original;
            for (std::size_t i = 0; i < std::min<std::size_t>(damaged.size(), 4096); ++i)
                damaged[i] = static_cast<char>(0xA5 ^ (i * 7));
            break;
        }
        Put(file, damaged);
        for (const std::string& command : {"stats " + index, "query " + index + " meadow"}) {
            const KieOutcome outcome = RunKie(command);
            EXPECT_EQ(outcome.status, 1) << name << ": " << command << "\n" << outcome.output;
            EXPECT_NE(outcome.output.find("the index is damaged: "), std::string::npos) << name << "\n"
                                                                                        << outcome.output;
            EXPECT_NE(outcome.output.find(name), std::string::npos) << name << "\n" << outcome.output;
            EXPECT_EQ(outcome.output.find("0 documents"), std::string::npos) << name << "\n" << outcome.output;
            // Queries are the slower half: one per file is enough for the
            // kinds of damage after the first.
            if (GetParam() != Damage::EMPTIED)
                break;
        }
        Put(file, original);
    }
    const KieOutcome answer = RunKie("query " + index + " meadow");
    EXPECT_EQ(answer.status, 0) << answer.output;
    EXPECT_NE(answer.output.find("2 documents match meadow"), std::string::npos) << answer.output;
}

// Damaged while the index was not closed cleanly (kie killed, so no record
// of its files to check them against): the stores' own checks and the
// agreement of the URI store with the slices report it. An emptied URI
// store would otherwise be taken for a new one, and every query answer
// nothing.
TEST(KieUncleanDamagedIndex, IsReportedByTheStoresWhenOpened)
{
    Vorsk::Testing::ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.File("pages"));
    scratch.Create("pages/heron.txt", "Herons\nThe heron waits in the shallow river by the meadow.\n");
    ASSERT_EQ(RunKie("index " + Quoted(scratch.File("built")) + " " + Quoted(scratch.File("pages"))).status, 0);
    std::filesystem::remove(scratch.File("built/kie.checksums"));

    const struct {
        const char* File;
        Damage How;
        const char* Named; // in the message
    } cases[] = {
        {"KIECURI-DocInfo.uri", Damage::EMPTIED, "KIECURI-DocInfo.uri lists 0 documents where the slices hold 1"},
        {"KIECURI-DocInfo.uri", Damage::OVERWRITTEN, "KIECURI-DocInfo.uri is invalid"},
        {"KIECURI-DocInfo.pty", Damage::TRUNCATED, "ends before the data it should hold"},
        {"slice0/Lexicon.ltr", Damage::TRUNCATED, "slice0/Lexicon.ltr is invalid"},
        // The slice's own stores, each checked against its information
        // file and the others as the slice starts.
        {"slice0/Documents.dix", Damage::EMPTIED, "slice0/Documents.dix is damaged: it holds 0 document records"},
        {"slice0/Documents.din", Damage::EMPTIED, "slice0/Documents.din is damaged"},
        {"slice0/Terms.tix", Damage::EMPTIED, "slice0/Terms.tix is damaged: it holds 0 term records"},
        {"slice0/Terms.tix", Damage::TRUNCATED, "slice0/Terms.tix is damaged"},
        {"slice0/Collections.cix", Damage::EMPTIED, "slice0/Collections.cix is damaged: it holds no list"},
        {"slice0/Lexicon.ltr", Damage::EMPTIED, "slice0/Lexicon.ltr is damaged"},
        {"slice0/DocIdIndexId.uri", Damage::EMPTIED, "slice0/DocIdIndexId.uri is damaged"},
        {"slice0/Index.info", Damage::EMPTIED, "slice0/Index.info is damaged: the file is empty"},
        {"slice0/Index.info", Damage::TRUNCATED, "slice0/Index.info is damaged"},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.File);
        const std::filesystem::path index = scratch.File("index");
        std::filesystem::remove_all(index);
        std::filesystem::copy(scratch.File("built"), index, std::filesystem::copy_options::recursive);
        const std::string original = Bytes(index / damage.File);
        ASSERT_FALSE(original.empty());
        Put(index / damage.File, damage.How == Damage::EMPTIED     ? std::string()
                                 : damage.How == Damage::TRUNCATED ? original.substr(0, original.size() / 2)
                                                                   : std::string(original.size(), '\xA5'));
        // The open that recovers the index finds it, and so does the next.
        for (const char* open : {"recovering", "again"}) {
            const KieOutcome outcome = RunKie("query " + Quoted(index.string()) + " meadow");
            EXPECT_EQ(outcome.status, 1) << open << "\n" << outcome.output;
            EXPECT_NE(outcome.output.find("the index is damaged: "), std::string::npos) << open << "\n" << outcome.output;
            EXPECT_NE(outcome.output.find(damage.Named), std::string::npos) << open << "\n" << outcome.output;
            EXPECT_EQ(outcome.output.find("0 documents match"), std::string::npos) << open << "\n" << outcome.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, KieDamagedIndex,
                         testing::Values(Damage::EMPTIED, Damage::TRUNCATED, Damage::OVERWRITTEN),
                         [](const testing::TestParamInfo<Damage>& info) {
                             return info.param == Damage::EMPTIED     ? std::string("Emptied")
                                    : info.param == Damage::TRUNCATED ? std::string("Truncated")
                                                                      : std::string("Overwritten");
                         });

} // namespace KieDamagedIndexTests
