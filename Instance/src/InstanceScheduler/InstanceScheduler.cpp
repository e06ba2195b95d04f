// The instance's scheduler, and the stops of the schedulers it retires.

#include "InstanceScheduler.h"

#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThread.h>

#include <VorskBase/VorskException.h>

namespace Tolvan {

InstanceScheduler::InstanceScheduler(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
    : Scheduler(log, Vorsk::SmartPtr<VorskConfig::XMLConfig>())
{
}

InstanceScheduler::~InstanceScheduler() = default;

Vorsk::SmartPtr<VorskSchedulerNS::Task> InstanceScheduler::CreateTaskFromConfig(VorskConfig::XMLConfig::Section&) const
{
    return Vorsk::SmartPtr<VorskSchedulerNS::Task>();
}

RetiredSchedulers::RetiredSchedulers() = default;

RetiredSchedulers::~RetiredSchedulers()
{
    // Each thread's destruction waits for its stop.
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Stopping.clear();
}

void RetiredSchedulers::Retire(const InstanceSchedulerPtr& scheduler)
{
    if (!scheduler)
        return;
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Stopping.remove_if([](const std::unique_ptr<VorskThread::Thread>& stop) { return !stop->Running(); });
    const auto stop = [scheduler](void*) -> void* {
        try {
            scheduler->StopClear();
        } catch (const Vorsk::BaseException&) {
            // The scheduler has logged why it could not stop; it goes with
            // its last reference.
        }
        return nullptr;
    };
    auto thread = std::make_unique<VorskThread::Thread>("Scheduler: Retire", VorskThread::MakeCallable(stop));
    try {
        thread->Run();
    } catch (const Vorsk::BaseException&) {
        // No thread to spare: stop it here, waiting for its runs.
        stop(nullptr);
        return;
    }
    m_Stopping.push_back(std::move(thread));
}

} // namespace Tolvan
