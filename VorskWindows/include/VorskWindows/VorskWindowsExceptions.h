#pragma once
// The errors of the Windows platform library.
//
// WindowsException carries the system's text for a failed call, or a text
// of the library's catalogue (module "VorskWindows",
// <VorskWindows/VorskWindowsMessageIds.h>). The domain, user and group
// query errors carry no text: the class says what failed. The pipe errors
// are a family of their own (NamedPipe::NamedPipeException, see
// VorskNamedPipe.h): a handler of one family never catches the other.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskBase/VorskException.h>

namespace VorskWindows {

VORSK_DECLARE_EXCEPTION(WindowsException, Vorsk::Exception);

// UUIDs.
VORSK_DECLARE_EXCEPTION(WindowsUUIDInvalidNetworkAddressException, WindowsException);
VORSK_DECLARE_EXCEPTION(WindowsUUIDOutOfMemoryException, WindowsException);
VORSK_DECLARE_EXCEPTION(WindowsInvalidUUIDStringException, WindowsException);

// Domain, user and group queries.
// The server cannot be reached or its name is invalid.
VORSK_DECLARE_EXCEPTION(WindowsInvalidDomainServerException, WindowsException);
VORSK_DECLARE_EXCEPTION(WindowsAccessDeniedException, WindowsException);
VORSK_DECLARE_EXCEPTION(WindowsQueryMembersException, WindowsException);
// No domain controller answers for the name.
VORSK_DECLARE_EXCEPTION(WindowsInvalidDomainException, WindowsException);
VORSK_DECLARE_EXCEPTION(WindowsQueryDomainsException, WindowsException);
VORSK_DECLARE_EXCEPTION(WindowsQueryAdminGroupException, WindowsException);
VORSK_DECLARE_EXCEPTION(WindowsQueryUsersException, WindowsException);
VORSK_DECLARE_EXCEPTION(WindowsQueryGroupsException, WindowsException);
// The user or group does not exist.
VORSK_DECLARE_EXCEPTION(WindowsInvalidUserGroupException, WindowsException);

// Raises WindowsException with the system's text for `errorCode` (an errno
// value).
[[noreturn]] VORSKWINDOWS_EXPORT void ThrowSystemError(int errorCode, const char* file, int line);

} // namespace VorskWindows

#define VORSK_THROW_WINDOWS_ERROR(errorCode) ::VorskWindows::ThrowSystemError((errorCode), __FILE__, __LINE__)
