#include <VorskMem/VorskCriticalSection.h>

#include <cstdlib>

namespace VorskThread {

CriticalSection::CriticalSection(std::uint32_t /*spinCount*/)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Creating a mutex from valid attributes cannot fail on Linux.
    pthread_mutex_init(&m_Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CriticalSection::~CriticalSection()
{
    pthread_mutex_destroy(&m_Mutex);
}

void CriticalSection::Enter() noexcept
{
    pthread_mutex_lock(&m_Mutex);
}

bool CriticalSection::TryEnter() noexcept
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

void CriticalSection::Leave() noexcept
{
    pthread_mutex_unlock(&m_Mutex);
}

} // namespace VorskThread
