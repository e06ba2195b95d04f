#pragma once
// Holds the lock of the source-information database (through the database
// or one of its records) for one scope.

#include <CrawlersEngine/SourceInfoDBLock.h>

namespace Tolvan {

class SourceInfoLockScope {
public:
    explicit SourceInfoLockScope(SourceInfoDBLock& lock) : m_Lock(lock) { m_Lock.LockDB(); }
    ~SourceInfoLockScope() { m_Lock.UnlockDB(); }
    SourceInfoLockScope(const SourceInfoLockScope&) = delete;
    SourceInfoLockScope& operator=(const SourceInfoLockScope&) = delete;

private:
    SourceInfoDBLock& m_Lock;
};

} // namespace Tolvan
