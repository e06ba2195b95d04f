#pragma once
// A named lock between processes.
//
// Objects of the same name exclude each other, in one process or in
// several processes of the same user (see Platform/NamedLock.h: a lock file
// of the runtime directory, released by the kernel when the holder dies).
// An empty name makes a private lock that no other object can reach, so
// its Lock never waits.

#include <VorskThread/VorskThreadExport.h>

#include <memory>
#include <string>

namespace Platform {
class NamedLock;
}

namespace VorskThread {

class VORSKTHREAD_EXPORT Mutex {
public:
    // Keeps the name; takes nothing yet.
    explicit Mutex(const std::u16string& name);
    // Does what Unlock does.
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Takes the lock, waiting without limit while another object holds it.
    // Throws ThreadException when the lock cannot be made (its directory or
    // file). Locking a Mutex that holds the lock already does nothing.
    void Lock();
    // Releases the lock when this object holds it; otherwise does nothing.
    void Unlock() noexcept;

    bool IsLocked() const noexcept;
    const std::u16string& Name() const noexcept { return m_Name; }

private:
    std::u16string m_Name;
    std::unique_ptr<Platform::NamedLock> m_Lock;
    bool m_PrivateHeld = false;
};

} // namespace VorskThread
