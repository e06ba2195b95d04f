/*
 * Defines the library's exception types and the helper that reports a failed process information
 * call.
 */
#include <VorskSecurity/VorskSecurityExceptions.h>

#include <VorskSecurity/VorskSecurityMessageIds.h>

namespace VorskSecurity {

VORSK_DEFINE_EXCEPTION(SecurityException)
VORSK_DEFINE_EXCEPTION(SecurityCallNotSupportedException)
VORSK_DEFINE_EXCEPTION(SecurityInvalidSID)
VORSK_DEFINE_EXCEPTION(SecurityInvalidUserOrGroup)
VORSK_DEFINE_EXCEPTION(SecurityLibraryException)

void ThrowProcessInformationError(int errorCode, const char* file, int line)
{
    // The caller passes its own file and line, so the message points at the failing call instead
    // of this helper.
    Vorsk::SmartPtr<Vorsk::MessageInfo> info =
        Vorsk::MakeMessage(SecurityMessages::MODULE, SecurityMessages::PROCESS_INFORMATION, file, line);
    info->SetLastError(static_cast<std::uint32_t>(errorCode));
    throw SecurityException(info);
}

} // namespace VorskSecurity
