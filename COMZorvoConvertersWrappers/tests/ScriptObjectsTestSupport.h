#pragma once
// Helpers of the script object tests: owned BSTRs and VARIANTs, late-bound
// calls by name, the module's entry points, and a sample document.

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappers.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <Platform/ComInterfaces.h>
#include <Platform/ComSafeArray.h>
#include <Platform/ComString.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace ScriptObjectsTesting {

using namespace Platform;

// A BSTR for the length of one call.
class Text {
public:
    Text(std::u16string_view text) : m_Text(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}
    ~Text() { SysFreeString(m_Text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return m_Text; }

private:
    BSTR m_Text;
};

// A result BSTR's text; frees it.
inline std::u16string Take(BSTR text)
{
    std::u16string value(text != nullptr ? text : u"", SysStringLen(text));
    SysFreeString(text);
    return value;
}

// An owned VARIANT.
struct Var {
    VARIANT value;
    Var() { VariantInit(&value); }
    Var(const Vorsk::Variant& from) : value(from.AsWindowsVariant()) {}
    ~Var() { VariantClear(&value); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

// A VT_ARRAY | VT_VARIANT value of texts.
inline void MakeTextArray(VARIANT& value, const std::vector<std::u16string>& texts)
{
    VorskCOM::BSTRSafeArray array(texts);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array.GetSafeArrayAndRelease();
}

// A VT_ARRAY | VT_VARIANT value of `elements`.
inline void MakeArray(VARIANT& value, std::initializer_list<Vorsk::Variant> elements)
{
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(elements.size()));
    VARIANT* slots = nullptr;
    ASSERT_EQ(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&slots)), S_OK);
    for (const Vorsk::Variant& element : elements)
        *slots++ = element.AsWindowsVariant();
    SafeArrayUnaccessData(value.parray);
}

// The texts of an array of variants (the array stays the caller's).
inline std::vector<std::u16string> Texts(SAFEARRAY* array)
{
    std::vector<std::u16string> texts;
    VorskCOM::BSTRSafeArray::ConvertToVector(array, texts);
    return texts;
}

// Invokes `name` on `object` with `flags` and `arguments` in their natural
// order (the value of a put last); the result lands in `result`.
inline HRESULT Call(IDispatch* object, const char16_t* name, std::uint16_t flags,
                    std::initializer_list<const VARIANT*> arguments, VARIANT* result = nullptr,
                    EXCEPINFO* exception = nullptr)
{
    std::u16string copy(name);
    OLECHAR* names[1] = {copy.data()};
    DISPID id = 0;
    const HRESULT found = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(found))
        return found;
    std::vector<VARIANT> slots(arguments.size());
    std::size_t index = arguments.size();
    for (const VARIANT* argument : arguments)
        slots[--index] = *argument; // shallow: the caller keeps ownership
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{slots.data(), nullptr, static_cast<std::uint32_t>(slots.size()), 0};
    if ((flags & DISPATCH_PROPERTYPUT) != 0) {
        parameters.rgdispidNamedArgs = &putId;
        parameters.cNamedArgs = 1;
    }
    EXCEPINFO ignored{};
    std::uint32_t argumentError = 0;
    const HRESULT called = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result,
                                          exception != nullptr ? exception : &ignored, &argumentError);
    if (exception == nullptr) {
        SysFreeString(ignored.bstrSource);
        SysFreeString(ignored.bstrDescription);
        SysFreeString(ignored.bstrHelpFile);
    }
    return called;
}

// One entry point of the module, reached through the module's own handle
// (several servers of the process export the same names).
template <class Function>
Function ModuleEntry(const char* name)
{
    static void* const handle = dlopen(COM_ZORVO_WRAPPERS_MODULE, RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

// A new object of `clsid` made by its class object, as `Interface`.
template <class Interface>
Vorsk::SmartPtr<Interface> CreateByClassObject(const CLSID& clsid)
{
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    const auto getClassObject = ModuleEntry<GetClassObject>("DllGetClassObject");
    IClassFactory* factory = nullptr;
    if (getClassObject == nullptr ||
        FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return {};
    Interface* object = nullptr;
    factory->CreateInstance(nullptr, Interface::uuid, reinterpret_cast<void**>(&object));
    factory->Release();
    return Vorsk::SmartPtr<Interface>(object, false);
}

inline HRESULT CanUnloadNow()
{
    const auto canUnloadNow = ModuleEntry<HRESULT (*)()>("DllCanUnloadNow");
    return canUnloadNow != nullptr ? canUnloadNow() : E_FAIL;
}

// A document with two fields, two sentences and one concept.
inline Vorsk::SmartPtr<COMZorvoConvertersWrappersNS::IDocumentInfo> SampleDocument(
    const std::u16string& uri = u"c:\\docs\\report.final.doc")
{
    COMZorvoConvertersWrappersNS::DocumentFields fields;
    fields[u"Pages"] = Vorsk::Variant(12);
    fields[u"department"] = Vorsk::Variant(u"Sales");
    return COMZorvoConvertersWrappersNS::CreateDocumentInfoSP(
        uri, u"Report", u"Ann", Vorsk::DateTime(86400), u"Reports", u"Share", {u"First sentence.", u"Second one."},
        {u"quarterly report"}, fields);
}

} // namespace ScriptObjectsTesting
