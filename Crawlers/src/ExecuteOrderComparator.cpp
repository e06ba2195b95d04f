#include <Crawlers/ExecuteOrderComparator.h>

namespace Tolvan {

namespace {

// 2 interrupted, 1 paused, 0 any other status.
int QueueStatusRank(RefreshCommand::CommandStatus status)
{
    if (status == RefreshCommand::STATUS_INTERRUPTED)
        return 2;
    return status == RefreshCommand::STATUS_PAUSED ? 1 : 0;
}

} // namespace

bool ExecuteOrderComparator::operator()(const Vorsk::SmartPtr<RefreshCommand>& a,
                                        const Vorsk::SmartPtr<RefreshCommand>& b) const
{
    const RefreshCommand::ExecutionOrder first = a->GetExecutionOrder();
    const RefreshCommand::ExecutionOrder second = b->GetExecutionOrder();
    if (first.Priority != second.Priority)
        return first.Priority > second.Priority;
    const int firstRank = QueueStatusRank(first.Status);
    const int secondRank = QueueStatusRank(second.Status);
    if (firstRank != secondRank)
        return firstRank > secondRank;
    return first.OrderID < second.OrderID;
}

} // namespace Tolvan
