#pragma once
// The lock shared by the source-information database and the records it
// hands out: locking a record locks its whole database.

#include <CrawlersEngine/CrawlersEngineExport.h>

namespace Tolvan {

class CRAWLERSENGINE_EXPORT SourceInfoDBLock {
public:
    virtual ~SourceInfoDBLock() = default;
    virtual void LockDB() = 0;
    virtual void UnlockDB() = 0;

protected:
    SourceInfoDBLock() = default;
    SourceInfoDBLock(const SourceInfoDBLock&) = default;
    SourceInfoDBLock& operator=(const SourceInfoDBLock&) = default;
};

} // namespace Tolvan
