/*
 * Carries progress calls across the COM border in both directions. CVorskProgressCall is the COM
 * object that passes calls to a native sink, and ProgressCallInterface is the native sink that
 * passes them to a COM object. COM results become exceptions on the native side.
 */
#include <VorskCOM/VorskCOMProgress.h>

#include <new>

namespace VorskCOM {

namespace ProgressDetail {

// Calls `call` with a fresh BSTR of `text` (never null); any answer but
// S_OK throws.
template <class Call>
void CallWithText(const std::u16string& text, Call&& call)
{
    Platform::BSTR argument = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (argument == nullptr)
        throw std::bad_alloc();
    // The argument stays ours under COM rules, so it is freed here after the call and before the
    // result can throw.
    const Platform::HRESULT result = call(argument);
    Platform::SysFreeString(argument);
    // S_FALSE throws too. When the other end is a CVorskProgressCall without a sink, Forward
    // answers S_FALSE and the native caller gets an Exception with that code.
    if (result != Platform::S_OK)
        throw Exception(result, nullptr);
}

} // namespace ProgressDetail

// Shared path of Start, Status and Finish: refuse null text, find the sink, and hand it a copy of
// the text made by length, so embedded zero characters survive.
template <class Body>
Platform::HRESULT CVorskProgressCall::Forward(Platform::BSTR text, Body&& body)
{
    if (text == nullptr)
        return Platform::E_POINTER;
    return UnlockedGuard([&] {
        // Loaded once, so the null test and the call use the same pointer even if the sink is
        // changed in between.
        Vorsk::ProgressCallInterface* sink = m_Sink.load();
        if (sink == nullptr)
            return Platform::S_FALSE;
        body(*sink, std::u16string(text, Platform::SysStringLen(text)));
        return Platform::S_OK;
    });
}

Platform::HRESULT CVorskProgressCall::Start(std::int32_t value, Platform::BSTR text)
{
    return Forward(text, [&](Vorsk::ProgressCallInterface& sink, const std::u16string& copy) { sink.Start(value, copy); });
}

Platform::HRESULT CVorskProgressCall::Status(std::int32_t value, Platform::BSTR text, std::uint32_t first,
                                             std::uint32_t second)
{
    return Forward(text, [&](Vorsk::ProgressCallInterface& sink, const std::u16string& copy) {
        sink.Status(value, copy, first, second);
    });
}

Platform::HRESULT CVorskProgressCall::Finish(std::int32_t value, Platform::BSTR text)
{
    return Forward(text,
                   [&](Vorsk::ProgressCallInterface& sink, const std::u16string& copy) { sink.Finish(value, copy); });
}

// Unlike a failing call on the sink, a failed creation is reported through Check. The sink is
// passed as a plain pointer and may be replaced later through the object.
Vorsk::SmartPtr<IVorskProgressCall> CreateProgressCall(Vorsk::ProgressCallInterface* sink)
{
    CVorskProgressCall* object = nullptr;
    Check(CVorskProgressCall::CreateInstance(&object));
    object->SetProgressCall(sink);
    return Vorsk::SmartPtr<IVorskProgressCall>(object, false);
}

void ProgressCallInterface::Start(std::int32_t value, const std::u16string& text)
{
    ProgressDetail::CallWithText(text, [&](Platform::BSTR argument) { return m_Progress->Start(value, argument); });
}

void ProgressCallInterface::Status(std::int32_t value, const std::u16string& text, std::uint32_t first,
                                   std::uint32_t second)
{
    ProgressDetail::CallWithText(
        text, [&](Platform::BSTR argument) { return m_Progress->Status(value, argument, first, second); });
}

void ProgressCallInterface::Finish(std::int32_t value, const std::u16string& text)
{
    ProgressDetail::CallWithText(text, [&](Platform::BSTR argument) { return m_Progress->Finish(value, argument); });
}

} // namespace VorskCOM
