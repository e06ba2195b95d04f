#pragma once
// A file shared between threads: the file object with a critical section
// that its users hold around their own sequences of seeks, reads and
// writes. None of the file's operations takes the lock itself.

#include <VorskFile/VorskCFile.h>
#include <VorskMem/VorskCriticalSection.h>

namespace VorskFile {

template <class T>
class LockingCFileT : public CFileT<T> {
public:
    explicit LockingCFileT(const std::string& fileName, CFileBase::CacheHint hint = CFileBase::NORMAL,
                           bool buffered = true, bool sparse = false)
        : CFileT<T>(fileName, hint, buffered, sparse), m_CriticalSection(4000)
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
