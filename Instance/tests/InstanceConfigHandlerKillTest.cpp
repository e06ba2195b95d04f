// A child process runs an instance on its pipe and sends it change
// requests in a loop, telling the parent each request it sends and each
// answer it gets. It is killed (SIGKILL) after every piece of the appends
// to "config.trn" in turn, and at random moments. The records in the file
// are then those of every request that was answered, in order, followed by
// at most whole records of the request being written, and nothing of a
// record cut short survives the next append.

#include "InstanceConfigTransactionSupport.h"

#include "../src/InstanceConfigHandler/ConfigTransactionFile.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskKilledChild.h>
#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Tolvan::ConfigTransactionFile;
using Tolvan::Instance;
using Tolvan::RequestChangeConfig;
using Tolvan::Testing::ConfigFolder;
using Tolvan::Testing::Number;
using Changes = std::vector<RequestChangeConfig::ChangeConfig>;

// The changes of request `index`: a long subject first, so that the
// request's records take several pieces of the append.
Changes RequestChanges(std::uint32_t index)
{
    std::mt19937 random(index);
    const auto set = [](const std::u16string& name, const std::u16string& text) {
        return Tolvan::Testing::Change(RequestChangeConfig::SetValue, Tolvan::ConfigHelpers::SECTION_GLOBAL, name,
                                       text);
    };
    return {
        set(Tolvan::ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME,
            u"r" + Number(index) + std::u16string(10000 + random() % 40000, static_cast<char16_t>(u'a' + index % 26))),
        set(Tolvan::ConfigHelpers::MAXIMUM_RESULTS_NAME, Number(1 + index)),
        set(u"WebUserAgent", u"agent " + Number(index)),
    };
}

class InstanceConfigHandlerKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Folder = {m_Files.Current(), m_Files.Last()};
        ::mkdir(m_Files.File("config").c_str(), 0700);
        const std::string values = Tolvan::Testing::ValidValues(m_Files.File("work"));
        Vorsk::Testing::WriteFile(m_Folder.Current, values);
        Vorsk::Testing::WriteFile(m_Folder.Last, values);
    }

    // In the child: the instance on a pipe of its own, and a raw client
    // (the connector's pool has no threads in a forked process) that sends
    // the requests from `first` on.
    [[noreturn]] void RunRequests(int descriptor, std::uint32_t first, std::uint32_t round)
    {
        const std::string runtime = m_Files.File("run" + std::to_string(round));
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("KYTO_RUNTIME_DIR", runtime.c_str(), 1);
        Tolvan::InstancePtr instance(new Instance("killed", m_Folder.Current, m_Folder.Last, m_Files.Definitions(),
                                                  "", "", u"domain", u"user", false, nullptr,
                                                  Vorsk::SmartPtr<Vorsk::LogDispatcher>()));
        instance->Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>());
        Tolvan::Testing::RawInstanceClient client(Tolvan::InstanceMessages::NAMED_PIPE_NAME + std::string("killed"));
        if (!client.Open() || !client.SendConnect(true))
            std::_Exit(6);
        for (std::uint32_t index = first;; ++index) {
            RequestChangeConfig request;
            for (const RequestChangeConfig::ChangeConfig& change : RequestChanges(index))
                request.AddChange(change);
            Vorsk::ByteStreamBuf record;
            Vorsk::BinaryStream out(record);
            out << request;
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
            std::string answer;
            if (!client.SendRequest(Tolvan::InstanceMessages::ChangeConfig, record.Bytes()) ||
                !client.ReadMessage(answer))
                std::_Exit(7);
            Vorsk::ByteStreamBuf bytes(answer);
            Vorsk::BinaryStream in(bytes);
            Tolvan::ResultChangeConfig result;
            in >> result;
            if (result.GetResultError().Error())
                std::_Exit(8);
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
        }
    }

    // One child, killed after piece `piece` or after `delay` microseconds;
    // then the file is checked against what it reported.
    void Round(std::uint32_t piece, std::uint32_t delay)
    {
        const std::uint32_t first = m_Next;
        const std::uint32_t round = m_Rounds++;
        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(
            [piece] { Tolvan::Testing::KillAfterAppendPiece(piece); },
            delay, [&](int descriptor) { RunRequests(descriptor, first, round); });
        ASSERT_TRUE(outcome.killed);
        ASSERT_FALSE(outcome.failed);
        Vorsk::Testing::WaitForReleasedFiles(m_Files.File("config"));
        // The next child's instance opens the same index.
        Vorsk::Testing::WaitForReleasedFiles(m_Files.File("work"));

        Changes expected = m_Kept;
        Changes writing;
        for (const Vorsk::Testing::ChildMessage& message : outcome.messages) {
            if (message.kind == Vorsk::Testing::CHILD_BEGIN) {
                writing = RequestChanges(message.index);
                m_Next = message.index + 1;
            } else {
                expected.insert(expected.end(), writing.begin(), writing.end());
                writing.clear();
            }
        }
        // Read as they stand, the torn tail left for the next append.
        const std::optional<std::string> bytes = ConfigFolder::Bytes(m_Folder.Transaction());
        Vorsk::ByteStreamBuf buffer(bytes ? *bytes : std::string());
        const ConfigTransactionFile::Contents read = ConfigTransactionFile::Parse(buffer);
        ASSERT_GE(read.Changes.size(), expected.size());
        ASSERT_LE(read.Changes.size(), expected.size() + writing.size());
        const auto split = read.Changes.begin() + static_cast<std::ptrdiff_t>(expected.size());
        const Changes answered(read.Changes.begin(), split);
        EXPECT_EQ(ConfigTransactionFile::Encode(answered), ConfigTransactionFile::Encode(expected));
        const Changes partial(split, read.Changes.end());
        const Changes begun(writing.begin(), writing.begin() + static_cast<std::ptrdiff_t>(partial.size()));
        EXPECT_EQ(ConfigTransactionFile::Encode(partial), ConfigTransactionFile::Encode(begun));
        m_TornTails += read.TornLength != 0 ? 1 : 0;
        m_Kept = read.Changes;
    }

    Tolvan::Testing::InstanceFiles m_Files;
    ConfigFolder m_Folder;
    // The whole records the file holds.
    Changes m_Kept;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Rounds = 0;
    std::uint32_t m_TornTails = 0;
};

TEST_F(InstanceConfigHandlerKill, InsideTheAppendAndAtRandomMoments)
{
    // A request takes two to four pieces: every piece of the first appends.
    for (std::uint32_t piece = 1; piece <= 12; ++piece) {
        SCOPED_TRACE(testing::Message() << "piece " << piece);
        Round(piece, 0);
    }
    EXPECT_GT(m_TornTails, 0u);

    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 183)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 200);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 30000 + random() % 150000;
        SCOPED_TRACE(testing::Message() << "round " << round << " delay " << delay);
        Round(0, delay);
    }
    // The file grew by whole requests all along.
    EXPECT_GE(m_Kept.size(), 3u * 6);
    RecordProperty("records", static_cast<int>(m_Kept.size()));
}

} // namespace
