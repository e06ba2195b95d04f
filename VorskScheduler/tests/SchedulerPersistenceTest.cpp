// A scheduler saved to a configuration file and loaded by a new process
// gives the same jobs: the child loads the file (making its tasks through
// CreateTaskFromConfig) and saves what it loaded to a second file, which
// must match the first but for the objects' identifiers.

#include "EngineTestSupport.h"

#include <VorskScheduler/VorskScheduler.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace VorskSchedulerNS {
namespace {

using Testing::ClockScope;
using Testing::Local;
using Testing::RecordingLog;
using Testing::RecordingTask;
using Testing::SetClock;
using Testing::StateDirectoryScope;
using Testing::TestScheduler;
using Testing::TimeZoneScope;

constexpr const char* LOAD_CHILD_VARIABLE = "KYTO_SCHEDULER_LOAD_CHILD";

// Whether two sections hold the same values and subsections, "ObjectId" aside.
void ExpectSameBut(const VorskConfig::XMLConfig::Section& a, const VorskConfig::XMLConfig::Section& b,
                   const std::string& path)
{
    std::vector<std::u16string> names;
    std::vector<std::u16string> otherNames;
    a.EnumValues(names);
    b.EnumValues(otherNames);
    EXPECT_EQ(names, otherNames) << path;
    for (const std::u16string& name : names) {
        if (name == u"ObjectId" || !b.ValueExists(name, false))
            continue;
        EXPECT_EQ(a.GetConstValue(name)->AsWString(), b.GetConstValue(name)->AsWString())
            << path << "/" << Platform::NarrowToUtf8(name);
    }
    std::vector<std::u16string> sections;
    std::vector<std::u16string> otherSections;
    a.EnumSections(sections);
    b.EnumSections(otherSections);
    ASSERT_EQ(sections, otherSections) << path;
    for (const std::u16string& name : sections)
        ExpectSameBut(*a.GetSection(name), *b.GetSection(name), path + "/" + Platform::NarrowToUtf8(name));
}

TEST(SchedulerPersistenceTest, ANewProcessLoadsTheSameJobs)
{
    const TimeZoneScope zone("Europe/Paris");
    const StateDirectoryScope state;
    const std::string first = state.Path() + "/first.xml";
    const std::string second = state.Path() + "/second.xml";
    {
        // A configuration file of the instance's kind: a named root.
        Vorsk::Testing::WriteFile(first, "<?xml version=\"1.0\"?>\n<Config Name=\"Kyto\"/>\n");
        Vorsk::SmartPtr<VorskConfig::XMLConfigFile> config(new VorskConfig::XMLConfigFile(first, std::string()));
        Vorsk::SmartPtr<TestScheduler> scheduler(
            new TestScheduler(Vorsk::SmartPtr<Vorsk::LogCallInterface>(new RecordingLog),
                              Vorsk::SmartPtr<VorskConfig::XMLConfig>(config.Get())));
        for (int i = 0; i < 3; ++i) {
            const auto job = scheduler->CreateJob();
            job->PutName(u"job " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
            job->PutCreator(u"admin");
            job->PutAutoRemove(i == 1);
            job->GetData().Put("\x01\x02", 2);
            for (int t = 0; t <= i; ++t) {
                Vorsk::SmartPtr<Task> task(new RecordingTask);
                task->PutName(u"task");
                task->PutTag(t == 1 ? Task::FAILURE : Task::SUCCESS);
                job->AddTask(task);
            }
            const auto schedule = job->CreateSchedule();
            schedule->PutType(static_cast<ScheduleType>(i + 1));
            schedule->PutStartDate(Local(2026, 5, 4 + i, 10, 30));
            schedule->PutEndDate(Local(2027, 1, 1));
            schedule->PutWeekDay(MONDAY, true);
            schedule->PutFrameInterval(i + 2);
            if (i == 2)
                job->GetUserInfo()->Put(u"", u"someone", u"Pass-Word-9");
            job->PutEnabled(i != 0);
        }
        scheduler->Save();
        config->Save(first);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        std::string self(4096, '\0');
        self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
        ::setenv(LOAD_CHILD_VARIABLE, state.Path().c_str(), 1);
        const std::string filter = "--gtest_filter=SchedulerPersistenceChildTest.*";
        ::execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    Vorsk::SmartPtr<VorskConfig::XMLConfigFile> saved(new VorskConfig::XMLConfigFile(first, std::string()));
    Vorsk::SmartPtr<VorskConfig::XMLConfigFile> loaded(new VorskConfig::XMLConfigFile(second, std::string()));
    const auto a = saved->GetSection(u"/")->GetSection(u"Scheduler");
    const auto b = loaded->GetSection(u"/")->GetSection(u"Scheduler");
    EXPECT_EQ(b->GetValue(u"JobCount")->AsUInt(), 3u);
    ExpectSameBut(*a, *b, "Scheduler");
    ::unlink(first.c_str());
    ::unlink(second.c_str());
}

// Runs in the child of the test above.
TEST(SchedulerPersistenceChildTest, LoadAndSaveAgain)
{
    const char* directory = std::getenv(LOAD_CHILD_VARIABLE);
    if (directory == nullptr)
        GTEST_SKIP() << "run by SchedulerPersistenceTest.ANewProcessLoadsTheSameJobs";
    const TimeZoneScope zone("Europe/Paris");
    UserInfo::PutStateDirectory(directory);
    Vorsk::SmartPtr<VorskConfig::XMLConfigFile> config(
        new VorskConfig::XMLConfigFile(std::string(directory) + "/first.xml", std::string()));
    const Vorsk::SmartPtr<RecordingLog> log(new RecordingLog);
    Vorsk::SmartPtr<TestScheduler> scheduler(
        new TestScheduler(Vorsk::SmartPtr<Vorsk::LogCallInterface>(log.Get()),
                          Vorsk::SmartPtr<VorskConfig::XMLConfig>(config.Get())));
    scheduler->Load();
    EXPECT_TRUE(log->Errors().empty());
    Vorsk::RefCountVector<Job> jobs;
    scheduler->GetJobs(jobs);
    ASSERT_EQ(jobs.size(), 3u);
    Vorsk::RefCountVector<Task> tasks;
    jobs[2]->GetTasks(tasks);
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_NE(dynamic_cast<RecordingTask*>(tasks[1].Get()), nullptr);
    EXPECT_EQ(tasks[1]->GetTag(), Task::FAILURE);
    EXPECT_FALSE(jobs[0]->GetEnabled());
    EXPECT_TRUE(jobs[2]->GetEnabled());
    Vorsk::ArrayAutoPtr<char> bytes;
    std::uint32_t size = 0;
    jobs[1]->GetData().Get(bytes, size);
    EXPECT_EQ(std::string(bytes.Get(), size), std::string("\x01\x02", 2));
    scheduler->Save();
    config->Save(std::string(directory) + "/second.xml");
}

} // namespace
} // namespace VorskSchedulerNS
