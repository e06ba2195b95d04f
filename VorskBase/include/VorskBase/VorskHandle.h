#pragma once
// Owners of system handles, so that every descriptor is closed on every
// path.
//
// On Linux a handle is a file descriptor (events, files, pipes, sockets,
// timers are all descriptors here). Any negative value means "no handle";
// unlike the Windows design, 0 is a valid descriptor and is owned like any
// other.

#include <VorskBase/VorskBaseExport.h>

#include <dirent.h>

namespace Vorsk {

class VORSKBASE_EXPORT Handle {
public:
    using Value = int;
    static constexpr Value NONE = -1;

    Handle() noexcept = default;
    // Takes ownership of `handle`.
    explicit Handle(Value handle) noexcept : m_Handle(handle) {}
    virtual ~Handle();

    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : m_Handle(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept;

    // Closes the handle held, if any, and holds `handle` instead; assigning
    // the handle already held changes nothing.
    Handle& operator=(Value handle) noexcept;

    // False when no handle is held; otherwise closes it, holds none and
    // returns whether the close succeeded.
    virtual bool Close() noexcept;
    bool IsValid() const noexcept { return m_Handle >= 0; }

    // Gives up ownership without closing.
    Value Release() noexcept;

    const Value& Ref() const noexcept { return m_Handle; }
    // For calls that write a new descriptor in place.
    Value* Ptr() noexcept { return &m_Handle; }

    bool operator==(Value handle) const noexcept { return m_Handle == handle; }
    bool operator!=(Value handle) const noexcept { return m_Handle != handle; }

private:
    Value m_Handle = NONE;
};

// Owner of a directory enumeration (a DIR stream), closed with closedir.
class VORSKBASE_EXPORT FindHandle {
public:
    FindHandle() noexcept = default;
    explicit FindHandle(DIR* handle) noexcept : m_Handle(handle) {}
    ~FindHandle();

    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    // Closes the stream held, if any, and holds `handle` instead.
    FindHandle& operator=(DIR* handle) noexcept;

    // False when no stream is held; otherwise closes it and returns whether
    // closedir succeeded.
    bool Close() noexcept;
    bool IsValid() const noexcept { return m_Handle != nullptr; }
    DIR* Get() const noexcept { return m_Handle; }

private:
    DIR* m_Handle = nullptr;
};

} // namespace Vorsk
