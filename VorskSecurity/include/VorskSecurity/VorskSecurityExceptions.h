#pragma once
// The errors of the security library.
//
// A failed system call on tokens or access lists raises SecurityException
// with catalogue entry 1 (module "VorskSecurity",
// <VorskSecurity/VorskSecurityMessageIds.h>) and the system's text for the
// error. A malformed identifier raises SecurityInvalidSID with an empty
// text; an account name that cannot be resolved raises
// SecurityInvalidUserOrGroup with the system's text for the lookup's error.

#include <VorskSecurity/VorskSecurityExport.h>

#include <VorskBase/VorskException.h>

#include <cstdint>

namespace VorskSecurity {

// Root of the family; a failed system security call.
VORSK_DECLARE_EXCEPTION(SecurityException, Vorsk::Exception);
// Reading an access list is not supported by the file system.
VORSK_DECLARE_EXCEPTION(SecurityCallNotSupportedException, SecurityException);
// An identifier is malformed, cannot be built or parsed, or a machine-local
// group is named without its machine.
VORSK_DECLARE_EXCEPTION(SecurityInvalidSID, SecurityException);
// An account name cannot be resolved to an identifier.
VORSK_DECLARE_EXCEPTION(SecurityInvalidUserOrGroup, SecurityException);
// A provider library of security packages cannot be loaded.
VORSK_DECLARE_EXCEPTION(SecurityLibraryException, SecurityException);

// Raises SecurityException with catalogue entry 1 ("Unable to get the
// process information.") and the system error `errorCode` (an errno value).
[[noreturn]] VORSKSECURITY_EXPORT void ThrowProcessInformationError(int errorCode, const char* file, int line);

} // namespace VorskSecurity

#define VORSK_THROW_PROCESS_INFORMATION_ERROR(errorCode) \
    ::VorskSecurity::ThrowProcessInformationError((errorCode), __FILE__, __LINE__)
