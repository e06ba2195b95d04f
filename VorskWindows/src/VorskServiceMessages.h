#pragma once
// The log entries and errors of the service frame: "Service::<operation>;
// <text>", where the text is that of a status message, of a failed call's
// name message with the system's error text, or of an exception.

#include <VorskWindows/VorskWindowsExceptions.h>
#include <VorskWindows/VorskWindowsMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskCore/VorskUtilities.h>

#include <cstdint>
#include <string>

namespace VorskWindows::ServiceMessages {

// The catalogue text of a message without parameters.
inline std::u16string Text(std::int32_t message)
{
    return Vorsk::MessageInfo(WindowsMessages::MODULE, message, __FILE__, __LINE__).GetMsg(false);
}

// The operation's message with a text as its parameter.
inline Vorsk::SmartPtr<Vorsk::MessageInfo> Step(std::int32_t operation, const std::u16string& text,
                                                const char* file, std::int32_t line)
{
    return Vorsk::MakeMessage(WindowsMessages::MODULE, operation, file, line, text);
}

// The operation's message with a failed call: the call's name message and
// the system's text for `error` in parentheses.
[[noreturn]] inline void ThrowCallFailure(std::int32_t operation, std::int32_t callMessage, int error,
                                          const char* file, std::int32_t line)
{
    Vorsk::MessageInfo call(WindowsMessages::MODULE, callMessage, file, line);
    call.SetLastError(static_cast<std::uint32_t>(error));
    throw WindowsException(Step(operation, call.GetMsg(false), file, line));
}

// The same for a call the catalogue has no name message for.
[[noreturn]] inline void ThrowNamedCallFailure(std::int32_t operation, const std::u16string& call, int error,
                                               const char* file, std::int32_t line)
{
    throw WindowsException(Step(operation, call + u" (" + Vorsk::GetLastErrorMessage(error) + u")", file, line));
}

} // namespace VorskWindows::ServiceMessages

#define VORSK_SERVICE_STEP(operation, status) \
    ::VorskWindows::ServiceMessages::Step((operation), ::VorskWindows::ServiceMessages::Text(status), __FILE__, __LINE__)
