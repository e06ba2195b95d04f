#pragma once
// A growable file shared between threads: the growable file with a
// critical section that its users hold around their own sequences of
// seeks, reads and writes (the documents manager enters it, after its own
// critical sections, in its commit steps). None of the file's operations
// takes the lock itself.

#include <VorskFile/VorskCFileGrow.h>
#include <VorskMem/VorskCriticalSection.h>

namespace VorskFile {

template <class T>
class LockingCFileGrowT : public CFileGrowT<T> {
public:
    LockingCFileGrowT(const std::string& fileName, T increment, CFileBase::CacheHint hint = CFileBase::NORMAL,
                      bool buffered = true, bool sparse = false)
        : CFileGrowT<T>(fileName, increment, hint, buffered, sparse), m_CriticalSection(4000)
    {
    }

    // Recursive for the thread that holds it.
    void Enter() noexcept { m_CriticalSection.Enter(); }
    void Leave() noexcept { m_CriticalSection.Leave(); }
    VorskThread::CriticalSection& GetCriticalSection() noexcept { return m_CriticalSection; }

private:
    VorskThread::CriticalSection m_CriticalSection;
};

} // namespace VorskFile
