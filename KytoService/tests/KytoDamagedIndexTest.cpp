// A stand-alone run over an index one of whose slice files was damaged
// while the service was down. The index is made once per test: first-time
// setup (code 32), a physical index with a file source (code 5), a crawl
// (code 6), a commit (code 21) and the end of the run (code 22, or a kill
// for an unclean end). Then, for each case, the slice is put back as it was
// left, one store of it is emptied or cut, and the service is started
// again: it must name the damaged file where an administrator looks (the
// System log file, the process log's system log, the console) and must not
// answer queries as if the index were empty.

#include "DatagramTestSupport.h"
#include "StandaloneInstance.h"

#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KytoServiceNS::Testing::DamagedIndex {

using Tolvan::Testing::StandaloneInstance;

// The word every file of the share holds, and how many files hold it.
constexpr const char16_t* MARKER = u"kytodamagemarker";
constexpr std::size_t FILES = 12;
const std::u16string SOURCE = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
// A run that fails exits so (KytoService::STANDALONE_FAILED).
constexpr int FAILED_RUN = 255;
const std::string START_FAILED = "Unexpected exception in Instance::Start! ";

// One damage of one store.
struct Damage {
    const char* file;
    // The share of its bytes kept: 0 empties it.
    double kept;
};

// What a run over a damaged slice showed.
struct FailedRun {
    int exitStatus = -1;
    std::string console;
    std::vector<std::string> syslog;
    std::string systemLog;
    // What the queries asked while it ran were answered: a count of
    // documents, or an error text.
    std::vector<std::string> answers;
};

// Whether a log file's text holds an entry of `severity` whose comment
// begins with `start` and names `file` (fields: date|time|severity|
// duration|user|type|detail|comment).
bool HasEntry(const std::string& log, const std::string& severity, const std::string& start, const std::string& file)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '|');)
            fields.push_back(field);
        if (fields.size() >= 8 && fields[2] == severity && fields[7].starts_with(start) &&
            fields[7].find(file) != std::string::npos)
            return true;
    }
    return false;
}

class DamagedIndexTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_TRUE(m_Instance->Start());
        ASSERT_TRUE(m_Instance->WaitForSetupPipe()) << m_Instance->Errors();
        ASSERT_EQ(m_Instance->SetUp(), "no error") << m_Instance->Errors();
        const std::string share = m_Instance->Folder().File("share");
        std::filesystem::create_directory(share);
        for (std::size_t i = 0; i < FILES; ++i)
            Vorsk::Testing::WriteFile(share + "/note-" + std::to_string(i) + ".txt",
                                      "Note " + std::to_string(i) + " holds kytodamagemarker.\n");
        ASSERT_EQ(m_Instance->AddPhysicalIndex(3, u"Documentation", share), "no error") << m_Instance->Errors();
        // The new source takes a refresh once the instance has started it.
        std::string answer;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            answer = m_Instance->RefreshSource(SOURCE);
            return answer == "no error";
        })) << answer;
        ASSERT_TRUE(StandaloneInstance::WaitUntil(
            [&] { return m_Instance->Commit() == "no error" && Matches() == std::to_string(FILES); }))
            << Matches() << "\n"
            << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
    }

    std::string Slice() const { return m_Instance->Folder().File("slice-3"); }
    std::string Kept() const { return m_Instance->Folder().File("slice-3.kept"); }

    // Ends the run that made the index: cleanly (code 22) or by a kill.
    void EndRun(bool cleanly)
    {
        if (cleanly) {
            auto client = m_Instance->Client();
            ASSERT_EQ(AnswerError(client->Ask(Tolvan::InstanceMessages::Shutdown)), "no error");
            ASSERT_EQ(m_Instance->Wait(), 0) << m_Instance->Errors();
        } else {
            m_Instance->Kill();
        }
        std::filesystem::copy(Slice(), Kept(), std::filesystem::copy_options::recursive);
    }

    // The slice as the run left it, then `damage` done to it.
    void Restore(const Damage* damage) const
    {
        std::filesystem::remove_all(Slice());
        std::filesystem::copy(Kept(), Slice(), std::filesystem::copy_options::recursive);
        if (damage == nullptr)
            return;
        const std::string file = Slice() + "/" + damage->file;
        const auto size = std::filesystem::file_size(file);
        ASSERT_GT(size, 1u) << file;
        std::filesystem::resize_file(file, static_cast<std::uintmax_t>(static_cast<double>(size) * damage->kept));
    }

    // The number of documents the query for MARKER finds in "Docs", or the
    // answer's error text.
    std::string Matches() const
    {
        const auto result = m_Instance->Query(MARKER, 3);
        const std::string error = AnswerError(result);
        return error != "no error" ? error : std::to_string(result.GetResultsV().size());
    }

    // A run over the slice as it is now, which is expected to fail: what
    // it showed, once it has ended.
    FailedRun RunOverDamage()
    {
        FailedRun run;
        for (const auto& entry : std::filesystem::directory_iterator(m_Instance->LogFilesPath()))
            std::filesystem::remove(entry.path());
        // A listener of an earlier run left its socket file.
        const std::string socket = m_Instance->Folder().File("syslog");
        ::unlink(socket.c_str());
        VorskWindows::Testing::DatagramSocket syslog(socket);
        EXPECT_TRUE(m_Instance->Start());
        // Queries asked for as long as the run lasts (its pipe is open
        // while the instance starts), or until one is answered with a
        // count: the instance then runs as if nothing were wrong, and the
        // run is ended.
        bool counted = false;
        while (!counted && m_Instance->Program().Running()) {
            if (InstanceClient::Reachable(m_Instance->Instance())) {
                try {
                    run.answers.push_back(Matches());
                    counted = run.answers.back().find_first_not_of("0123456789") == std::string::npos;
                } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
                    // The run ended during the conversation.
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (counted)
            m_Instance->Kill();
        run.exitStatus = m_Instance->Wait();
        run.console = m_Instance->Errors();
        // Sent before the run ended: all of them wait in the socket.
        for (std::string datagram; !(datagram = syslog.Receive(0)).empty();)
            run.syslog.push_back(datagram);
        for (const auto& entry : std::filesystem::directory_iterator(m_Instance->LogFilesPath()))
            if (entry.path().filename().string().starts_with("System_"))
                run.systemLog += Vorsk::Testing::ReadFile(entry.path());
        return run;
    }

    // Each damage fails the next run, which names the file everywhere.
    void ExpectEachDamageNamed(const std::vector<Damage>& damages)
    {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(damage.file) + " keeping " + std::to_string(damage.kept));
            Restore(&damage);
            const FailedRun run = RunOverDamage();
            const std::string file = Slice() + "/" + damage.file;
            EXPECT_EQ(run.exitStatus, FAILED_RUN) << run.console;
            EXPECT_NE(run.console.find(file), std::string::npos) << run.console;
            std::size_t named = 0;
            for (const std::string& datagram : run.syslog)
                named += datagram.find(file) != std::string::npos ? 1 : 0;
            EXPECT_GE(named, 1u) << testing::PrintToString(run.syslog);
            // The start's FATAL entry, which ends with the error's text.
            EXPECT_TRUE(HasEntry(run.systemLog, "FATAL", START_FAILED, file)) << run.systemLog;
            // A query during the start waits for it and is refused.
            for (const std::string& answer : run.answers)
                EXPECT_EQ(answer, "The instance must be started to perform this operation.");
            EXPECT_FALSE(InstanceClient::Reachable(m_Instance->Instance()));
        }
        // The same index as it was left serves every document again.
        Restore(nullptr);
        ASSERT_TRUE(m_Instance->Start());
        std::string answer;
        EXPECT_TRUE(StandaloneInstance::WaitUntil([&] {
            try {
                answer = Matches();
            } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
                answer = "no conversation";
            }
            return answer == std::to_string(FILES) || !m_Instance->Program().Running();
        }));
        EXPECT_EQ(answer, std::to_string(FILES)) << m_Instance->Errors();
    }

    std::unique_ptr<StandaloneInstance> m_Instance;
};

TEST_F(DamagedIndexTest, AfterACleanEndEachEmptiedOrCutStoreIsNamed)
{
    EndRun(true);
    ExpectEachDamageNamed({{"Documents.dix", 0.0},
                           {"Documents.dix", 0.5},
                           {"Terms.tix", 0.0},
                           {"Terms.tix", 0.5},
                           {"Collections.cix", 0.0},
                           {"Collections.cix", 0.5},
                           {"Lexicon.ltr", 0.0},
                           {"Lexicon.ltr", 0.5},
                           {"Index.info", 0.0},
                           {"Index.info", 0.5}});
}

TEST_F(DamagedIndexTest, AfterAnUncleanEndEachEmptiedOrCutStoreIsNamed)
{
    EndRun(false);
    ExpectEachDamageNamed({{"Documents.dix", 0.0},
                           {"Terms.tix", 0.5},
                           {"Collections.cix", 0.0},
                           {"Lexicon.ltr", 0.5},
                           {"Index.info", 0.0}});
}

} // namespace KytoServiceNS::Testing::DamagedIndex
