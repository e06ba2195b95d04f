#pragma once
// Named locks between processes: the stand-in for the platform's named
// mutexes.
//
// A name is a lock file "<runtime dir>/locks/<encoded name>.lock" (see
// RuntimeDirectory.h), held with flock. The kernel releases the lock when
// its holder closes the file or dies, so a crashed holder never leaves the
// name locked. Names are case-sensitive; bytes outside [A-Za-z0-9._-] of
// the UTF-8 name are percent-encoded, and a name whose encoding would be
// too long for a file name keeps its first part and a hash of the whole.
// Every NamedLock object opens the file on its own, so two objects of the
// same name exclude each other also within one process.

#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

class PLATFORM_EXPORT NamedLock {
public:
    // `name`: UTF-8. Nothing is opened until Lock.
    explicit NamedLock(std::string name);
    ~NamedLock();

    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the lock, waiting without limit while another holder has it.
    // Returns 0, or the errno value of the failure (the lock directory or
    // file could not be made or opened). Locking a lock this object holds
    // already does nothing.
    int Lock() noexcept;
    // Takes the lock only when it is free at once: 0 when taken, EWOULDBLOCK
    // when someone else holds it, another errno value on failure.
    int TryLock() noexcept;
    // Releases the lock when this object holds it; otherwise does nothing.
    void Unlock() noexcept;

    bool IsHeld() const noexcept { return m_Descriptor >= 0; }
    const std::string& Name() const noexcept { return m_Name; }

    // The file name (without directory) that stands for `name`.
    static std::string FileName(const std::string& name);

private:
    int Acquire(bool wait) noexcept;

    std::string m_Name;
    int m_Descriptor = -1;
};

} // namespace Platform
