/*
 * Holds a lock by name through Platform::NamedLock, owned by the object from Lock until Unlock or
 * destruction. Locking twice counts once, so a single Unlock releases it.
 */
#include <VorskThread/VorskMutex.h>

#include <VorskThread/VorskThreadException.h>

#include <Platform/NamedLock.h>
#include <Platform/Utf8.h>

namespace VorskThread {

Mutex::Mutex(const std::u16string& name) : m_Name(name) {}

Mutex::~Mutex()
{
    Unlock();
}

void Mutex::Lock()
{
    if (IsLocked())
        return;
    // An empty name creates no NamedLock; just this object's flag is set.
    if (m_Name.empty()) {
        m_PrivateHeld = true;
        return;
    }
    auto lock = std::make_unique<Platform::NamedLock>(Platform::NarrowToUtf8(m_Name));
    // The lock becomes a member only on success, so a failed attempt leaves IsLocked false.
    if (const int error = lock->Lock())
        ThrowLastError(error);
    m_Lock = std::move(lock);
}

void Mutex::Unlock() noexcept
{
    m_PrivateHeld = false;
    // Destroying the lock releases it and closes its file.
    m_Lock.reset();
}

bool Mutex::IsLocked() const noexcept
{
    return m_PrivateHeld || m_Lock != nullptr;
}

} // namespace VorskThread
