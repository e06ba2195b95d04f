/*
 * Defines exceptions that carry a numeric system code next to a message built from the class name
 * and that code. A zero code means success and breaks the constructors' precondition.
 */
#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexFormat.h>

#include <cerrno>

namespace Pavex {

EPavexException::~EPavexException() = default;

const char* EPavexException::ClassName() const noexcept
{
    return "EPavexException";
}

std::string WindowsErrorMessage(const char* className, std::int32_t error)
{
    return Format("%s (Error Code: %d)", className, static_cast<int>(error));
}

std::string HResultMessage(const char* className, std::int32_t result)
{
    // The cast to unsigned prints negative results as their bit pattern: -1 becomes $FFFFFFFF.
    return Format("%s (Result: $%.8X)", className, static_cast<unsigned>(result));
}

EPavexWindowsError::EPavexWindowsError(std::int32_t error)
    : EPavexWindowsError(error, WindowsErrorMessage("EPavexWindowsError", error))
{
}

EPavexWindowsError::EPavexWindowsError(std::int32_t error, std::string message)
    : EPavexException(std::move(message)), m_Error(error)
{
    PAVEX_PRE(error != 0, "AError <> ERROR_SUCCESS");
}

EPavexWindowsError::~EPavexWindowsError() = default;

const char* EPavexWindowsError::ClassName() const noexcept
{
    return "EPavexWindowsError";
}

EPavexWindowsError EPavexWindowsError::CreateLastError()
{
    // Call this right after the failure, since later library calls may overwrite errno.
    return EPavexWindowsError(errno);
}

EPavexHResultException::EPavexHResultException(std::int32_t result)
    : EPavexException(HResultMessage("EPavexHResultException", result)), m_Result(result)
{
    PAVEX_PRE(result != 0, "AResult <> S_OK");
}

EPavexHResultException::~EPavexHResultException() = default;

const char* EPavexHResultException::ClassName() const noexcept
{
    return "EPavexHResultException";
}

} // namespace Pavex
