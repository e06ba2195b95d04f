// A child opens a slice's lexicon as the slice does and compacts it again
// and again into the copy folder; it is killed with SIGKILL at the copy's
// tree commits and at random moments. The live files must stay byte for
// byte as they were and reopen with the same terms, values and registry;
// a compaction into the folder the killed child left gives the full copy.

#include "KeywordIndexEngineLexiconShrinkSupport.h"

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

using LexiconShrinkTesting::TermsOf;
using Tolvan::Lexicon;
using Tolvan::Testing::KIECrashPoint;

KIECrashPoint g_ShrinkKillPoint = KIECrashPoint::COUNT;
std::uint32_t g_ShrinkKillArrival = 1;

void KillShrinkAtPoint(KIECrashPoint point)
{
    if (point == g_ShrinkKillPoint && --g_ShrinkKillArrival == 0)
        Vorsk::Testing::KillSelf();
}

std::string ShrinkKillReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class LexiconShrinkKill : public LexiconShrinkTesting::ShrinkFolders, public testing::Test {
protected:
    void SetUp() override
    {
        const auto lexicon = Source().Open();
        LexiconShrinkTesting::FillTermsAndValues(*lexicon, 2000, 25000);
        m_Info = std::make_unique<Vorsk::ByteStreamBuf>();
        lexicon->SaveInfo(*m_Info);
        m_Terms = TermsOf(*lexicon);
        m_Registry = lexicon->GetCustomFieldRegistry();
    }

    std::map<std::string, std::string> LiveFiles()
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : LexiconShrinkTesting::LexiconFileNames())
            files[name] = ShrinkKillReadFile(Source().File(name));
        return files;
    }

    // The live lexicon as the slice opens it.
    Vorsk::SmartPtr<Lexicon> OpenLive()
    {
        const auto lexicon = Source().Open();
        Vorsk::ByteStreamBuf state(m_Info->Bytes());
        lexicon->LoadInfo(state);
        lexicon->RecoveryDone();
        return lexicon;
    }

    void Round(KIECrashPoint point, std::uint32_t arrival, std::uint32_t delay)
    {
        const auto arm = [point, arrival] {
            g_ShrinkKillPoint = point;
            g_ShrinkKillArrival = arrival;
            Tolvan::Testing::SetKIECrashPointHook(&KillShrinkAtPoint);
        };
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            const auto lexicon = OpenLive();
            for (std::uint32_t index = 0; index < 3; ++index) {
                Vorsk::ByteStreamBuf info;
                lexicon->Shrink(CopyFolder(), info, {}, {}, {}, {}, nullptr, SliceLexiconTesting::g_NoStop);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
        });
        ASSERT_FALSE(child.failed);
        Vorsk::Testing::WaitForReleasedFiles(Source().Path());
        m_Kills += child.killed ? 1 : 0;
        EXPECT_TRUE(LiveFiles() == m_Files) << "a live file changed";
        const auto lexicon = OpenLive();
        EXPECT_EQ(TermsOf(*lexicon), m_Terms);
        EXPECT_EQ(lexicon->GetCustomFieldRegistry(), m_Registry);
        std::uint32_t id = 0;
        EXPECT_TRUE(lexicon->FindTermID("w24999", id));
    }

    std::unique_ptr<Vorsk::ByteStreamBuf> m_Info;
    LexiconShrinkTesting::TermPlaces m_Terms;
    Lexicon::CustomFieldRegistry m_Registry;
    std::map<std::string, std::string> m_Files;
    std::uint32_t m_Kills = 0;
};

TEST_F(LexiconShrinkKill, LiveFilesUntouchedAndReopenAsBefore)
{
    m_Files = LiveFiles();
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 94103)));
    std::uint32_t expected = 0;
    // Each of the child's three compactions prepares one tree of its copy
    // per phase and commits all six at the end of each phase: 18 and 108
    // arrivals at least.
    for (KIECrashPoint point : {KIECrashPoint::LEXICON_TREE_PRECOMMITTED, KIECrashPoint::LEXICON_TREE_COMMITTED}) {
        const std::uint32_t last = point == KIECrashPoint::LEXICON_TREE_PRECOMMITTED ? 18 : 108;
        for (std::uint32_t arrival : {1U, 7U, 1 + static_cast<std::uint32_t>(random() % last)}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(point) << " at " << arrival);
            Round(point, arrival, 0);
            ++expected;
        }
    }
    EXPECT_EQ(m_Kills, expected);
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 4, 40);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 2000 + random() % 400000;
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        Round(KIECrashPoint::COUNT, 0, delay);
    }
    // The folder a killed compaction left is taken over by the next one.
    const auto lexicon = OpenLive();
    Vorsk::ByteStreamBuf info;
    lexicon->Shrink(CopyFolder(), info, {}, {}, {}, {}, nullptr, SliceLexiconTesting::g_NoStop);
    const auto copy = OpenCopy(info);
    EXPECT_EQ(TermsOf(*copy), m_Terms);
    EXPECT_EQ(copy->GetCustomFieldRegistry(), m_Registry);
    EXPECT_EQ(copy->GetNextTermID(), lexicon->GetNextTermID());
    EXPECT_EQ(copy->GetNextSmallTermID(), lexicon->GetNextSmallTermID());
}

} // namespace
