#include "WScriptObject.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <VorskBase/VorskString.h>

#include <Platform/ComResultText.h>
#include <Platform/ComSafeArray.h>
#include <Platform/ControlCharacters.h>
#include <Platform/Utf8.h>

#include <cstdio>
#include <new>
#include <utility>

namespace VorskCOM::Script {

namespace WScriptDetail {

struct MemberName {
    const char16_t* name;
    WScriptObject::Member id;
};

constexpr MemberName MEMBERS[] = {
    {u"CreateObject", WScriptObject::CREATE_OBJECT},
    {u"Echo", WScriptObject::ECHO},
    {u"Quit", WScriptObject::QUIT},
    {u"Arguments", WScriptObject::ARGUMENTS},
};

constexpr char16_t QUIT_TEXT[] = u"The script ended with WScript.Quit.";

std::u16string CodeText(Platform::HRESULT code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return Platform::ComResultMessage(code) + u" (" + Platform::WidenUtf8(hex) + u")";
}

// Argument `index` in call order (DISPPARAMS holds the last one first).
const Platform::VARIANT& ArgumentAt(const Platform::DISPPARAMS& parameters, std::uint32_t index)
{
    return parameters.rgvarg[parameters.cArgs - 1 - index];
}

// Whether the argument was left out by the caller.
bool Missing(const Platform::VARIANT& value)
{
    return value.vt == Platform::VT_ERROR && value.scode == Platform::DISP_E_PARAMNOTFOUND;
}

// The text Echo prints for one value; false for a value that has none.
bool EchoText(const Platform::VARIANT& given, std::u16string& text)
{
    const Platform::VARIANT* value = &given;
    if (value->vt == (Platform::VT_BYREF | Platform::VT_VARIANT) && value->pvarVal != nullptr)
        value = value->pvarVal;
    if (value->vt == Platform::VT_BOOL || value->vt == (Platform::VT_BYREF | Platform::VT_BOOL)) {
        const bool flag = value->vt == Platform::VT_BOOL ? value->boolVal != 0 : *value->pboolVal != 0;
        text = flag ? u"true" : u"false";
        return true;
    }
    Platform::VARIANT converted;
    Platform::VariantInit(&converted);
    if (Platform::FAILED(Platform::VariantChangeType(&converted, value, 0, Platform::VT_BSTR)))
        return false;
    text.assign(converted.bstrVal != nullptr ? converted.bstrVal : u"", Platform::SysStringLen(converted.bstrVal));
    Platform::VariantClear(&converted);
    return true;
}

} // namespace WScriptDetail

Platform::HRESULT RaiseInScript(Platform::EXCEPINFO* exception, Platform::HRESULT code,
                                const std::u16string& description)
{
    if (exception != nullptr) {
        *exception = Platform::EXCEPINFO{};
        exception->bstrSource = Platform::SysAllocString(u"WScript");
        exception->bstrDescription =
            Platform::SysAllocStringLen(description.data(), static_cast<std::uint32_t>(description.size()));
        exception->scode = code;
    }
    return Platform::DISP_E_EXCEPTION;
}

WScriptObject* WScriptObject::Create(std::vector<std::u16string> arguments, std::ostream& output, bool terminal)
{
    return new WScriptObject(std::move(arguments), output, terminal);
}

WScriptObject::WScriptObject(std::vector<std::u16string> arguments, std::ostream& output, bool terminal)
    : m_Arguments(std::move(arguments)), m_Output(output), m_Terminal(terminal)
{
}

Platform::HRESULT WScriptObject::QueryInterface(Platform::REFIID iid, void** object)
{
    if (object == nullptr)
        return Platform::E_POINTER;
    if (!(iid == Platform::IID_IUnknown) && !(iid == Platform::IID_IDispatch)) {
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    *object = static_cast<Platform::IDispatch*>(this);
    AddRef();
    return Platform::S_OK;
}

std::uint32_t WScriptObject::AddRef()
{
    return ++m_References;
}

std::uint32_t WScriptObject::Release()
{
    const std::uint32_t count = --m_References;
    if (count == 0)
        delete this;
    return count;
}

Platform::HRESULT WScriptObject::GetTypeInfoCount(std::uint32_t* count)
{
    if (count == nullptr)
        return Platform::E_POINTER;
    *count = 0;
    return Platform::S_OK;
}

Platform::HRESULT WScriptObject::GetTypeInfo(std::uint32_t, Platform::LCID, Platform::ITypeInfo** typeInfo)
{
    if (typeInfo != nullptr)
        *typeInfo = nullptr;
    return Platform::E_NOTIMPL;
}

Platform::HRESULT WScriptObject::GetIDsOfNames(Platform::REFIID, Platform::OLECHAR** names, std::uint32_t count,
                                               Platform::LCID, Platform::DISPID* ids)
{
    if (names == nullptr || ids == nullptr || count == 0)
        return Platform::E_INVALIDARG;
    for (std::uint32_t i = 0; i < count; ++i)
        ids[i] = Platform::DISPID_UNKNOWN;
    if (names[0] == nullptr)
        return Platform::DISP_E_UNKNOWNNAME;
    const std::u16string name(names[0]);
    for (const WScriptDetail::MemberName& member : WScriptDetail::MEMBERS) {
        if (Vorsk::WNoCase::IsEqual(name, member.name)) {
            ids[0] = member.id;
            // Parameters have no names.
            return count == 1 ? Platform::S_OK : Platform::DISP_E_UNKNOWNNAME;
        }
    }
    return Platform::DISP_E_UNKNOWNNAME;
}

Platform::HRESULT WScriptObject::Invoke(Platform::DISPID member, Platform::REFIID, Platform::LCID,
                                        std::uint16_t flags, Platform::DISPPARAMS* parameters,
                                        Platform::VARIANT* result, Platform::EXCEPINFO* exception,
                                        std::uint32_t* argumentError)
{
    try {
        const Platform::DISPPARAMS none{nullptr, nullptr, 0, 0};
        const Platform::DISPPARAMS& given = parameters != nullptr ? *parameters : none;
        if (given.cNamedArgs != 0)
            return Platform::DISP_E_NONAMEDARGS;
        if (given.cArgs != 0 && given.rgvarg == nullptr)
            return Platform::E_INVALIDARG;
        const bool method = (flags & Platform::DISPATCH_METHOD) != 0;
        const bool get = (flags & Platform::DISPATCH_PROPERTYGET) != 0;
        switch (member) {
        case CREATE_OBJECT:
        case ECHO:
        case QUIT:
            // Methods only: reading one as a property finds nothing, so
            // scripts see a function.
            if (!method)
                return Platform::DISP_E_MEMBERNOTFOUND;
            break;
        case ARGUMENTS:
            if (!get)
                return Platform::DISP_E_MEMBERNOTFOUND;
            break;
        default:
            return Platform::DISP_E_MEMBERNOTFOUND;
        }
        // After Quit nothing runs through this object: every member unwinds
        // the script again.
        if (m_QuitCode.has_value())
            return RaiseInScript(exception, QUIT_UNWINDING, WScriptDetail::QUIT_TEXT);
        switch (member) {
        case CREATE_OBJECT:
            return CreateObject(given, result, exception, argumentError);
        case ECHO:
            return Echo(given, exception, argumentError);
        case QUIT:
            return Quit(given, exception, argumentError);
        default:
            if (given.cArgs != 0)
                return Platform::DISP_E_BADPARAMCOUNT;
            return Arguments(result);
        }
    } catch (const std::bad_alloc&) {
        return Platform::E_OUTOFMEMORY;
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

Platform::HRESULT WScriptObject::CreateObject(const Platform::DISPPARAMS& parameters, Platform::VARIANT* result,
                                              Platform::EXCEPINFO* exception, std::uint32_t* argumentError)
{
    if (parameters.cArgs != 1)
        return Platform::DISP_E_BADPARAMCOUNT;
    Platform::VARIANT name;
    Platform::VariantInit(&name);
    if (Platform::FAILED(
            Platform::VariantChangeType(&name, &WScriptDetail::ArgumentAt(parameters, 0), 0, Platform::VT_BSTR))) {
        if (argumentError != nullptr)
            *argumentError = 0;
        return Platform::DISP_E_TYPEMISMATCH;
    }
    const std::u16string progId(name.bstrVal != nullptr ? name.bstrVal : u"", Platform::SysStringLen(name.bstrVal));
    Platform::VariantClear(&name);

    Platform::CLSID clsid;
    Platform::HRESULT code = VorskCOM::CLSIDFromProgID(progId.c_str(), &clsid);
    Platform::IDispatch* object = nullptr;
    if (Platform::SUCCEEDED(code))
        code = VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, Platform::IID_IDispatch,
                                          reinterpret_cast<void**>(&object));
    if (Platform::FAILED(code) || object == nullptr) {
        if (object != nullptr)
            object->Release();
        if (Platform::SUCCEEDED(code))
            code = Platform::E_NOINTERFACE;
        return RaiseInScript(exception, code,
                             u"Cannot create the object \"" + progId + u"\": " + WScriptDetail::CodeText(code));
    }
    if (result == nullptr) {
        object->Release();
        return Platform::S_OK;
    }
    Platform::VariantClear(result);
    result->vt = Platform::VT_DISPATCH;
    result->pdispVal = object;
    return Platform::S_OK;
}

Platform::HRESULT WScriptObject::Echo(const Platform::DISPPARAMS& parameters, Platform::EXCEPINFO*,
                                      std::uint32_t* argumentError)
{
    // The whole line is made before any of it is written: a value without
    // a text prints nothing.
    std::u16string line;
    for (std::uint32_t i = 0; i < parameters.cArgs; ++i) {
        std::u16string text;
        if (!WScriptDetail::EchoText(WScriptDetail::ArgumentAt(parameters, i), text)) {
            if (argumentError != nullptr)
                *argumentError = parameters.cArgs - 1 - i;
            return Platform::DISP_E_TYPEMISMATCH;
        }
        if (i != 0)
            line += u' ';
        line += text;
    }
    // A terminal is shown the text, never a sequence to obey.
    const std::string narrow = Platform::NarrowToUtf8(line);
    m_Output << (m_Terminal ? Platform::VisibleText(narrow, true) : narrow) << '\n';
    m_Output.flush();
    return Platform::S_OK;
}

Platform::HRESULT WScriptObject::Quit(const Platform::DISPPARAMS& parameters, Platform::EXCEPINFO* exception,
                                      std::uint32_t* argumentError)
{
    if (parameters.cArgs > 1)
        return Platform::DISP_E_BADPARAMCOUNT;
    std::int32_t code = 0;
    if (parameters.cArgs == 1 && !WScriptDetail::Missing(WScriptDetail::ArgumentAt(parameters, 0))) {
        const Platform::VARIANT& given = WScriptDetail::ArgumentAt(parameters, 0);
        if (given.vt != Platform::VT_EMPTY) {
            Platform::VARIANT number;
            Platform::VariantInit(&number);
            const Platform::HRESULT converted = Platform::VariantChangeType(&number, &given, 0, Platform::VT_I4);
            if (Platform::FAILED(converted)) {
                if (argumentError != nullptr)
                    *argumentError = 0;
                return converted;
            }
            code = number.lVal;
        }
    }
    m_QuitCode = code;
    return RaiseInScript(exception, QUIT_UNWINDING, WScriptDetail::QUIT_TEXT);
}

Platform::HRESULT WScriptObject::Arguments(Platform::VARIANT* result)
{
    if (result == nullptr)
        return Platform::S_OK;
    Platform::SAFEARRAY* array =
        Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, static_cast<std::uint32_t>(m_Arguments.size()));
    if (array == nullptr)
        return Platform::E_OUTOFMEMORY;
    for (std::size_t i = 0; i < m_Arguments.size(); ++i) {
        Platform::VARIANT word;
        Platform::VariantInit(&word);
        word.vt = Platform::VT_BSTR;
        word.bstrVal =
            Platform::SysAllocStringLen(m_Arguments[i].data(), static_cast<std::uint32_t>(m_Arguments[i].size()));
        const std::int32_t index = static_cast<std::int32_t>(i);
        const Platform::HRESULT stored = Platform::SafeArrayPutElement(array, &index, &word);
        Platform::VariantClear(&word);
        if (Platform::FAILED(stored)) {
            Platform::SafeArrayDestroy(array);
            return stored;
        }
    }
    Platform::VariantClear(result);
    result->vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
    result->parray = array;
    return Platform::S_OK;
}

} // namespace VorskCOM::Script
