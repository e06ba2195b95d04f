// An ordinary account fills every converting thread with PDFs of nested
// forms (hours of reading each): a one-page PDF that root adds to another
// index meanwhile is still searchable within seconds, since the account's
// documents take only a share of the threads.

#include "ConvertersTestNestedForms.h"
#include "HostileAccountSupport.h"

#include <InstanceHelper/RequestChangeConfig.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace HostileAccount::Testing {

void WriteBombs(const std::string& folder, int count)
{
    for (int bomb = 0; bomb < count; ++bomb)
        std::ofstream(folder + "/bomb" + std::to_string(bomb) + ".pdf")
            << ZorvoConverters::Testing::NestedFormsPDF("bombfirstpage", 9);
    std::printf("child: written\n");
    std::fflush(stdout);
}

namespace {

int PDFReadersOf(pid_t service)
{
    return static_cast<int>(PDFReadersOfService(service).size());
}

} // namespace

void HostileAccountTest::IndexBombs(int threads, int bombs)
{
    {
        Tolvan::RequestChangeConfig request;
        Tolvan::RequestChangeConfig::ChangeConfig change;
        change.Action(Tolvan::RequestChangeConfig::SetValue);
        change.Path(u"/Kyto/Converters/1");
        change.Name(u"NumberOfThreads");
        change.Value(Platform::WidenUtf8(std::to_string(threads)));
        request.AddChange(change);
        ASSERT_EQ(m_Instance->Change(request), "no error");
    }
    // The account's own files, in the folder given to it.
    const uid_t uid = Vorsk::Testing::SystemAccounts::Uid(HOSTILE);
    ASSERT_EQ(::chown(m_Documents.c_str(), uid, Vorsk::Testing::SystemAccounts::Gid(HOSTILE)), 0);
    {
        Child writer(HOSTILE, "bombs " + m_Documents + " " + std::to_string(bombs), Instance());
        ASSERT_EQ(writer.Line(std::chrono::seconds(120)), std::optional<std::string>("written")) << writer.Transcript();
    }
    struct stat status;
    ASSERT_EQ(::stat((m_Documents + "/bomb0.pdf").c_str(), &status), 0);
    ASSERT_EQ(status.st_uid, uid);
    const std::u16string allowed =
        StandaloneInstance::OwnAccount() + u";" + AccountName(Vorsk::Testing::SystemAccounts::Uid(HOSTILE));
    ASSERT_EQ(m_Instance->AddPhysicalIndex(3, u"Documents", m_Documents, allowed), "no error");
    ASSERT_TRUE(StandaloneInstance::WaitUntil(
        [&] { return m_Instance->RefreshSource(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1") == "no error"; }));
    const pid_t service = m_Instance->Program().ProcessID();
    // The bombs are being read.
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return PDFReadersOf(service) >= 1; }));
}

namespace {

TEST_F(HostileAccountTest, AnAccountsPDFBombsOnEveryConvertingThreadLeaveRootsNewPDFSearchableWithinSeconds)
{
    constexpr int THREADS = 2;
    ASSERT_NO_FATAL_FAILURE(IndexBombs(THREADS, THREADS));
    const pid_t service = m_Instance->Program().ProcessID();

    // Root's one-page PDF, in an index of its own.
    const std::string rootFolder = m_Instance->Folder().File("rootdocuments");
    std::filesystem::create_directory(rootFolder);
    std::ofstream(rootFolder + "/note.pdf") << ZorvoConverters::Testing::NestedFormsPDF("rootsploverword", 0);
    const auto added = std::chrono::steady_clock::now();
    ASSERT_EQ(m_Instance->AddPhysicalIndex(4, u"Root", rootFolder), "no error");
    // A generous bound for a loaded machine: the bombs would hold it for
    // minutes.
    const auto bound = added + std::chrono::seconds(30);
    bool refreshed = false;
    std::string matches;
    while (std::chrono::steady_clock::now() < bound) {
        refreshed = refreshed ||
                    m_Instance->RefreshSource(u"/Kyto/PhysicalIndexes/4/Collections/1/Sources/1") == "no error";
        if (refreshed && m_Instance->Commit() == "no error" &&
            (matches = m_Instance->Matches(u"rootsploverword", 4)) == "1")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(matches, "1") << "root's PDF not searchable "
                            << std::chrono::duration<double>(std::chrono::steady_clock::now() - added).count()
                            << " s after it was added";
    std::printf("root's PDF searchable after %.2f s, %d PDF readers running\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - added).count(),
                PDFReadersOf(service));
    EXPECT_TRUE(m_Instance->Program().Running());
}

// The account deletes its bombs while they convert or wait and the source
// is refreshed: their conversions are dropped, their readers end.
TEST_F(HostileAccountTest, DeletedPDFBombsConversionsAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(IndexBombs(2, 2));
    const pid_t service = m_Instance->Program().ProcessID();
    const std::set<pid_t> reading = PDFReadersOfService(service);
    for (int bomb = 0; bomb < 2; ++bomb)
        std::filesystem::remove(m_Documents + "/bomb" + std::to_string(bomb) + ".pdf");
    const auto deleted = std::chrono::steady_clock::now();
    const auto stillReading = [&] {
        const std::set<pid_t> now = PDFReadersOfService(service);
        for (const pid_t reader : reading)
            if (now.count(reader) != 0)
                return true;
        return false;
    };
    bool refreshed = false;
    std::string answer;
    while (std::chrono::steady_clock::now() < deleted + std::chrono::seconds(30) && stillReading()) {
        if (!refreshed) {
            answer = m_Instance->RefreshSource(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1");
            refreshed = answer == "no error";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(stillReading()) << "the deleted bombs are still read "
                                 << std::chrono::duration<double>(std::chrono::steady_clock::now() - deleted).count()
                                 << " s after their deletion; the refresh: " << answer;
    EXPECT_TRUE(m_Instance->Program().Running());
}

} // namespace
} // namespace HostileAccount::Testing
