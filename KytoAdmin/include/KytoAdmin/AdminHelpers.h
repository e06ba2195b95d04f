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

#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComResult.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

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

} // namespace KytoAdmin

// A message of the server's catalogue raised where it is written:
// KYTOADMIN_MESSAGE(Messages::OBJECT_INVALID) or with its parameter.
#define KYTOADMIN_MESSAGE(messageId, ...) \
    ::KytoAdmin::MakeMessageInfo(::KytoAdmin::MESSAGE_MODULE, (messageId), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
