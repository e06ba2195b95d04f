#include <VorskMem/VorskCriticalSection.h>

#include <thread>

namespace VorskThread {

namespace {

inline void Pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// With one processor the owner cannot run while another thread spins.
bool SpinningHelps()
{
    static const bool multiprocessor = std::thread::hardware_concurrency() > 1;
    return multiprocessor;
}

} // namespace

CriticalSection::CriticalSection(std::uint32_t spinCount) : m_SpinCount(SpinningHelps() ? spinCount : 0)
{
    // Creating a mutex from default attributes cannot fail on Linux.
    pthread_mutex_init(&m_Mutex, nullptr);
}

CriticalSection::~CriticalSection()
{
    pthread_mutex_destroy(&m_Mutex);
}

void CriticalSection::Enter() noexcept
{
    const pthread_t self = pthread_self();
    if (m_Owner.load(std::memory_order_relaxed) == self) {
        ++m_Depth;
        return;
    }
    if (pthread_mutex_trylock(&m_Mutex) != 0) {
        // Spins on the owner, read without writing the lock's line, and
        // tries again only once the lock looks free.
        bool entered = false;
        for (std::uint32_t spin = 0; spin < m_SpinCount; ++spin) {
            Pause();
            if (m_Owner.load(std::memory_order_relaxed) == 0 && pthread_mutex_trylock(&m_Mutex) == 0) {
                entered = true;
                break;
            }
        }
        if (!entered)
            pthread_mutex_lock(&m_Mutex);
    }
    m_Owner.store(self, std::memory_order_relaxed);
    m_Depth = 1;
}

bool CriticalSection::TryEnter() noexcept
{
    const pthread_t self = pthread_self();
    if (m_Owner.load(std::memory_order_relaxed) == self) {
        ++m_Depth;
        return true;
    }
    if (pthread_mutex_trylock(&m_Mutex) != 0)
        return false;
    m_Owner.store(self, std::memory_order_relaxed);
    m_Depth = 1;
    return true;
}

void CriticalSection::Leave() noexcept
{
    if (--m_Depth != 0)
        return;
    m_Owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_Mutex);
}

} // namespace VorskThread
