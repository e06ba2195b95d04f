#pragma once
// Holds a source-information database lock (of the database, or of any of
// its records: locking a record locks its whole database) for a scope.

#include <CrawlersEngine/SourceInfoDBLock.h>

namespace Tolvan::FileCrawling {

class RecordLock {
public:
    explicit RecordLock(SourceInfoDBLock& lock) : m_Lock(lock) { m_Lock.LockDB(); }
    ~RecordLock() { m_Lock.UnlockDB(); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    SourceInfoDBLock& m_Lock;
};

} // namespace Tolvan::FileCrawling
