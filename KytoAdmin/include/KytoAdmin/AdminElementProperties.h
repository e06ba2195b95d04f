#pragma once
// The properties of an administration element as its COM methods run
// them: each a value of the element's section, read or written through
// the value helpers (AdminValueHelpers.h) inside the method boundary, under
// the element's lock.
//
// Typed properties (the interface's own, one value each):
//   1. the value's name joins the element's typed names (every call, also
//      one that fails in the next steps);
//   2. no connection: KYTOADMIN_E_NOT_CONNECTED, no error information;
//   3. an invalid element: message 8 "The object is invalid.";
//   4. the read or the write of the value helpers.
// By-name methods (GetAdvancedProperty, SetAdvancedProperty):
//   the connection, then the validity; a null name E_POINTER; a name of the
//   typed names message 18 "Use the property %1 on the object instead."
//   with E_FAIL (so the same call works on an element whose property of
//   that name has not run); then the value helpers' typed read, or the
//   write of a VARIANT converted by the value's rule.
// Defaults (GetPropertyDefault): the connection, then the validity, then
// code 4 for the section's definitions path; no typed-name check.
// Definition texts (the XML element of a record definition, a metadata
// field's name and value), whose objects keep no typed names: a read
// checks the validity, the out pointer, the section and the value, and
// the connection last; a write checks the validity and writes, with no
// connection needed.
//
// T is an AdminElement class; the functions answer the method's HRESULT.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <Platform/ComString.h>
#include <Platform/ComVariant.h>

#include <cstdint>
#include <string>

namespace KytoAdmin {

// Steps 2 and 3 above.
template <class T>
void CheckConnectedAndValid(const T& element)
{
    if (element.Connection().IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    element.CheckValid();
}

// Steps 1 to 3 above.
template <class T>
void TypedPropertyFrame(T& element, const std::u16string& name)
{
    element.RegisterDedicated(name);
    CheckConnectedAndValid(element);
}

template <class T>
Platform::HRESULT GetTypedText(T& element, const std::u16string& name, Platform::BSTR* text)
{
    return MethodBoundary(element, [&] {
        TypedPropertyFrame(element, name);
        GetConfigValue(element.Section(), name, &element, text);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT PutTypedText(T& element, const std::u16string& name, Platform::BSTR text)
{
    return MethodBoundary(element, [&] {
        TypedPropertyFrame(element, name);
        PutConfigValue(element.Section(), element.PendingChanges(), name, &element, text);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT GetTypedInt(T& element, const std::u16string& name, std::int32_t* number)
{
    return MethodBoundary(element, [&] {
        TypedPropertyFrame(element, name);
        GetConfigInt(element.Section(), name, &element, number);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT PutTypedInt(T& element, const std::u16string& name, std::int32_t number)
{
    return MethodBoundary(element, [&] {
        TypedPropertyFrame(element, name);
        PutConfigInt(element.Section(), element.PendingChanges(), name, &element, number);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT GetTypedBool(T& element, const std::u16string& name, Platform::VARIANT_BOOL* flag)
{
    return MethodBoundary(element, [&] {
        TypedPropertyFrame(element, name);
        GetConfigBool(element.Section(), name, &element, flag);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT PutTypedBool(T& element, const std::u16string& name, Platform::VARIANT_BOOL flag)
{
    return MethodBoundary(element, [&] {
        TypedPropertyFrame(element, name);
        PutConfigBool(element.Section(), element.PendingChanges(), name, &element, flag);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT GetDefinitionText(T& element, const std::u16string& name, Platform::BSTR* text)
{
    return MethodBoundary(element, [&] {
        element.CheckValid();
        VorskCOM::CheckPointer(text);
        ValueHelpersDetail::CheckSection(element.Section());
        ValueHelpersDetail::CheckValueExists<T>(*element.Section(), name);
        if (element.Connection().IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        GetConfigValue(element.Section(), name, &element, text);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT PutDefinitionText(T& element, const std::u16string& name, Platform::BSTR text)
{
    return MethodBoundary(element, [&] {
        element.CheckValid();
        PutConfigValue(element.Section(), element.PendingChanges(), name, &element, text);
        return Platform::S_OK;
    });
}

namespace ElementPropertiesDetail {

// The by-name frame: connection, validity, a null name, a typed name.
template <class T>
void ByNameFrame(const T& element, Platform::BSTR name)
{
    CheckConnectedAndValid(element);
    VorskCOM::CheckPointer(name);
    element.CheckNotDedicated(std::u16string(name, Platform::SysStringLen(name)));
}

} // namespace ElementPropertiesDetail

template <class T>
Platform::HRESULT GetPropertyByName(T& element, Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(element, [&] {
        ElementPropertiesDetail::ByNameFrame(element, name);
        GetConfigProperty(element.Section(), name, &element, value);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT SetPropertyByName(T& element, Platform::BSTR name, const Platform::VARIANT& value)
{
    return MethodBoundary(element, [&] {
        ElementPropertiesDetail::ByNameFrame(element, name);
        PutConfigProperty(element.Section(), element.PendingChanges(), name, &element, value);
        return Platform::S_OK;
    });
}

template <class T>
Platform::HRESULT GetPropertyDefault(T& element, Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(element, [&] {
        CheckConnectedAndValid(element);
        GetDefaultConfigValue(element.Section(), element.Connection(), name, &element, value);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
