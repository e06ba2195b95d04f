// The initial start-up of an instance and the replay of its transaction
// file: the Global section completed, a configuration or a folder refused
// before anything starts, "MinimumDiskSpace" asked of the four checked and
// the five watched folders (small file systems in a private mount
// namespace), the disk-space watcher's notification, and the replay of
// "config.trn" (empty, missing, refused, cut short at every byte) through
// the visitors of the started instance.

#include "InstanceConfigTransactionSupport.h"
#include "InstanceDiskSpaceSupport.h"

#include <VorskFile/VorskDiskSpaceWatcher.h>
#include <VorskFile/VorskFileExceptions.h>

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>

#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace InstanceStartupTests {

using Tolvan::ConfigHelpers;
using Tolvan::ConfigTransactionFile;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::RequestChangeConfig;
using Tolvan::Testing::Change;
using Tolvan::Testing::DiskSpaceReports;
using Tolvan::Testing::NotificationsScope;
using Tolvan::Testing::RecordingLog;
using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;
using Changes = std::vector<RequestChangeConfig::ChangeConfig>;

const std::u16string COLLECTIONS = u"/Kyto/PhysicalIndexes/3/Collections";

class InstanceStartupTest : public Tolvan::Testing::InstanceTest {
protected:
    // Physical index 3 with its local slice and the collection 1 of one
    // source, as the validation wants them.
    std::string Indexes() const
    {
        return "<Converters/><PhysicalIndexes>" + Tolvan::Testing::PhysicalIndexXml().Xml(m_Files.File("slice")) +
               "</PhysicalIndexes>";
    }
    Tolvan::Testing::ConfigFolder Folder() const { return {m_Files.Current(), m_Files.Last()}; }
    void WriteTransactions(const std::string& bytes) const
    {
        ::mkdir(m_Files.File("config").c_str(), 0700);
        Vorsk::Testing::WriteFile(Folder().Transaction(), bytes);
    }
    Instance& RunWith(const std::string& transactions, const std::map<std::u16string, std::string>& values = {},
                      bool writeConfig = true)
    {
        if (writeConfig)
            WriteConfig(values, Indexes());
        WriteTransactions(transactions);
        Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        return *m_Instance;
    }
    VorskConfig::XMLConfig::ModificationList Recorded() const
    {
        VorskConfig::XMLConfig::ModificationList modifications;
        InstanceTesting::Config(*m_Instance).GetModifications(modifications);
        return modifications;
    }
    std::vector<RecordingLog::Line> Lines(Severity severity) const
    {
        std::vector<RecordingLog::Line> lines;
        for (const RecordingLog::Line& line : m_Log->Lines())
            if (line.Level == severity)
                lines.push_back(line);
        return lines;
    }
    bool Exists(const std::u16string& path) const { return InstanceTesting::Config(*m_Instance).SectionExists(path); }
    std::u16string Global(const std::u16string& name) const { return InstanceTesting::GlobalValue(*m_Instance, name); }
};

// The five sections are made only for a configuration without schedules,
// the four values become the document's own, and all of it is committed.
TEST_F(InstanceStartupTest, TheGlobalSectionIsCompletedBeforeTheStart)
{
    const std::u16string global = ConfigHelpers::SECTION_GLOBAL + u"/";
    for (const bool withSchedules : {false, true}) {
        SCOPED_TRACE(withSchedules ? "with schedules" : "without schedules");
        m_Instance.Reset();
        const std::string sections = withSchedules ? "<Schedules/>" : "";
        m_Files.WriteDocument(m_Files.Last(), {}, sections, Indexes());
        m_Files.WriteDocument(m_Files.Current(), {}, sections, Indexes());
        Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        EXPECT_EQ(m_Instance->GetState() & Instance::STATE_STARTED, Instance::STATE_STARTED);
        EXPECT_TRUE(Exists(global + ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS));
        EXPECT_TRUE(Exists(global + ConfigHelpers::SECTION_TYPE_SCHEDULES));
        const std::u16string tasks = global + ConfigHelpers::SECTION_TYPE_DETAILED_TASKS;
        EXPECT_EQ(Exists(tasks), !withSchedules);
        for (const std::u16string* group : {&ConfigHelpers::SECTION_TYPE_INDEX_TASKS,
                                            &ConfigHelpers::SECTION_TYPE_SOURCE_TASKS,
                                            &ConfigHelpers::SECTION_TYPE_CRAWLER_TASKS})
            EXPECT_EQ(Exists(tasks + u"/" + *group), !withSchedules);
        const auto section = InstanceTesting::Section(*m_Instance, ConfigHelpers::SECTION_GLOBAL);
        for (const std::u16string* name : {&ConfigHelpers::READONLY_NAME, &ConfigHelpers::CRAWLING_PAUSED_NAME,
                                           &ConfigHelpers::WEB_DB_CACHE_SIZE_NAME, &ConfigHelpers::URI_CACHE_SIZE_NAME})
            EXPECT_TRUE(section->ValueExists(*name, false)) << Vorsk::Testing::Utf8(*name);
        EXPECT_TRUE(Recorded().empty());
        EXPECT_TRUE(Lines(Severity::ERROR).empty());
    }
}

// Nothing starts and no client connects on a configuration that the
// validation refuses.
TEST_F(InstanceStartupTest, AnInvalidConfigurationStartsNothing)
{
    Tolvan::Testing::PhysicalIndexXml index;
    index.WithMirrors = false;
    WriteConfig({}, "<Converters/><PhysicalIndexes>" + index.Xml(std::string()) + "</PhysicalIndexes>");
    Instance& instance = Make();
    const std::u16string text = Tolvan::Testing::Raises<Instance::InvalidConfigException>(
        [&] { instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get())); });
    EXPECT_EQ(text.rfind(u"The configuration for the instance is invalid - ", 0), 0u) << Vorsk::Testing::Utf8(text);
    EXPECT_NE(text.find(u"(/Kyto/PhysicalIndexes/3)."), std::u16string::npos) << Vorsk::Testing::Utf8(text);
    EXPECT_EQ(instance.GetState(), 0u);
    EXPECT_FALSE(InstanceTesting::HasContainer(instance));
    EXPECT_FALSE(InstanceTesting::HasPipeDaemon(instance));
    EXPECT_EQ(m_Log->Count(u"Starting the instance:"), 0u);
}

// Without a transaction file and with a current file equal to the one
// loaded, nothing is recorded: the completed Global section stays, and a
// password given in the clear is left as it is. An empty transaction file
// replays nothing but completes the configuration: the password is
// scrambled.
TEST_F(InstanceStartupTest, NoFileOrAnEmptyOneReplaysNothing)
{
    const std::map<std::u16string, std::string> values = {{ConfigHelpers::MA_SMTP_PASSWORD_NAME, "secret"}};
    WriteConfig(values, Indexes());
    Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    EXPECT_EQ(Global(ConfigHelpers::MA_SMTP_PASSWORD_NAME), u"secret");
    EXPECT_TRUE(Exists(ConfigHelpers::SECTION_GLOBAL + u"/" + ConfigHelpers::SECTION_TYPE_SCHEDULES));
    EXPECT_TRUE(Recorded().empty());
    EXPECT_TRUE(Lines(Severity::ERROR).empty());

    m_Instance.Reset();
    m_Log->Clear();
    RunWith(std::string(), values);
    EXPECT_EQ(m_Instance->GetState() & Instance::STATE_STARTED, Instance::STATE_STARTED);
    const std::u16string scrambled = Global(ConfigHelpers::MA_SMTP_PASSWORD_NAME);
    EXPECT_EQ(scrambled.front(), u':');
    EXPECT_EQ(ConfigHelpers::EncryptedStringToString(scrambled), u"secret");
    EXPECT_TRUE(Recorded().empty());
    EXPECT_TRUE(Lines(Severity::ERROR).empty());
}

// A current file that differs from the last one loaded, with no
// transaction file, is taken over.
TEST_F(InstanceStartupTest, ACurrentFileSavedWithoutItsCommitIsTakenOver)
{
    m_Files.WriteValues(m_Files.Last(), {}, "20040126-1", Indexes());
    m_Files.WriteValues(m_Files.Current(), {{ConfigHelpers::MAXIMUM_RESULTS_NAME, "7"}}, "20040126-1", Indexes());
    Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_RESULTS_NAME), u"7");
    EXPECT_TRUE(Exists(ConfigHelpers::SECTION_GLOBAL + u"/" + ConfigHelpers::SECTION_TYPE_SCHEDULES));
    EXPECT_TRUE(Recorded().empty());
    EXPECT_TRUE(Lines(Severity::ERROR).empty());
}

// The replayed records reach the started instance through the visitors.
TEST_F(InstanceStartupTest, ReplayedChangesReachTheRunningObjects)
{
    RunWith(ConfigTransactionFile::Encode({
        Change(RequestChangeConfig::CreateSection, COLLECTIONS, u"5", u"", u"Collection"),
        Change(RequestChangeConfig::CreateValue, COLLECTIONS + u"/5", u"Name", u"Five"),
        Tolvan::Testing::GlobalChange(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"9"),
    }));
    EXPECT_EQ(m_Instance->GetState() & Instance::STATE_STARTED, Instance::STATE_STARTED);
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance).at({3, u"FIVE"}), 5);
    EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_RESULTS_NAME), u"9");
    EXPECT_EQ(m_Log->Count(u"The collection Five was created."), 1u);
    EXPECT_TRUE(Recorded().empty());
}

// A replay that the configuration refuses is logged, undone, and its
// records leave the file; the instance runs on what it loaded. So is one
// whose record no longer applies.
TEST_F(InstanceStartupTest, ARefusedReplayIsUndoneAndTheInstanceRuns)
{
    const Changes invalid = {
        Tolvan::Testing::GlobalChange(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"9"),
        // The only mirror of the index.
        Change(RequestChangeConfig::RemoveSection, u"/Kyto/PhysicalIndexes/3/Mirrors", u"1"),
    };
    const Changes inapplicable = {
        Tolvan::Testing::GlobalChange(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"9"),
        Change(RequestChangeConfig::SetValue, u"/Kyto/PhysicalIndexes/8", u"Name", u"Gone"),
    };
    for (const Changes* changes : {&invalid, &inapplicable}) {
        SCOPED_TRACE(changes == &invalid ? "invalid" : "inapplicable");
        m_Instance.Reset();
        m_Log->Clear();
        RunWith(ConfigTransactionFile::Encode(*changes));
        EXPECT_EQ(m_Instance->GetState() & Instance::STATE_STARTED, Instance::STATE_STARTED);
        const std::vector<RecordingLog::Line> errors = Lines(Severity::ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].Text.rfind(u"The configuration for the instance is invalid - ", 0), 0u)
            << Vorsk::Testing::Utf8(errors[0].Text);
        EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_RESULTS_NAME), u"1000");
        EXPECT_TRUE(Exists(u"/Kyto/PhysicalIndexes/3/Mirrors/1"));
        EXPECT_TRUE(Recorded().empty());
        EXPECT_FALSE(Tolvan::Testing::ConfigFolder::Exists(Folder().Transaction()));
    }
}

// A record cut short ends the file: the whole records before it are
// replayed, the tail is cut off with a warning naming the file and where
// the cut record begins.
TEST_F(InstanceStartupTest, ATornTailIsCutOffWithAWarning)
{
    const std::string whole = ConfigTransactionFile::Encode({
        Tolvan::Testing::GlobalChange(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"9"),
        Tolvan::Testing::GlobalChange(u"WebUserAgent", u"replayed"),
    });
    const std::string torn = ConfigTransactionFile::Encode({Tolvan::Testing::GlobalChange(u"WebUserAgent", u"lost")});
    RunWith(whole + torn.substr(0, torn.size() / 2));
    EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_RESULTS_NAME), u"9");
    EXPECT_EQ(Global(u"WebUserAgent"), u"replayed");
    const std::u16string warning = u"The configuration transaction file " +
                                   Platform::WidenUtf8(Folder().Transaction()) + u" ends with a change cut short at byte " +
                                   Platform::WidenUtf8(std::to_string(whole.size())) +
                                   u": the changes before it are replayed, the rest is cut off.";
    EXPECT_EQ(m_Log->Count(warning), 1u);
    // Until the next commit of the container removes it.
    const std::optional<std::string> left = Tolvan::Testing::ConfigFolder::Bytes(Folder().Transaction());
    if (left) {
        EXPECT_EQ(*left, whole);
    }
}

// A valid file cut at any byte starts the instance with its whole records
// applied. Every cut goes through the replay of an instance that is not
// started; some, and every one under KYTO_SOAK=1, through a whole start.
TEST_F(InstanceStartupTest, AFileCutAtEveryByteReplaysItsWholeRecords)
{
    const Changes changes = {
        Tolvan::Testing::GlobalChange(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"9"),
        // As a client makes a collection: with its "Sources" section,
        // which the start of the restarted instance reads.
        Change(RequestChangeConfig::CreateSection, COLLECTIONS, u"5", u"", u"Collection"),
        Change(RequestChangeConfig::CreateSection, COLLECTIONS + u"/5", u"Sources", u"", u""),
        Change(RequestChangeConfig::CreateValue, COLLECTIONS + u"/5", u"Name", u"Five"),
        Tolvan::Testing::GlobalChange(u"WebUserAgent", u"replayed"),
    };
    // Where each record ends.
    std::vector<std::size_t> ends;
    for (std::size_t count = 1; count <= changes.size(); ++count)
        ends.push_back(ConfigTransactionFile::Encode(Changes(changes.begin(), changes.begin() + count)).size());
    const std::string bytes = ConfigTransactionFile::Encode(changes);
    const auto check = [&](std::size_t cut) {
        const std::size_t whole = std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin();
        EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_RESULTS_NAME), whole >= 1 ? u"9" : u"1000");
        EXPECT_EQ(Exists(COLLECTIONS + u"/5"), whole >= 2);
        EXPECT_EQ(Exists(COLLECTIONS + u"/5/Sources"), whole >= 3);
        if (whole >= 2) {
            EXPECT_EQ(InstanceTesting::Section(*m_Instance, COLLECTIONS + u"/5")->GetConstValue(u"Name")->AsWString(),
                      whole >= 4 ? u"Five" : u"");
        }
        EXPECT_EQ(Global(u"WebUserAgent"), whole >= 5 ? u"replayed" : u"Kyto");
        EXPECT_TRUE(Recorded().empty());
        EXPECT_TRUE(Lines(Severity::ERROR).empty());
    };

    // As the start leaves the Global section, which the validation wants;
    // written again for every cut, as a started instance's commit saves
    // what it replayed.
    const auto writeDocuments = [&] {
        m_Files.WriteDocument(m_Files.Last(), {}, "<CustomConverters/>", Indexes());
        m_Files.WriteDocument(m_Files.Current(), {}, "<CustomConverters/>", Indexes());
    };
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "replay of " << cut << " bytes");
        m_Instance.Reset();
        m_Log->Clear();
        writeDocuments();
        WriteTransactions(bytes.substr(0, cut));
        Instance& instance = Make();
        InstanceTesting::InitializeLogging(instance, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        const VorskConfig::XMLConfigFile current(m_Files.Current(), m_Files.Definitions());
        InstanceTesting::ApplyChangesFromTransactionFile(instance, current);
        check(cut);
    }

    std::vector<std::size_t> cuts = {0, ends[0] / 2, ends[0], ends[1] + 3, ends[2], ends[3] - 1, bytes.size() - 1,
                                     bytes.size()};
    if (Vorsk::Testing::SoakRequested()) {
        cuts.clear();
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
            cuts.push_back(cut);
    }
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE(testing::Message() << "start with " << cut << " bytes");
        m_Instance.Reset();
        m_Log->Clear();
        writeDocuments();
        RunWith(bytes.substr(0, cut), {}, false);
        EXPECT_EQ(m_Instance->GetState() & Instance::STATE_STARTED, Instance::STATE_STARTED);
        check(cut);
        const std::size_t whole = std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin();
        EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance).count({3, whole >= 4 ? u"FIVE" : u""}),
                  whole >= 2 ? 1u : 0u);
    }
}

// The watcher's function names the first folder of its list, widened from
// UTF-8, and nothing for an empty list.
TEST_F(InstanceStartupTest, TheWatchersFunctionReportsTheFirstLowFolderOnly)
{
    const Vorsk::SmartPtr<DiskSpaceReports> reports(new DiskSpaceReports);
    const NotificationsScope installed(reports);
    Instance& instance = Prepare({}, Indexes());
    VorskFile::DiskSpaceWatcher::Notifications low;
    EXPECT_EQ(InstanceTesting::DiskSpaceWatcherCallback(instance, &low), nullptr);
    EXPECT_TRUE(reports->Paths().empty());
    low.emplace_back("/srv/d\xc3\xa9j\xc3\xa0", 10, 20);
    low.emplace_back("/srv/other", 10, 20);
    EXPECT_EQ(InstanceTesting::DiskSpaceWatcherCallback(instance, &low), nullptr);
    EXPECT_EQ(reports->Paths(), (std::vector<std::u16string>{u"/srv/d\u00e9j\u00e0"}));
}

// Free bytes where the caller may write, in the folder's file system.
std::uint64_t FreeBytes(const std::string& folder)
{
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0)
        return 0;
    return std::uint64_t{status.f_bavail} * status.f_frsize;
}

// Makes the folder's file system hold exactly `free` free bytes (a whole
// number of pages) with a filler file; false when it cannot.
bool LeaveFree(const std::string& folder, std::uint64_t free)
{
    const std::string filler = folder + "/.filler";
    std::remove(filler.c_str());
    const std::uint64_t available = FreeBytes(folder);
    if (available < free)
        return false;
    std::ofstream file(filler, std::ios::binary);
    const std::string block(4096, '\0');
    for (std::uint64_t left = available - free; left > 0;) {
        const std::uint64_t piece = std::min<std::uint64_t>(left, block.size());
        file.write(block.data(), static_cast<std::streamsize>(piece));
        left -= piece;
    }
    file.close();
    return file.good() && FreeBytes(folder) == free;
}

// "MinimumDiskSpace" 51200 asks 52428800 free bytes of each working folder:
// of the log, index, converter and crawler folders before the start (each
// refused alone one page short, accepted at the exact count), and of the
// five watched ones while the instance runs, where two low folders in one
// pass give one report, for the folder registered first. Each folder is a
// file system of its own, large enough for the minimum besides what the
// started container writes into the index folder, its root 0700 as a
// folder made for the instance (not tmpfs's own 1777: a shared folder is
// never given to the conversion module's account).
TEST_F(InstanceStartupTest, TheMinimumIsAskedOfTheCheckedAndTheWatchedFolders)
{
    constexpr std::uint64_t MINIMUM = 52428800;
    const Vorsk::SmartPtr<DiskSpaceReports> reports(new DiskSpaceReports);
    const auto outcome = Vorsk::Testing::RunOnSmallVolume(1 << 20, [&](const std::string& volume) {
        std::map<std::u16string, std::string> values = {{ConfigHelpers::MINIMUM_DISK_SPACE_NAME, "51200"}};
        std::map<std::u16string, std::string> folders;
        for (const auto& [name, folder] : Tolvan::Testing::InstanceFiles::Folders()) {
            std::string leaf = folder;
            std::replace(leaf.begin(), leaf.end(), '/', '-');
            const std::string path = volume + "/" + leaf;
            if (::mkdir(path.c_str(), 0700) != 0 || ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=96m,mode=0700") != 0)
                return false;
            values[name] = path;
            folders[name] = path;
        }
        bool passed = true;
        const auto expect = [&](bool condition, const std::string& what) {
            if (!condition)
                std::fprintf(stderr, "failed: %s\n", what.c_str());
            passed = passed && condition;
        };
        Instance& instance = Prepare(values, Indexes());
        const std::u16string* const checked[] = {&ConfigHelpers::LOG_FILES_PATH_NAME,
                                                 &ConfigHelpers::INDEX_FILES_PATH_NAME,
                                                 &ConfigHelpers::CONVERTER_FILES_PATH,
                                                 &ConfigHelpers::CRAWLER_FILES_PATH};
        for (const std::u16string* low : checked) {
            for (const std::u16string* name : checked)
                expect(LeaveFree(folders[*name], name == low ? MINIMUM - 4096 : MINIMUM), "room");
            std::u16string error;
            try {
                InstanceTesting::PerformInitialStartup(instance);
            } catch (const VorskFile::FileNotEnoughFreeSpace& full) {
                error = full.What();
            }
            expect(error == u"The path " + Platform::WidenUtf8(folders[*low]) +
                                u" doesn't have enough free disk space. At least 50 MB is needed.",
                   "refused: " + Vorsk::Testing::Utf8(error));
            expect(instance.GetState() == 0, "nothing started");
        }
        for (const std::u16string* name : checked)
            expect(LeaveFree(folders[*name], MINIMUM), "room");
        InstanceTesting::PerformInitialStartup(instance);
        expect((instance.GetState() & Instance::STATE_STARTED) != 0, "started at the minimum");
        InstanceTesting::Stop(instance);

        // The logs and the cache low, the index, converter and crawler
        // folders well above: every report names the logs. Then the logs
        // have room again, and the cache one page short is reported.
        const NotificationsScope installed(reports);
        for (const std::u16string* name : {&ConfigHelpers::INDEX_FILES_PATH_NAME, &ConfigHelpers::CONVERTER_FILES_PATH,
                                           &ConfigHelpers::CRAWLER_FILES_PATH})
            std::remove((folders[*name] + "/.filler").c_str());
        expect(LeaveFree(folders[ConfigHelpers::LOG_FILES_PATH_NAME], MINIMUM / 2), "low logs");
        expect(LeaveFree(folders[ConfigHelpers::CACHE_FILES_PATH_NAME], MINIMUM - 4096), "low cache");
        InstanceTesting::SetDiskSpaceWatcherInterval(instance, 1);
        InstanceTesting::Start(instance);
        expect(reports->WaitFor(2), "reports of the logs");
        for (const std::u16string& path : reports->Paths())
            expect(path == Platform::WidenUtf8(folders[ConfigHelpers::LOG_FILES_PATH_NAME]),
                   "the logs first: " + Vorsk::Testing::Utf8(path));
        std::remove((folders[ConfigHelpers::LOG_FILES_PATH_NAME] + "/.filler").c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::u16string> paths;
        while (std::chrono::steady_clock::now() < deadline &&
               std::find(paths.begin(), paths.end(), Platform::WidenUtf8(folders[ConfigHelpers::CACHE_FILES_PATH_NAME])) ==
                   paths.end()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            paths = reports->Paths();
        }
        expect(std::find(paths.begin(), paths.end(),
                         Platform::WidenUtf8(folders[ConfigHelpers::CACHE_FILES_PATH_NAME])) != paths.end(),
               "the cache one page short");
        InstanceTesting::Stop(instance);
        m_Instance.Reset();
        for (const auto& [name, path] : folders)
            ::umount(path.c_str());
        return passed;
    });
    if (outcome == Vorsk::Testing::VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(outcome, Vorsk::Testing::VolumeResult::PASSED);
}

} // namespace InstanceStartupTests
