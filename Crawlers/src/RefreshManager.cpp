#include <Crawlers/RefreshManager.h>

#include <Crawlers/RefreshManagerException.h>

#include <VorskThread/VorskFunction.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace Tolvan {

namespace {

// Runs one record-writing step; the first error is kept for the caller, so
// that a failing store never leaves the manager's containers half changed.
template <class Step>
void KeepFirstError(std::exception_ptr& error, Step step)
{
    try {
        step();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
}

void RethrowIfAny(const std::exception_ptr& error)
{
    if (error)
        std::rethrow_exception(error);
}

} // namespace

// One pool function per started command.
struct RefreshManager::Executor {
    Executor(RefreshManager* manager, RefreshCommandPtr command) : Manager(manager), Command(std::move(command)) {}

    void* operator()(void*)
    {
        Manager->Run(Command);
        return nullptr;
    }

    RefreshManager* Manager;
    RefreshCommandPtr Command;
};

RefreshManager::RefreshManager(VorskThread::ThreadPriority::Priority priority, std::uint32_t threadCount)
    : m_Pool("RefreshManager", threadCount, priority)
{
}

RefreshManager::~RefreshManager()
{
    try {
        ShutDown();
    } catch (...) {
        // A record that could not be stored; the commands are interrupted
        // and their executors have returned all the same.
    }
}

void RefreshManager::AddCommand(const RefreshCommandPtr& command, bool waitIfHeld)
{
    VorskThread::CriticalSectionLock control(m_ControlLock);
    VorskThread::CriticalSectionLock data(m_DataLock);
    const CommandKey key(command);
    if (command->OrderID() == 0)
        command->OrderID(m_NextOrderID++);
    if (m_Commands.find(key) == m_Commands.end()) {
        Hold(key, command);
        return;
    }
    if (!waitIfHeld)
        throw RefreshCommandAlreadyExistsException();
    // Of a waiting twin and the new command, the one that does less never
    // runs: its record goes with it (Discard). Only commands that have not
    // started are weighed against each other: one rebuilt from a record past
    // waiting goes on after its last refreshed document, so it does not do
    // all that a fresh one would, and its record holds a run under way.
    for (RefreshCommandPtr& entry : m_Waiting) {
        if (!(key == entry))
            continue;
        if (entry->Status() != RefreshCommand::STATUS_WAITING || command->Status() != RefreshCommand::STATUS_WAITING)
            continue;
        bool better;
        if (entry->Recursive() == command->Recursive())
            better = command->ForceRefresh() && !entry->ForceRefresh();
        else if (entry->ForceRefresh() == command->ForceRefresh())
            better = command->Recursive();
        else
            continue;
        RefreshCommandPtr dropped = command;
        if (better)
            std::swap(entry, dropped);
        dropped->Discard();
        return;
    }
    m_Waiting.push_back(command);
}

void RefreshManager::Hold(const CommandKey& key, const RefreshCommandPtr& command)
{
    m_Commands.emplace(key, command);
    if (command->Status() == RefreshCommand::STATUS_PAUSED) {
        m_Paused.emplace(key, command);
    } else {
        m_Queue.insert(command);
        m_LoaderEvent.Post();
    }
}

RefreshManager::Queue::iterator RefreshManager::FindToProcessCommand(const CommandKey& key)
{
    return std::find_if(m_Queue.begin(), m_Queue.end(),
                        [&key](const RefreshCommandPtr& command) { return key == command; });
}

void RefreshManager::StopCommand(const CommandKey& key)
{
    VorskThread::CriticalSectionLock control(m_ControlLock);
    std::exception_ptr error;
    RefreshCommandPtr command;
    std::uint32_t executor = 0;
    {
        VorskThread::CriticalSectionLock data(m_DataLock);
        const auto held = m_Commands.find(key);
        if (held == m_Commands.end())
            return;
        command = held->second;
        // Its waiting twins end with it, stopped as it is: left as they
        // were, their records would be rebuilt and run at the next start.
        // They never ran, so none becomes its source's last refresh; the
        // stopped command does.
        for (auto twin = m_Waiting.begin(); twin != m_Waiting.end();) {
            if (!(key == *twin)) {
                ++twin;
                continue;
            }
            const RefreshCommandPtr stopped = *twin;
            twin = m_Waiting.erase(twin);
            KeepFirstError(error, [&] { stopped->Cancel(); });
            KeepFirstError(error, [&] { EndRecord(stopped); });
        }
        const auto running = m_Running.find(key);
        if (running == m_Running.end()) {
            if (const auto queued = FindToProcessCommand(key); queued != m_Queue.end())
                m_Queue.erase(queued);
            m_Paused.erase(key);
            KeepFirstError(error, [&] { command->Cancel(); });
            KeepFirstError(error, [&] { Finish(command); });
            RethrowIfAny(error);
            return;
        }
        executor = running->second;
        KeepFirstError(error, [&] { command->Cancel(); });
    }
    m_Pool.Join(executor);
    {
        // A running command settles as finished. One that a manager-wide
        // Pause had interrupted before the stop settled back into the queue
        // instead: it is finished here.
        VorskThread::CriticalSectionLock data(m_DataLock);
        const auto held = m_Commands.find(key);
        if (held != m_Commands.end() && held->second == command) {
            if (const auto queued = FindToProcessCommand(key); queued != m_Queue.end())
                m_Queue.erase(queued);
            m_Paused.erase(key);
            KeepFirstError(error, [&] { Finish(command); });
        }
    }
    RethrowIfAny(error);
}

void RefreshManager::PauseCommand(const CommandKey& key)
{
    VorskThread::CriticalSectionLock control(m_ControlLock);
    std::exception_ptr error;
    bool running = false;
    std::uint32_t executor = 0;
    {
        VorskThread::CriticalSectionLock data(m_DataLock);
        const auto held = m_Commands.find(key);
        if (held == m_Commands.end())
            return;
        const RefreshCommandPtr command = held->second;
        if (const auto run = m_Running.find(key); run != m_Running.end()) {
            running = true;
            executor = run->second;
        } else if (const auto queued = FindToProcessCommand(key); queued != m_Queue.end()) {
            // Out of the queue before its status changes: the queue is
            // ordered by status.
            m_Queue.erase(queued);
            m_Paused.emplace(key, command);
        } else {
            return;
        }
        KeepFirstError(error, [&] { command->Pause(); });
    }
    if (running)
        m_Pool.Join(executor);
    RethrowIfAny(error);
}

void RefreshManager::ResumeCommand(const CommandKey& key)
{
    VorskThread::CriticalSectionLock data(m_DataLock);
    ResumeHeld(key);
}

void RefreshManager::ResumeHeld(const CommandKey& key)
{
    const auto paused = m_Paused.find(key);
    if (paused == m_Paused.end())
        return;
    const RefreshCommandPtr command = paused->second;
    m_Paused.erase(paused);
    std::exception_ptr error;
    KeepFirstError(error, [&] { command->Status(RefreshCommand::STATUS_INTERRUPTED); });
    m_Queue.insert(command);
    m_LoaderEvent.Post();
    RethrowIfAny(error);
}

void RefreshManager::ExecuteActionOnSource(const SourceKey& key, SourceAction action)
{
    VorskThread::CriticalSectionLock control(m_ControlLock);
    std::vector<CommandKey> keys;
    {
        VorskThread::CriticalSectionLock data(m_DataLock);
        for (auto held = m_Commands.lower_bound(CommandKey::FirstOf(key));
             held != m_Commands.end() && held->first.GetSourceKey() == key; ++held)
            keys.push_back(held->first);
    }
    std::exception_ptr error;
    for (const CommandKey& commandKey : keys) {
        switch (action) {
        case ACTION_STOP:
            KeepFirstError(error, [&] { StopCommand(commandKey); });
            break;
        case ACTION_PAUSE:
            KeepFirstError(error, [&] { PauseCommand(commandKey); });
            break;
        case ACTION_RESUME:
            KeepFirstError(error, [&] { ResumeCommand(commandKey); });
            break;
        }
    }
    RethrowIfAny(error);
}

void RefreshManager::UpdateSource(const SourceKey& key)
{
    VorskThread::CriticalSectionLock control(m_ControlLock);
    VorskThread::CriticalSectionLock data(m_DataLock);
    std::exception_ptr error;
    for (auto held = m_Commands.lower_bound(CommandKey::FirstOf(key));
         held != m_Commands.end() && held->first.GetSourceKey() == key; ++held)
        KeepFirstError(error, [&] { held->second->UpdateSource(); });
    for (const RefreshCommandPtr& entry : m_Waiting) {
        if (entry->GetSourceKey() == key)
            KeepFirstError(error, [&] { entry->UpdateSource(); });
    }
    // New settings may bring a new priority: order the queue again.
    std::vector<RefreshCommandPtr> queued(m_Queue.begin(), m_Queue.end());
    m_Queue.clear();
    m_Queue.insert(queued.begin(), queued.end());
    m_LoaderEvent.Post();
    RethrowIfAny(error);
}

void RefreshManager::ConfigChanged(VorskThread::ThreadPriority::Priority priority, std::uint32_t threadCount)
{
    VorskThread::CriticalSectionLock control(m_ControlLock);
    std::exception_ptr error;
    std::vector<std::uint32_t> executors;
    {
        VorskThread::CriticalSectionLock data(m_DataLock);
        m_Pool.Priority(priority);
        const std::uint32_t current = m_Pool.ParallelThreads();
        if (threadCount < current) {
            if (m_Running.size() > threadCount) {
                std::vector<RefreshCommandPtr> running;
                for (const auto& entry : m_Running)
                    running.push_back(m_Commands.at(entry.first));
                std::stable_sort(running.begin(), running.end(), ExecuteOrderComparator());
                for (std::size_t index = threadCount; index < running.size(); ++index) {
                    executors.push_back(m_Running.at(CommandKey(running[index])));
                    KeepFirstError(error, [&] { running[index]->Interrupt(); });
                }
            }
            m_Pool.ParallelThreads(threadCount);
        } else if (threadCount > current) {
            m_Pool.ParallelThreads(threadCount);
            m_LoaderEvent.Post();
        }
    }
    JoinExecutors(executors);
    RethrowIfAny(error);
}

void RefreshManager::Start(bool paused)
{
    if (!m_Loader.IsNull()) {
        // Only one loader: the previous one ends first.
        m_Stop = true;
        m_LoaderEvent.Post();
        m_Loader = Vorsk::RefCount<VorskThread::Thread>();
    }
    m_Stop = false;
    m_State = paused ? STATE_PAUSED : STATE_STARTED;
    using Loader = VorskThread::FunctionT_<VorskThread::MemberPointerWrapper_<RefreshManager>>;
    m_Loader = Vorsk::RefCount<VorskThread::Thread>(new VorskThread::Thread(
        "RefreshManager: CommandLoader",
        Vorsk::SmartPtr<VorskThread::Function>(new Loader(this, &RefreshManager::LoaderLoop))));
    m_Loader->Run();
}

void RefreshManager::Pause()
{
    m_State = STATE_PAUSED;
    std::exception_ptr error;
    {
        VorskThread::CriticalSectionLock control(m_ControlLock);
        VorskThread::CriticalSectionLock data(m_DataLock);
        for (const auto& held : m_Commands)
            KeepFirstError(error, [&] { held.second->Interrupt(); });
    }
    m_Pool.Join();
    RethrowIfAny(error);
}

void RefreshManager::Resume()
{
    m_State = STATE_STARTED;
    m_LoaderEvent.Post();
}

void RefreshManager::ShutDown()
{
    m_State = STATE_STOPPED;
    std::exception_ptr error;
    {
        VorskThread::CriticalSectionLock control(m_ControlLock);
        m_Stop = true;
        VorskThread::CriticalSectionLock data(m_DataLock);
        for (const auto& held : m_Commands)
            KeepFirstError(error, [&] { held.second->Interrupt(); });
    }
    m_LoaderEvent.Post();
    m_Loader = Vorsk::RefCount<VorskThread::Thread>();
    m_Pool.Join();
    RethrowIfAny(error);
}

bool RefreshManager::SourceExists(const SourceKey& key) const
{
    VorskThread::CriticalSectionLock data(m_DataLock);
    const auto first = m_Commands.lower_bound(CommandKey::FirstOf(key));
    return first != m_Commands.end() && first->first.GetSourceKey() == key;
}

bool RefreshManager::Empty() const
{
    VorskThread::CriticalSectionLock data(m_DataLock);
    return m_Commands.empty();
}

RefreshManager::Snapshot RefreshManager::TakeSnapshot() const
{
    VorskThread::CriticalSectionLock control(m_ControlLock);
    VorskThread::CriticalSectionLock data(m_DataLock);
    Snapshot snapshot;
    for (const auto& held : m_Commands) {
        snapshot.Held.push_back(held.first);
        snapshot.HeldCommands.push_back(held.second);
    }
    for (const RefreshCommandPtr& queued : m_Queue)
        snapshot.Queued.emplace_back(queued);
    for (const auto& running : m_Running)
        snapshot.Running.push_back(running.first);
    for (const auto& paused : m_Paused)
        snapshot.Paused.push_back(paused.first);
    for (const RefreshCommandPtr& waiting : m_Waiting) {
        snapshot.Waiting.emplace_back(waiting);
        snapshot.WaitingCommands.push_back(waiting);
    }
    return snapshot;
}

void* RefreshManager::LoaderLoop(void*)
{
    for (;;) {
        m_LoaderEvent.Wait(LOADER_PERIOD);
        if (m_Stop)
            break;
        if (m_State != STATE_STARTED)
            continue;
        LoadCommands();
    }
    return nullptr;
}

void RefreshManager::LoadCommands()
{
    VorskThread::CriticalSectionLock control(m_ControlLock);
    // Checked again under the control lock: a Pause or ShutDown that held it
    // while this pass waited has changed the state.
    if (m_Stop || m_State != STATE_STARTED)
        return;
    std::vector<RefreshCommandPtr> starting;
    std::vector<std::uint32_t> preempted;
    {
        VorskThread::CriticalSectionLock data(m_DataLock);
        const std::uint32_t parallel = m_Pool.ParallelThreads();
        for (auto queued = m_Queue.begin(); queued != m_Queue.end();) {
            const RefreshCommandPtr command = *queued;
            if (!command->IsReadyToStart()) {
                ++queued;
                continue;
            }
            if (starting.size() + m_Running.size() >= parallel) {
                // Full: take the place of the first running command, in key
                // order, of lower priority that is not already giving way.
                const RefreshCommand::CommandPriority priority = command->Priority();
                auto victim = m_Running.begin();
                for (; victim != m_Running.end(); ++victim) {
                    const RefreshCommand::ExecutionOrder order = m_Commands.at(victim->first)->GetExecutionOrder();
                    if (order.Priority < priority && order.Status != RefreshCommand::STATUS_INTERRUPTED)
                        break;
                }
                if (victim == m_Running.end()) {
                    ++queued;
                    continue;
                }
                preempted.push_back(victim->second);
                const RefreshCommandPtr running = m_Commands.at(victim->first);
                try {
                    running->Interrupt();
                } catch (...) {
                    // Its record could not be stored; it has been told to
                    // stop and is interrupted in memory all the same.
                }
            }
            starting.push_back(command);
            queued = m_Queue.erase(queued);
        }
    }
    JoinExecutors(preempted);
    for (const RefreshCommandPtr& command : starting) {
        {
            VorskThread::CriticalSectionLock data(m_DataLock);
            command->Initialize();
            const std::uint32_t id =
                m_Pool.AddFunction(Vorsk::SmartPtr<VorskThread::Function>(new VorskThread::FunctionT_<Executor>(this, command)));
            m_Running.emplace(CommandKey(command), id);
        }
        m_StartedEvent.Wait(VorskThread::INFINITE);
    }
}

void RefreshManager::Run(const RefreshCommandPtr& command)
{
    std::exception_ptr error;
    bool restart = false;
    KeepFirstError(error, [&] {
        switch (command->Status()) {
        case RefreshCommand::STATUS_WAITING:
            restart = true;
            command->Status(RefreshCommand::STATUS_RUNNING);
            command->AddEvent(CommandEventInfo::EVENT_STARTED);
            command->StartDate(command->CurrentDateTime());
            break;
        case RefreshCommand::STATUS_PAUSED:
            command->Status(RefreshCommand::STATUS_RUNNING);
            command->AddEvent(CommandEventInfo::EVENT_RESUMED);
            break;
        default:
            command->Status(RefreshCommand::STATUS_RUNNING);
            command->AddEvent(CommandEventInfo::EVENT_RESTARTED);
            break;
        }
    });
    // The loader waits for this signal, error or not.
    m_StartedEvent.Post();
    if (!error) {
        KeepFirstError(error, [&] {
            if (restart)
                command->Restart();
            else
                command->Execute();
        });
    }
    const bool failed = error != nullptr;
    KeepFirstError(error, [&] { Settle(command, failed); });
    // Only now: the commit must hold what Settle stored.
    KeepFirstError(error, [&] { command->AskForSettledCommit(); });
    if (error)
        command->WorkFailed(error);
}

void RefreshManager::Settle(const RefreshCommandPtr& command, bool failed)
{
    VorskThread::CriticalSectionLock data(m_DataLock);
    const CommandKey key(command);
    m_Running.erase(key);
    m_LoaderEvent.Post();
    switch (failed ? RefreshCommand::STATUS_RUNNING : command->Status()) {
    case RefreshCommand::STATUS_PAUSED:
        m_Paused.emplace(key, command);
        break;
    case RefreshCommand::STATUS_INTERRUPTED:
        m_Queue.insert(command);
        break;
    default:
        Finish(command);
        break;
    }
}

void RefreshManager::EndRecord(const RefreshCommandPtr& command)
{
    std::exception_ptr error;
    KeepFirstError(error, [&] { command->AddEvent(CommandEventInfo::EVENT_FINISHED); });
    KeepFirstError(error, [&] { command->EndDate(command->CurrentDateTime()); });
    KeepFirstError(error, [&] { command->Status(RefreshCommand::STATUS_FINISHED); });
    RethrowIfAny(error);
}

void RefreshManager::Finish(const RefreshCommandPtr& command)
{
    std::exception_ptr error;
    KeepFirstError(error, [&] { EndRecord(command); });
    // The source shows it as its last refresh from now on.
    if (command->Type() == RefreshCommand::SOURCE_REFRESH)
        KeepFirstError(error, [&] {
            if (const SourceInfoDB::SourceInfoRecordPtr source = command->SourceRecord(); !source.IsNull())
                source->StoreLastRefreshInfo(*command->Record());
        });
    const CommandKey key(command);
    m_Commands.erase(key);
    const auto twin = std::find_if(m_Waiting.begin(), m_Waiting.end(),
                                   [&key](const RefreshCommandPtr& entry) { return key == entry; });
    if (twin != m_Waiting.end()) {
        const RefreshCommandPtr next = *twin;
        m_Waiting.erase(twin);
        Hold(key, next);
    }
    RethrowIfAny(error);
}

void RefreshManager::JoinExecutors(const std::vector<std::uint32_t>& ids)
{
    for (const std::uint32_t id : ids)
        m_Pool.Join(id);
}

} // namespace Tolvan
