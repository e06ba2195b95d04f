#pragma once
// The helpers every class of the administration server shares.
//
// Failures travel inside the server as VorskCOM::Exception (an HRESULT).
// A failure with a text is raised through ReportError, which leaves error
// information for the caller's thread in the name of the raising class T
// (GUID: T's interface id; source: the ProgID registered for T's class id,
// "unknown class" for every class but the root, which alone is
// registered; the system's text of the code when the text is empty), then
// throws VorskCOM::Exception with the code (E_UNEXPECTED for 0) and no
// error information object. A failure without a text throws the bare
// exception (VorskCOM::Exception(code, nullptr)) and leaves the thread's
// error information alone.
//
// Every COM method of the server's own classes runs its body through
// MethodBoundary: under the object's lock, a caught VorskCOM::Exception
// answers its code and anything else E_UNEXPECTED, with no error
// information of its own. Plain getters of members the object holds only
// lock the object.

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/InstanceConnection.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <InstanceHelper/ConfigSectionRecords.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComResult.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace VorskNetwork {
class URI;
}

namespace KytoAdmin {

// The module of the server's catalogue.
inline constexpr char MESSAGE_MODULE[] = "KYTOADMIN";

// A new message record of `module` without parameters.
inline Vorsk::SmartPtr<Vorsk::MessageInfo> MakeMessageInfo(const char* module, std::int32_t messageId,
                                                           const char* contextFile, std::int32_t contextLine)
{
    return Vorsk::SmartPtr<Vorsk::MessageInfo>(new Vorsk::MessageInfo(module, messageId, contextFile, contextLine));
}

// The same with one parameter; an empty one is stored as
// MessageInfo::EMPTY_PARAM_VALUE.
inline Vorsk::SmartPtr<Vorsk::MessageInfo> MakeMessageInfo(const char* module, std::int32_t messageId,
                                                           const char* contextFile, std::int32_t contextLine,
                                                           const std::u16string& parameter)
{
    Vorsk::SmartPtr<Vorsk::MessageInfo> info = MakeMessageInfo(module, messageId, contextFile, contextLine);
    info->AddParameter(parameter);
    return info;
}

inline Vorsk::SmartPtr<Vorsk::MessageInfo> MakeMessageInfo(const char* module, std::int32_t messageId,
                                                           const char* contextFile, std::int32_t contextLine,
                                                           const char16_t* parameter)
{
    return MakeMessageInfo(module, messageId, contextFile, contextLine,
                           std::u16string(parameter != nullptr ? parameter : u""));
}

// Publishes `text` (the system's text of `code` when empty) as the error
// information of the calling thread in the name of the class T; with
// `throwIt` throws VorskCOM::Exception(code, or E_UNEXPECTED for 0).
// Otherwise answers `code`.
template <class T>
Platform::HRESULT ReportError(const std::u16string& text, Platform::HRESULT code, std::uint32_t helpContext = 0,
                              bool throwIt = true)
{
    return T::ReportError(text, code, helpContext, throwIt);
}

// The same with the text of a message record in the catalogue's current
// language, its parameter filled in.
template <class T>
Platform::HRESULT ReportError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message, Platform::HRESULT code,
                              std::uint32_t helpContext = 0, bool throwIt = true)
{
    return T::ReportError(message->GetMsg(false), code, helpContext, throwIt);
}

// Throws the bare exception of `code`: no error information.
[[noreturn]] inline void ThrowError(Platform::HRESULT code)
{
    throw VorskCOM::Exception(code, nullptr);
}

// The method boundary: `body` (answering an HRESULT) under the lock of
// `object`; a VorskCOM::Exception answers its code, any other exception
// E_UNEXPECTED. Nothing escapes.
template <class T, class Body>
Platform::HRESULT MethodBoundary(const T& object, Body&& body) noexcept
{
    try {
        std::lock_guard<std::recursive_mutex> lock(object.ObjectLock());
        return VorskCOM::RunGuarded(std::forward<Body>(body));
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

// ---- Requests to the instance ----
//
// One exchange on the connection's pipe: the u32 code and the request
// record in one message, then the result record in one message read back.
// Requests name the code of the instance protocol (InstanceMessages.h).

// Sends `request` with `code` and reads `result` in place, under the
// connection's lock (taken after the caller's own object lock, released
// on every path):
// - an empty connection (the root is not connected): the bare
//   KYTOADMIN_E_NOT_CONNECTED, no error information;
// - a pipe failure (any NamedPipeException): error information in the
//   name of T with the pipe's text (the system's text of the code when it
//   is empty), then KYTOADMIN_E_PIPE_FAILED; the connection keeps its dead
//   pipe, so every later exchange fails so too;
// - any other exception passes unchanged (the method boundary makes it
//   E_UNEXPECTED), after the rest of a half-read answer is skipped.
// The result's own error flag is not looked at: the caller reads it.
// `caller` names the class only.
template <class T, class Request, class Result>
void SendInstanceRequest(std::uint32_t code, const Request& request, Result& result, const T* caller,
                         const InstanceConnectionPtr& connection)
{
    static_cast<void>(caller);
    if (connection.IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    std::u16string failure;
    {
        InstanceConnectionLock lock(*connection);
        const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = connection->GetPipe();
        try {
            if (pipe.IsNull())
                throw VorskWindows::NamedPipe::BrokenPipeException();
            Vorsk::BinaryStream stream(*pipe);
            stream << code << request;
            pipe->EndMessage();
            stream >> result;
            pipe->EndMessage();
            return;
        } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
            failure = error.What();
        } catch (...) {
            // The next exchange starts on a message of its own.
            try {
                if (pipe->GetState() == VorskWindows::NamedPipe::READING)
                    pipe->EndMessage();
            } catch (...) {
            }
            throw;
        }
    }
    ReportError<T>(failure, KYTOADMIN_E_PIPE_FAILED);
}

// The two section fetches of the objects' loads: code 3 with a section's
// path, code 4 with a definitions path (a section's DefaultPath), each
// answered by a ResultRetrieveConfigSection. The caller holds the
// connection's lock and took the pipe with GetPipe; the pipe's exceptions
// pass unchanged.
KYTOADMIN_EXPORT void SendRequestRetrieveConfigSection(const std::u16string& path, VorskWindows::ClientNamedPipe& pipe,
                                                       Tolvan::ResultRetrieveConfigSection& result);
KYTOADMIN_EXPORT void SendRequestRetrieveDefaultsAndInstances(const std::u16string& path,
                                                              VorskWindows::ClientNamedPipe& pipe,
                                                              Tolvan::ResultRetrieveConfigSection& result);

// Whether `address` can be an address of a source of `sourceScheme` ("web",
// "files", "exchange", compared without regard to case); `uri` receives
// the URI built from it when one is.
// - http and https addresses need "web", file addresses "files", mapi
//   addresses "exchange"; a matching one is parsed as it is;
// - any other address (no scheme, ftp, mailto...) is accepted and built by
//   the source's scheme: "web" takes the text before the first "/", "?" or
//   "#" as the host of an http URI and resolves the rest against it;
//   "files" takes the text as a file-system path; "exchange" drops an
//   "outlook:" prefix, makes backslashes slashes and resolves the text
//   against an empty mapi URI; another source scheme builds nothing;
// - a text that no URI can be built from is refused.
KYTOADMIN_EXPORT bool MakeSourceURI(const std::u16string& address, const std::u16string& sourceScheme,
                                    VorskNetwork::URI& uri);

} // namespace KytoAdmin

// A message of the server's catalogue raised where it is written:
// KYTOADMIN_MESSAGE(Messages::OBJECT_INVALID) or with its parameter.
#define KYTOADMIN_MESSAGE(messageId, ...) \
    ::KytoAdmin::MakeMessageInfo(::KytoAdmin::MESSAGE_MODULE, (messageId), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
