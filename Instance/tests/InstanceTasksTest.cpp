// The scheduled tasks against a server on the instance's pipe that records
// what each connection sends and answers as the test says: the requests of
// each task, the state tasks' decisions, what a refused request makes of a
// run, and a job whose first task is refused.

#include "InstanceConfigSupport.h"
#include "InstanceTestSupport.h"

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskSchedule.h>
#include <VorskScheduler/VorskSchedulerClock.h>

#include <VorskWindows/VorskNamedPipeDaemon.h>

#include <VorskThread/VorskFunction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tolvan::ConfigHelpers;
using Tolvan::InstanceMessages;
using Tolvan::RequestChangeConfig;
using Tolvan::Testing::RecordingLog;
using LogPtr = Vorsk::SmartPtr<Vorsk::LogCallInterface>;
using Severity = RecordingLog::Severity;
using VorskSchedulerNS::Task;

constexpr std::int32_t READ_ONLY_CODE = static_cast<std::int32_t>(0x80040216);

// What one connection sent.
struct Conversation {
    bool Invisible = false;
    std::vector<std::uint32_t> Codes;
    std::u16string SectionAsked;
    std::vector<RequestChangeConfig::ChangeConfig> Changes;
    Tolvan::RequestRefreshSource Refresh;
    Tolvan::RequestRefreshURI RefreshAddress;
};

// Serves the instance's pipe in place of an instance: the Global section
// holds "CrawlingPaused" and "ReadOnly" as given; a code listed in
// `refused` is answered with that result code and "refused".
class RecordingInstancePipe {
public:
    RecordingInstancePipe(const std::string& name, bool crawlingPaused, bool readOnly,
                          std::map<std::uint32_t, std::int32_t> refused = {})
        : m_Name(name),
          m_Config(Tolvan::Testing::Kyto(std::string("<Global><CrawlingPaused value=\"") +
                                         (crawlingPaused ? "true" : "false") + "\"/><ReadOnly value=\"" +
                                         (readOnly ? "true" : "false") + "\"/></Global>")),
          m_Refused(std::move(refused)),
          m_Daemon(new VorskWindows::NamedPipeDaemon(
              name, VorskThread::MakeCallable([this](void* pipe) -> void* {
                  Converse(*static_cast<VorskWindows::ServerNamedPipe*>(pipe));
                  return nullptr;
              }),
              nullptr, 0600))
    {
    }
    ~RecordingInstancePipe() { m_Daemon.Reset(); }

    std::vector<Conversation> Conversations() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Conversations;
    }
    // Waits, generously, for `count` conversations to have ended.
    bool WaitFor(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> hold(m_Lock);
                if (m_Ended >= count)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    void Converse(VorskWindows::ServerNamedPipe& pipe)
    {
        std::size_t index = 0;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            index = m_Conversations.size();
            m_Conversations.emplace_back();
        }
        try {
            Serve(pipe, index);
        } catch (const Vorsk::Exception&) {
            // The task closed its end: the conversation is over.
        }
        std::lock_guard<std::mutex> hold(m_Lock);
        ++m_Ended;
    }

    void Serve(VorskWindows::ServerNamedPipe& pipe, std::size_t index)
    {
        Tolvan::MessageReadingWindow window(pipe);
        Vorsk::BinaryStream stream(window);
        Tolvan::RequestConnect connect;
        stream >> connect;
        window.EndMessage();
        Record(index, [&](Conversation& c) { c.Invisible = connect.GetInvisible(); });
        for (;;) {
            std::uint32_t code = 0;
            stream >> code;
            Record(index, [&](Conversation& c) { c.Codes.push_back(code); });
            Tolvan::ResultDefaultCommand head;
            const auto refusal = m_Refused.find(code);
            if (refusal != m_Refused.end()) {
                head.SetError(u"refused");
                head.SetCode(refusal->second);
            }
            if (code == InstanceMessages::RetrieveConfigSection) {
                Tolvan::RequestRetrieveConfigSection request;
                stream >> request;
                window.EndMessage();
                Record(index, [&](Conversation& c) { c.SectionAsked = request.GetSection(); });
                Tolvan::ResultRetrieveConfigSection result;
                static_cast<Tolvan::ResultDefaultCommand&>(result) = head;
                if (!head.GetResultError().Error())
                    result.Section(m_Config->GetConstSection(ConfigHelpers::SECTION_GLOBAL));
                stream << result;
            } else if (code == InstanceMessages::ChangeConfig) {
                RequestChangeConfig request;
                stream >> request;
                window.EndMessage();
                Record(index, [&](Conversation& c) { c.Changes = request.GetChanges(); });
                Tolvan::ResultChangeConfig result;
                static_cast<Tolvan::ResultDefaultCommand&>(result) = head;
                stream << result;
            } else {
                if (code == InstanceMessages::RefreshSource) {
                    Tolvan::RequestRefreshSource request;
                    stream >> request;
                    Record(index, [&](Conversation& c) { c.Refresh = request; });
                } else if (code == InstanceMessages::RefreshURI) {
                    Tolvan::RequestRefreshURI request;
                    stream >> request;
                    Record(index, [&](Conversation& c) { c.RefreshAddress = request; });
                }
                window.EndMessage();
                stream << head;
            }
            window.EndMessage();
        }
    }

    template <class Change>
    void Record(std::size_t index, Change change)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        change(m_Conversations[index]);
    }

    const std::string m_Name;
    const VorskConfig::XMLConfigPtr m_Config;
    const std::map<std::uint32_t, std::int32_t> m_Refused;
    mutable std::mutex m_Lock;
    std::vector<Conversation> m_Conversations;
    std::size_t m_Ended = 0;
    Vorsk::SmartPtr<VorskWindows::NamedPipeDaemon> m_Daemon;
};

// Time for the schedule thread that reaches a near due date as soon as the
// thread waits for it: on the system's clock, a busy machine could pass a
// date a second ahead before the thread first looked, and a date passed is
// never due. A wait of more than ten seconds (nothing near is due) is real
// and ends with the thread's events.
class SteppingClock : public VorskSchedulerNS::Clock {
public:
    explicit SteppingClock(const Vorsk::DateTime& now) : m_Now(now) {}
    Vorsk::DateTime Now() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Now;
    }
    VorskThread::WaitResults Wait(VorskThread::MultiEventSemaphore& events, std::vector<std::uint32_t>& indexes,
                                  std::uint32_t milliseconds) override
    {
        if (milliseconds > 10000)
            return System()->Wait(events, indexes, milliseconds);
        const VorskThread::WaitResults result = System()->Wait(events, indexes, 2);
        if (result == VorskThread::TIMED_OUT) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Now = m_Now + static_cast<std::int32_t>((milliseconds + 999) / 1000);
        }
        return result;
    }

private:
    std::mutex m_Lock;
    Vorsk::DateTime m_Now;
};

class InstanceTasksTest : public Tolvan::Testing::InstanceTest {
protected:
    LogPtr Log() const { return LogPtr(m_Log.Get()); }

    // Runs `task` as its job would, named `name`; the exit code.
    static std::int32_t Execute(Task& task, const std::u16string& name = u"7")
    {
        task.PutName(name);
        std::int32_t exitCode = -1;
        EXPECT_EQ(task.Execute(0, exitCode), Task::SUCCESS);
        return exitCode;
    }
};

// The state tasks read the Global section, and change the value only when
// it is not what they want: crawling wanted means "CrawlingPaused" false.
TEST_F(InstanceTasksTest, StateTasksChangeTheValueOnlyWhenItMustChange)
{
    const struct {
        bool ReadOnlyTask;
        bool Wanted;
        bool CrawlingPaused;
        bool ReadOnly;
        const char16_t* Changed; // null: no change
    } cases[] = {
        {false, true, false, false, nullptr},  {false, true, true, false, u"false"},
        {false, false, false, false, u"true"}, {false, false, true, false, nullptr},
        {true, true, false, true, nullptr},    {true, true, false, false, u"true"},
        {true, false, false, true, u"false"},  {true, false, false, false, nullptr},
    };
    for (const auto& state : cases) {
        SCOPED_TRACE(std::string(state.ReadOnlyTask ? "read-only " : "crawler ") + (state.Wanted ? "true" : "false") +
                     (state.CrawlingPaused ? ", paused" : "") + (state.ReadOnly ? ", read-only" : ""));
        RecordingInstancePipe server(PipeName(), state.CrawlingPaused, state.ReadOnly);
        Vorsk::SmartPtr<Task> task;
        if (state.ReadOnlyTask)
            task = new Tolvan::ReadOnlyStateTask(m_Name, Log(), state.Wanted);
        else
            task = new Tolvan::CrawlerStateTask(m_Name, Log(), state.Wanted);
        EXPECT_EQ(Execute(*task), 1);
        ASSERT_TRUE(server.WaitFor(1));
        const std::vector<Conversation> seen = server.Conversations();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].Invisible);
        EXPECT_EQ(seen[0].SectionAsked, u"/Kyto/Global");
        if (state.Changed == nullptr) {
            EXPECT_EQ(seen[0].Codes, std::vector<std::uint32_t>{3});
            continue;
        }
        EXPECT_EQ(seen[0].Codes, (std::vector<std::uint32_t>{3, 5}));
        ASSERT_EQ(seen[0].Changes.size(), 1u);
        const RequestChangeConfig::ChangeConfig& change = seen[0].Changes[0];
        EXPECT_EQ(change.Action(), RequestChangeConfig::SetValue);
        EXPECT_EQ(change.Name(), state.ReadOnlyTask ? u"ReadOnly" : u"CrawlingPaused");
        EXPECT_EQ(change.Path(), u"/Kyto/Global/");
        EXPECT_EQ(change.Type(), u"");
        EXPECT_FALSE(change.IsValueSequence());
        EXPECT_EQ(change.Value(), state.Changed);
        EXPECT_EQ(change.ID(), 0u);
    }
    EXPECT_TRUE(m_Log->Lines().empty());
}

// Each other task sends its one request with its record, invisibly.
TEST_F(InstanceTasksTest, EachTaskSendsItsRequest)
{
    RecordingInstancePipe server(PipeName(), false, false);
    const std::u16string source = u"/Kyto/PhysicalIndexes/1/Collections/2/Sources/3";
    Vorsk::SmartPtr<Task> tasks[] = {
        Vorsk::SmartPtr<Task>(new Tolvan::PeriodicRefreshTask(m_Name, Log(), source, true)),
        Vorsk::SmartPtr<Task>(new Tolvan::RefreshURITask(m_Name, Log(), source, false, true, u"c:\\docs")),
        Vorsk::SmartPtr<Task>(new Tolvan::RefreshURITask(m_Name, Log(), source, true, false, u"file:///srv/a;b")),
        Vorsk::SmartPtr<Task>(new Tolvan::CompactIndexTask(m_Name, Log())),
        Vorsk::SmartPtr<Task>(new Tolvan::RefreshLocalGroupsTask(m_Name, Log())),
        Vorsk::SmartPtr<Task>(new Tolvan::RefreshLinksRankingEngineTask(m_Name, Log())),
    };
    for (const auto& task : tasks)
        EXPECT_EQ(Execute(*task), 1);
    ASSERT_TRUE(server.WaitFor(6));
    const std::vector<Conversation> seen = server.Conversations();
    ASSERT_EQ(seen.size(), 6u);
    const std::uint32_t codes[] = {6, 10, 10, 19, 23, 18};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(seen[i].Invisible) << i;
        EXPECT_EQ(seen[i].Codes, std::vector<std::uint32_t>{codes[i]}) << i;
    }
    EXPECT_EQ(seen[0].Refresh.SourceID(), source);
    EXPECT_TRUE(seen[0].Refresh.ForceRefresh());
    for (const std::size_t i : {1, 2}) {
        const Tolvan::RequestRefreshURI& sent = seen[i].RefreshAddress;
        EXPECT_EQ(sent.SourceID(), source);
        EXPECT_EQ(sent.Recursive(), i == 2);
        EXPECT_EQ(sent.ForceRefresh(), i == 1);
        EXPECT_TRUE(sent.Commit());
    }
    EXPECT_EQ(seen[1].RefreshAddress.URI(), u"c:\\docs");
    EXPECT_EQ(seen[2].RefreshAddress.URI(), u"file:///srv/a;b");
}

// A refused request is logged with the task's name and the answer's text,
// and its code is the run's exit code; the run still succeeds. A state
// task refused its read changes nothing.
TEST_F(InstanceTasksTest, ARefusedRequestIsLoggedAndGivesItsCode)
{
    RecordingInstancePipe server(PipeName(), true, false,
                                 {{InstanceMessages::ShrinkIndexes, READ_ONLY_CODE},
                                  {InstanceMessages::RetrieveConfigSection, Tolvan::Instance::RESULT_ACCESS_DENIED}});
    Tolvan::CompactIndexTask compaction(m_Name, Log());
    EXPECT_EQ(Execute(compaction, u"12"), READ_ONLY_CODE);
    Tolvan::CrawlerStateTask state(m_Name, Log(), true);
    EXPECT_EQ(Execute(state, u"13"), Tolvan::Instance::RESULT_ACCESS_DENIED);
    ASSERT_TRUE(server.WaitFor(2));
    EXPECT_EQ(server.Conversations()[1].Codes, std::vector<std::uint32_t>{3});
    EXPECT_EQ(m_Log->Lines(), (std::vector<RecordingLog::Line>{
                                  {u"The scheduled task 12 failed: refused", Severity::WARNING},
                                  {u"The scheduled task 13 failed: refused", Severity::WARNING}}));
}

// A request sent cannot be taken back: Stop and Kill do nothing, Join has
// nothing to wait for. Without an instance the run fails with the pipe's
// error, for the scheduler to log.
TEST_F(InstanceTasksTest, StopKillAndJoinReturnAtOnceAndNoInstanceFailsTheRun)
{
    Tolvan::CompactIndexTask task(m_Name, Log());
    task.Stop();
    task.Kill();
    EXPECT_TRUE(task.Join(0));
    EXPECT_TRUE(task.Join(1000000));
    std::int32_t exitCode = -1;
    EXPECT_THROW(task.Execute(0, exitCode), VorskWindows::NamedPipe::CannotOpenPipeException);
}

// In a job, a refused compaction does not keep the next task from running.
TEST_F(InstanceTasksTest, AJobRunsItsNextTaskAfterARefusal)
{
    RecordingInstancePipe server(PipeName(), false, false, {{InstanceMessages::ShrinkIndexes, READ_ONLY_CODE}});
    const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
    const Vorsk::SmartPtr<VorskSchedulerNS::Clock> system =
        VorskSchedulerNS::Clock::Install(Vorsk::SmartPtr<VorskSchedulerNS::Clock>(new SteppingClock(now)));
    struct Restore {
        Vorsk::SmartPtr<VorskSchedulerNS::Clock> Previous;
        ~Restore() { VorskSchedulerNS::Clock::Install(Previous); }
    } restore{system};
    Tolvan::InstanceSchedulerPtr scheduler(new Tolvan::InstanceScheduler(Log()));
    scheduler->Start();
    const Vorsk::SmartPtr<VorskSchedulerNS::Job> job = scheduler->CreateJob();
    job->PutName(u"1");
    const Vorsk::SmartPtr<Task> first(new Tolvan::CompactIndexTask(m_Name, Log()));
    first->PutName(u"5");
    const Vorsk::SmartPtr<Task> second(new Tolvan::RefreshLinksRankingEngineTask(m_Name, Log()));
    second->PutName(u"6");
    job->AddTask(first);
    job->AddTask(second);
    // Once, a second from now.
    job->CreateSchedule()->PutStartDate(now + 1);
    job->PutEnabled(true);
    ASSERT_TRUE(server.WaitFor(2));
    ASSERT_TRUE(m_Log->WaitFor(u"The scheduled task 5 failed: refused"));
    scheduler->StopClear();
    const std::vector<Conversation> seen = server.Conversations();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Codes, std::vector<std::uint32_t>{19});
    EXPECT_EQ(seen[1].Codes, std::vector<std::uint32_t>{18});
    EXPECT_EQ(first->GetExitCode(), READ_ONLY_CODE);
    EXPECT_EQ(second->GetExitCode(), 1);
}

} // namespace
