#pragma once
// The order in which queued refresh commands run: higher priority first;
// at equal priority an interrupted command before any other, then a paused
// one before any that is neither; otherwise arrival order (the smaller
// order id). Each command's values are read under its own state lock, one
// command at a time, so comparing never nests two state locks.
//
// Commands inside an ordered container must not change priority, status
// or order id: the refresh manager takes them out first.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/RefreshCommand.h>

#include <VorskBase/VorskSmartPtr.h>

namespace Tolvan {

class CRAWLERS_EXPORT ExecuteOrderComparator {
public:
    // True when `a` runs before `b`.
    bool operator()(const Vorsk::SmartPtr<RefreshCommand>& a, const Vorsk::SmartPtr<RefreshCommand>& b) const;
};

} // namespace Tolvan
