/*
 * Owns POSIX file descriptors and directory streams, closing them on destruction or replacement.
 * The stored value is reset before or together with the close, so one resource is not closed
 * twice.
 */
#include <VorskBase/VorskHandle.h>

#include <unistd.h>

#include <utility>

namespace Vorsk {

Handle::~Handle()
{
    if (IsValid())
        ::close(m_Handle);
}

Handle& Handle::operator=(Handle&& other) noexcept
{
    // Release empties `other` first, leaving one owner. The value assignment then closes what this
    // handle held.
    if (this != &other)
        *this = other.Release();
    return *this;
}

Handle& Handle::operator=(Value handle) noexcept
{
    // Assigning the descriptor already held must not close it.
    if (IsValid() && handle != m_Handle)
        Close();
    m_Handle = handle;
    return *this;
}

bool Handle::Close() noexcept
{
    if (!IsValid())
        return false;
    // The descriptor is released whatever close reports (Linux never
    // retries a close), so it is forgotten in every case.
    const int result = ::close(std::exchange(m_Handle, NONE));
    return result == 0;
}

Handle::Value Handle::Release() noexcept
{
    return std::exchange(m_Handle, NONE);
}

FindHandle::~FindHandle()
{
    Close();
}

FindHandle& FindHandle::operator=(DIR* handle) noexcept
{
    if (handle != m_Handle) {
        Close();
        m_Handle = handle;
    }
    return *this;
}

bool FindHandle::Close() noexcept
{
    if (m_Handle == nullptr)
        return false;
    return ::closedir(std::exchange(m_Handle, nullptr)) == 0;
}

} // namespace Vorsk
