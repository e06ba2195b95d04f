#pragma once
// How the search server's methods turn failures into HRESULTs.
//
// Inside the server failures travel as exceptions: VorskCOM::Exception for
// argument checks and for failures already published as error information
// (ReportError), the pipe exceptions for a pipe that cannot be opened or
// breaks, and anything else for the unexpected. Each COM method runs its
// body through one of the boundaries below, which catch everything:
//   MethodBoundary    under the object's lock; VorskCOM::Exception answers
//                     its code, a pipe failure `pipeFailure` (E_FAIL for the
//                     search objects and the highlighter, E_UNEXPECTED for
//                     the query's members other than its executions), any
//                     other exception E_UNEXPECTED. No error information of
//                     its own.
//   UnlockedBoundary  the same without a lock.

#include <KytoSearch/KytoSearchExport.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComResult.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace KytoSearch {

// The module of the server's catalogue ("KytoSearchMsg-I").
inline constexpr char MESSAGE_MODULE[] = "KYTOSEARCH";

// A new message record of the server's catalogue with its parameters (an
// empty one is stored as MessageInfo::EMPTY_PARAM_VALUE).
template <class... Parameters>
Vorsk::SmartPtr<Vorsk::MessageInfo> MakeMessageInfo(std::int32_t messageId, const char* contextFile,
                                                    std::int32_t contextLine, const Parameters&... parameters)
{
    Vorsk::SmartPtr<Vorsk::MessageInfo> info(new Vorsk::MessageInfo(MESSAGE_MODULE, messageId, contextFile, contextLine));
    (info->AddParameter(parameters), ...);
    return info;
}

// Throws the bare exception of `code`: no error information.
[[noreturn]] inline void ThrowError(Platform::HRESULT code)
{
    throw VorskCOM::Exception(code, nullptr);
}

// E_POINTER for a null out pointer.
template <class P>
void CheckOut(P* pointer)
{
    if (pointer == nullptr)
        ThrowError(Platform::E_POINTER);
}

template <class Body>
Platform::HRESULT UnlockedBoundary(Body&& body, Platform::HRESULT pipeFailure = Platform::E_FAIL) noexcept
{
    try {
        return body();
    } catch (const VorskCOM::Exception& error) {
        return error.Error();
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        return pipeFailure;
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

template <class Lockable, class Body>
Platform::HRESULT MethodBoundary(Lockable& lock, Body&& body, Platform::HRESULT pipeFailure = Platform::E_FAIL) noexcept
{
    try {
        std::lock_guard<Lockable> guard(lock);
        return UnlockedBoundary(std::forward<Body>(body), pipeFailure);
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

} // namespace KytoSearch

// A message of the server's catalogue raised where it is written:
// KYTOSEARCH_MESSAGE(Messages::CANNOT_EXECUTE_QUERY) or with parameters.
#define KYTOSEARCH_MESSAGE(messageId, ...) \
    ::KytoSearch::MakeMessageInfo((messageId), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
