#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <cstdint>

namespace VorskWindows {

VORSK_DEFINE_EXCEPTION(WindowsException)
VORSK_DEFINE_EXCEPTION(WindowsUUIDInvalidNetworkAddressException)
VORSK_DEFINE_EXCEPTION(WindowsUUIDOutOfMemoryException)
VORSK_DEFINE_EXCEPTION(WindowsInvalidUUIDStringException)
VORSK_DEFINE_EXCEPTION(WindowsInvalidDomainServerException)
VORSK_DEFINE_EXCEPTION(WindowsAccessDeniedException)
VORSK_DEFINE_EXCEPTION(WindowsQueryMembersException)
VORSK_DEFINE_EXCEPTION(WindowsInvalidDomainException)
VORSK_DEFINE_EXCEPTION(WindowsQueryDomainsException)
VORSK_DEFINE_EXCEPTION(WindowsQueryAdminGroupException)
VORSK_DEFINE_EXCEPTION(WindowsQueryUsersException)
VORSK_DEFINE_EXCEPTION(WindowsQueryGroupsException)
VORSK_DEFINE_EXCEPTION(WindowsInvalidUserGroupException)

VORSK_DEFINE_EXCEPTION(NamedPipe::NamedPipeException)
VORSK_DEFINE_EXCEPTION(NamedPipe::BrokenPipeException)
VORSK_DEFINE_EXCEPTION(NamedPipe::MustClosePipeException)
VORSK_DEFINE_EXCEPTION(NamedPipe::CannotOpenPipeException)
VORSK_DEFINE_EXCEPTION(NamedPipe::PipeRefusedException)

void ThrowSystemError(int errorCode, const char* file, int line)
{
    throw WindowsException(Vorsk::MakeSystemErrorMessage(static_cast<std::uint32_t>(errorCode), file, line));
}

} // namespace VorskWindows
