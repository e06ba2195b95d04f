/*
 * Answers the property calls on one converter by passing the object itself and the name of a
 * stored value to the shared property helpers. Nothing is cached in this class, so a getter and
 * its setter meet only in the section's value, which both must address by the same constant.
 * Script clients reach the same methods through the dispatch table, and values without a typed
 * property go by name through the advanced calls.
 */
#include "COMConverter.h"

#include <KytoAdmin/AdminElementProperties.h>

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

namespace COMConverterDetail {

// Keys of the values inside the converter's section, as handed to the helpers. The table below
// spells the same words again as the member names callers use, so changing a key here does not
// rename the property, it only makes the property look for another stored value.
const std::u16string DESCRIPTION = u"Description";
const std::u16string HOST_NAME = u"HostName";
const std::u16string TEMP_PATH = u"TempPath";
const std::u16string NUMBER_OF_THREADS = u"NumberOfThreads";

} // namespace COMConverterDetail

const VorskCOM::DispatchTable& COMConverter::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // Built once, at the first call, and then shared by the objects of the class. A get and a put
    // of one property carry the same dispatch ID, as COM expects: HostName is 4 for both. Name and
    // ID have no put entry, so late-bound callers can only read them.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IConverter::get_Name>(u"Name", 1),
        DispatchGet<&IConverter::get_ID>(u"ID", 2),
        DispatchGet<&IConverter::get_Description>(u"Description", 3),
        DispatchPut<&IConverter::put_Description>(u"Description", 3),
        DispatchGet<&IConverter::get_HostName>(u"HostName", 4),
        DispatchPut<&IConverter::put_HostName>(u"HostName", 4),
        DispatchGet<&IConverter::get_TempPath>(u"TempPath", 5),
        DispatchPut<&IConverter::put_TempPath>(u"TempPath", 5),
        DispatchGet<&IConverter::get_NumberOfThreads>(u"NumberOfThreads", 6),
        DispatchPut<&IConverter::put_NumberOfThreads>(u"NumberOfThreads", 6),
        DispatchMethod<&IConverter::GetAdvancedProperty>(u"GetAdvancedProperty", 7),
        DispatchMethod<&IConverter::SetAdvancedProperty>(u"SetAdvancedProperty", 8),
        DispatchMethod<&IConverter::GetPropertyDefault>(u"GetPropertyDefault", 9),
    };
    return table;
}

Platform::HRESULT COMConverter::get_Name(Platform::BSTR* name)
{
    return GetTypedText(*this, Tolvan::ConfigHelpers::NAME, name);
}

Platform::HRESULT COMConverter::get_Description(Platform::BSTR* description)
{
    return GetTypedText(*this, COMConverterDetail::DESCRIPTION, description);
}

Platform::HRESULT COMConverter::put_Description(Platform::BSTR description)
{
    return PutTypedText(*this, COMConverterDetail::DESCRIPTION, description);
}

Platform::HRESULT COMConverter::get_HostName(Platform::BSTR* host)
{
    return GetTypedText(*this, COMConverterDetail::HOST_NAME, host);
}

Platform::HRESULT COMConverter::put_HostName(Platform::BSTR host)
{
    return PutTypedText(*this, COMConverterDetail::HOST_NAME, host);
}

Platform::HRESULT COMConverter::get_TempPath(Platform::BSTR* path)
{
    return GetTypedText(*this, COMConverterDetail::TEMP_PATH, path);
}

Platform::HRESULT COMConverter::put_TempPath(Platform::BSTR path)
{
    return PutTypedText(*this, COMConverterDetail::TEMP_PATH, path);
}

Platform::HRESULT COMConverter::get_NumberOfThreads(std::int32_t* count)
{
    return GetTypedInt(*this, COMConverterDetail::NUMBER_OF_THREADS, count);
}

Platform::HRESULT COMConverter::put_NumberOfThreads(std::int32_t count)
{
    return PutTypedInt(*this, COMConverterDetail::NUMBER_OF_THREADS, count);
}

Platform::HRESULT COMConverter::GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetPropertyByName(*this, name, value);
}

Platform::HRESULT COMConverter::SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value)
{
    return SetPropertyByName(*this, name, value);
}

Platform::HRESULT COMConverter::GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value)
{
    // The namespace must be written out: inside this method the plain name finds the member
    // itself, which hides the free function and takes no object argument.
    return KytoAdmin::GetPropertyDefault(*this, name, value);
}

} // namespace KytoAdmin
