// A child process runs an instance on its pipe and replaces a physical
// index's thesaurus (code 34) in a loop with ever new texts, telling the
// parent each request it sends and each answer it gets; it is killed
// (SIGKILL) at random moments once a save was answered. The thesaurus file
// then always holds one whole text: the last one answered, or the one being
// saved.

#include "InstanceTestSupport.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskKilledChild.h>
#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using Tolvan::Instance;
using Tolvan::InstanceTesting;

// The text of save `index`: enough mappings that writing it takes a while.
std::string SavedText(std::uint32_t index)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<mappings>";
    for (int mapping = 0; mapping < 3000; ++mapping)
        text += "<mapping keyword=\"k" + std::to_string(mapping) + "\" type=\"or\"><synonyms><synonym value=\"s" +
                std::to_string(index) + "x" + std::to_string(mapping) + "\"/></synonyms></mapping>";
    return text + "</mappings>\r\n";
}

const std::string FIRST_TEXT = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<mappings/>\r\n";

class InstanceThesaurusSaveKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Thesaurus = m_Files.File("thesaurus.xml");
        Vorsk::Testing::WriteFile(m_Thesaurus, FIRST_TEXT);
        const std::string sections = "<PhysicalIndexes><PhysicalIndex ID=\"3\"><Name value=\"Main\"/>"
                                     "<StemmingType value=\"nostemming\"/><ThesaurusFilePath value=\"" +
                                     m_Thesaurus + "\"/></PhysicalIndex></PhysicalIndexes>";
        m_Files.WriteValues(m_Files.Last(), {}, "20040126-1", sections);
        m_Files.WriteValues(m_Files.Current(), {}, "20040126-1", sections);
    }

    // In the child: the instance, started without components, on a pipe of
    // its own, and a raw client (the connector's pool has no threads in a
    // forked process) that saves from `first` on.
    [[noreturn]] void RunSaves(int descriptor, std::uint32_t first, std::uint32_t round)
    {
        const std::string runtime = m_Files.File("run" + std::to_string(round));
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("KYTO_RUNTIME_DIR", runtime.c_str(), 1);
        Tolvan::InstancePtr instance(new Instance("thesaurus", m_Files.Current(), m_Files.Last(),
                                                  m_Files.Definitions(), "", "", u"domain", u"user", false, nullptr,
                                                  Vorsk::SmartPtr<Vorsk::LogDispatcher>()));
        InstanceTesting::OpenWithoutComponents(*instance, Vorsk::SmartPtr<Vorsk::LogCallInterface>());
        Tolvan::Testing::RawInstanceClient client(Tolvan::InstanceMessages::NAMED_PIPE_NAME + std::string("thesaurus"));
        if (!client.Open() || !client.SendConnect(true))
            std::_Exit(6);
        for (std::uint32_t index = first;; ++index) {
            Tolvan::RequestSaveThesaurus request;
            request.PhysicalIndexID(3);
            request.ThesaurusAsXML(SavedText(index));
            Vorsk::ByteStreamBuf record;
            Vorsk::BinaryStream out(record);
            out << request;
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
            std::string answer;
            if (!client.SendRequest(Tolvan::InstanceMessages::SaveThesaurus, record.Bytes()) ||
                !client.ReadMessage(answer))
                std::_Exit(7);
            Vorsk::ByteStreamBuf bytes(answer);
            Vorsk::BinaryStream in(bytes);
            Tolvan::ResultDefaultCommand result;
            in >> result;
            if (result.GetResultError().Error())
                std::_Exit(8);
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
        }
    }

    // One child, killed `delay` microseconds after its first save was
    // answered (its instance's start, slow on a loaded machine, does not
    // count); then the file is checked against what it reported.
    void Round(std::uint32_t delay)
    {
        const std::uint32_t first = m_Next;
        const std::uint32_t round = m_Rounds++;
        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChildFromMessage(
            [] {}, Vorsk::Testing::CHILD_END, delay, [&](int descriptor) { RunSaves(descriptor, first, round); });
        ASSERT_TRUE(outcome.killed);
        ASSERT_FALSE(outcome.failed);
        Vorsk::Testing::WaitForReleasedFiles(m_Files.File("logs"));

        std::string answered = m_Kept;
        std::string saving = m_Kept;
        for (const Vorsk::Testing::ChildMessage& message : outcome.messages) {
            if (message.kind == Vorsk::Testing::CHILD_BEGIN) {
                saving = SavedText(message.index);
                m_Next = message.index + 1;
            } else {
                answered = saving;
                m_Answered += 1;
            }
        }
        const std::string file = Vorsk::Testing::ReadFile(m_Thesaurus);
        ASSERT_TRUE(file == answered || file == saving)
            << "a file of " << file.size() << " bytes, neither of the " << answered.size() << " or " << saving.size();
        m_Kept = file;
    }

    Tolvan::Testing::InstanceFiles m_Files;
    std::string m_Thesaurus;
    std::string m_Kept = FIRST_TEXT;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Rounds = 0;
    std::uint32_t m_Answered = 0;
};

TEST_F(InstanceThesaurusSaveKill, TheFileIsAlwaysOneWholeText)
{
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 341)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 8, 200);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 40000 + random() % 200000;
        SCOPED_TRACE(testing::Message() << "round " << round << " delay " << delay);
        Round(delay);
    }
    // Saves were answered along the way, and the last one stands.
    EXPECT_GT(m_Answered, 0u);
    RecordProperty("answered", static_cast<int>(m_Answered));
}

} // namespace
