// The instance object's life: which values file it loads, the first steps
// of Initialize (definitions version, working folders, document buffers),
// the start on its pipe, and what its destruction logs.

#include "InstanceTestSupport.h"

#include <Tolvan/Document.h>

#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskException.h>

#include <Platform/PipeSocket.h>
#include <Platform/Utf8.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::Testing::InstanceTest;
using Tolvan::Testing::RecordingLog;
using Severity = RecordingLog::Severity;

bool IsDirectory(const std::string& path)
{
    return VorskFile::PathT<char>(path).IsDirectory();
}

class InstanceLifeTest : public InstanceTest {};

// The current file counts only once the index container committed it: the
// marker beside it says so. Otherwise the last committed file is read, even
// though the current one was written after it.
TEST_F(InstanceLifeTest, TheCommitMarkerChoosesTheCurrentValuesFile)
{
    const std::u16string name = Tolvan::ConfigHelpers::MAXIMUM_RESULTS_NAME;
    m_Files.WriteValues(m_Files.Last(), {{name, "111"}});
    m_Files.WriteValues(m_Files.Current(), {{name, "222"}});
    EXPECT_EQ(InstanceTesting::GlobalValue(Make(), name), u"111");

    m_Files.WriteCommitSentry();
    EXPECT_EQ(InstanceTesting::GlobalValue(Make(), name), u"222");
}

// Definitions of another version name other values: Initialize refuses them
// before it touches the disk.
TEST_F(InstanceLifeTest, DefinitionsOfAnotherVersionAreRefusedBeforeAnyFolderIsMade)
{
    for (const std::string version : {"20040126-2", "20040126-11", "20040126-1a", "20040126"}) {
        SCOPED_TRACE(version);
        m_Files.EditDefinitions({{"<Config Name=\"Kyto\" version=\"20040126-1\">",
                                  "<Config Name=\"Kyto\" version=\"" + version + "\">"}});
        m_Files.WriteValues(m_Files.Last(), {}, version);
        Instance& instance = Make();
        try {
            instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
            ADD_FAILURE() << "initialised";
        } catch (const Instance::InvalidConfigException& error) {
            EXPECT_EQ(error.What(),
                      u"The version of the defaults file is incompatible with this version of Zorvo Kyto.");
        }
        for (const auto& [name, folder] : Tolvan::Testing::InstanceFiles::Folders())
            EXPECT_FALSE(IsDirectory(m_Files.File(folder))) << folder;
        EXPECT_TRUE(m_Log->Lines().empty());
        EXPECT_EQ(instance.GetState(), 0u);
    }
}

TEST_F(InstanceLifeTest, InitializeMakesTheWorkingFoldersWithTheirParents)
{
    Run();
    for (const auto& [name, folder] : Tolvan::Testing::InstanceFiles::Folders())
        EXPECT_TRUE(IsDirectory(m_Files.File(folder))) << folder;
    // The service's own temporary files go to a folder of its own, which
    // nobody else may enter; the cache folder is the conversion module's.
    const std::string spill = m_Files.File("converter/spill");
    EXPECT_EQ(Tolvan::Document::GetTemporaryPath(), spill);
    struct stat status;
    ASSERT_EQ(::lstat(spill.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());
}

// A spill folder that is not a folder of this account's, closed to others,
// stops the start with a message naming it; one of this account's that
// others may enter is closed to them.
TEST_F(InstanceLifeTest, TheSpillFolderMustBeThisAccountsOwnAndClosed)
{
    const std::string spill = m_Files.File("converter/spill");
    ASSERT_EQ(::mkdir(m_Files.File("converter").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(spill.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(spill.c_str(), 0777), 0);
    WriteConfig({});
    InstanceTesting::InitializeMisceallenousStuff(Make());
    struct stat status;
    ASSERT_EQ(::lstat(spill.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // A link where the folder goes is never followed.
    ASSERT_EQ(::rmdir(spill.c_str()), 0);
    const std::string elsewhere = m_Files.File("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), spill.c_str()), 0);
    try {
        InstanceTesting::InitializeMisceallenousStuff(Make());
        ADD_FAILURE() << "a link was taken as the spill folder";
    } catch (const Instance::InstanceException& error) {
        EXPECT_NE(error.What().find(Platform::WidenUtf8(spill)), std::u16string::npos)
            << Vorsk::Testing::Utf8(error.What());
    }
    if (::geteuid() != 0)
        return;
    // As root: a folder another account owns is refused, naming the owner.
    ASSERT_EQ(::unlink(spill.c_str()), 0);
    ASSERT_EQ(::mkdir(spill.c_str(), 0700), 0);
    ASSERT_EQ(::chown(spill.c_str(), 65534, 65534), 0);
    try {
        InstanceTesting::InitializeMisceallenousStuff(Make());
        ADD_FAILURE() << "another account's folder was taken as the spill folder";
    } catch (const Instance::InstanceException& error) {
        EXPECT_NE(error.What().find(u"belongs to"), std::u16string::npos) << Vorsk::Testing::Utf8(error.What());
    }
}

// The sizes are kibibytes; a document never keeps more than 512 MiB in
// memory, whatever the setting says.
TEST_F(InstanceLifeTest, DocumentBuffersAreSetInKibibytesAndCappedAt512MiB)
{
    using Tolvan::ConfigHelpers;
    // The definitions cap the values themselves; without those rules the
    // instance's own cap shows.
    m_Files.EditDefinitions({{"<SmallDiskBufferCacheSize default=\"64\" type=\"unsignedInt\" maxInclusive=\"524288\"",
                              "<SmallDiskBufferCacheSize default=\"64\" type=\"unsignedInt\""},
                             {"<BigDiskBufferCacheSize default=\"1024\" type=\"unsignedInt\" maxInclusive=\"524288\"",
                              "<BigDiskBufferCacheSize default=\"1024\" type=\"unsignedInt\""}});
    const struct {
        const char* Setting;
        std::uint64_t Bytes;
    } cases[] = {{"1000000", 536870912}, {"524289", 536870912}, {"524288", 536870912}, {"1024", 1048576}, {"1", 1024}};
    for (const auto& sizes : cases) {
        SCOPED_TRACE(sizes.Setting);
        WriteConfig({{ConfigHelpers::SMALL_DB_CACHE_SIZE_NAME, sizes.Setting},
                     {ConfigHelpers::BIG_DB_CACHE_SIZE_NAME, sizes.Setting}});
        InstanceTesting::InitializeMisceallenousStuff(Make());
        EXPECT_EQ(std::uint64_t{Tolvan::Document::GetSmallDiskBufferCacheSize()} * 1024, sizes.Bytes);
        EXPECT_EQ(std::uint64_t{Tolvan::Document::GetBigDiskBufferCacheSize()} * 1024, sizes.Bytes);
    }
}

TEST_F(InstanceLifeTest, InitializeStartsTheInstanceOnItsPipe)
{
    Instance& instance = Run();
    EXPECT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);
    const std::vector<RecordingLog::Line> lines = m_Log->Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], (RecordingLog::Line{u"Starting the instance:", Severity::IMPORTANT}));
    EXPECT_EQ(lines.back(), (RecordingLog::Line{u"The instance is started.", Severity::IMPORTANT}));
    EXPECT_TRUE(Connect()->SendRequest(Tolvan::InstanceMessages::END_OF_CONVERSATION));
    // Every local user may reach the instance; the requests check who asks.
    std::string socket;
    ASSERT_EQ(Platform::PipeSocketPath(PipeName(), false, socket), 0);
    struct stat status {};
    ASSERT_EQ(::stat(socket.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666u);
}

// The mode bits come from the Global section when the instance starts.
TEST_F(InstanceLifeTest, TheStateWordCarriesTheModesOfTheConfiguration)
{
    using Tolvan::ConfigHelpers;
    Instance& instance = Run({{ConfigHelpers::READONLY_NAME, "true"},
                              {ConfigHelpers::QUERIES_DISABLED_NAME, "true"},
                              {ConfigHelpers::CRAWLING_PAUSED_NAME, "true"}});
    EXPECT_EQ(instance.GetState(),
              Instance::STATE_STARTED | Instance::STATE_QUERIES_DISABLED | Instance::STATE_CRAWLING_PAUSED);
    InstanceTesting::Stop(instance);
    EXPECT_EQ(instance.GetState(), Instance::STATE_STOPPED);
    // Stopping a stopped instance changes nothing.
    InstanceTesting::Stop(instance);
    EXPECT_EQ(instance.GetState(), Instance::STATE_STOPPED);
}

// What the components say of their own stop comes in between.
TEST_F(InstanceLifeTest, DestroyingAStartedInstanceLogsItsStop)
{
    Run();
    m_Log->Clear();
    m_Instance.Reset();
    const std::vector<RecordingLog::Line> lines = m_Log->Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), (RecordingLog::Line{u"Stopping the instance:", Severity::IMPORTANT}));
    EXPECT_EQ(lines.back(), (RecordingLog::Line{u"The instance is stopped.", Severity::IMPORTANT}));
}

// An instance that never started logs its stop all the same, once it has
// logs; without them it goes silently.
TEST_F(InstanceLifeTest, DestroyingANeverStartedInstanceLogsOnlyWithLogs)
{
    WriteConfig();
    InstanceTesting::InitializeLogging(Make(), Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    m_Log->Clear(); // the start message of the logs
    m_Instance.Reset();
    EXPECT_EQ(m_Log->Lines(), (std::vector<RecordingLog::Line>{{u"Stopping the instance:", Severity::IMPORTANT},
                                                               {u"The instance is stopped.", Severity::IMPORTANT}}));

    // The process log is where a log-less instance could still have spoken.
    Vorsk::SmartPtr<RecordingLog> process(new RecordingLog);
    m_ProcessLog->AddLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(process.Get()));
    Make();
    m_Instance.Reset();
    EXPECT_TRUE(process->Lines().empty());
}

// The process log (the host's) feeds the System log, and with it the
// service log; the destruction takes the System log off it again.
TEST_F(InstanceLifeTest, TheProcessLogFeedsTheSystemLogWhileTheInstanceLives)
{
    Run();
    m_Log->Clear();
    m_ProcessLog->AddEntry(u"from the host", Severity::WARNING);
    EXPECT_EQ(m_Log->Count(u"from the host"), 1u);
    m_Instance.Reset();
    m_Log->Clear();
    m_ProcessLog->AddEntry(u"after the instance", Severity::WARNING);
    EXPECT_TRUE(m_Log->Lines().empty());
}

TEST_F(InstanceLifeTest, TheLastReleaseDestroys)
{
    WriteConfig();
    Instance* instance = &Make();
    EXPECT_EQ(instance->NbRef(), 1);
    EXPECT_EQ(instance->AddRef(), 2);
    EXPECT_EQ(instance->Release(), 1);
    Tolvan::InstancePtr second(instance);
    m_Instance.Reset();
    EXPECT_EQ(second->NbRef(), 1);
}

} // namespace
