/*
 * Answers the property calls on one custom converter by naming the stored value, such as the
 * script path, and leaving the reading or writing to the shared property helpers. The object keeps
 * no copy of the texts, so each getter depends on the key its setter uses. There is no general
 * access by name here, only the typed properties and the lookup of defaults.
 */
#include "COMCustomConverter.h"

#include <KytoAdmin/AdminElementProperties.h>

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

namespace COMCustomConverterDetail {

const std::u16string SCRIPT_PATH = u"ScriptPath";
const std::u16string SCRIPT_LANGUAGE = u"ScriptLanguage";

} // namespace COMCustomConverterDetail

const VorskCOM::DispatchTable& COMCustomConverter::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // Dispatch IDs belong to the interface and not to the member's name: GetPropertyDefault is 5
    // here but 9 on a converter. Clients may hold on to an ID, so a new member should take a free
    // number and leave these as they are.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ICustomConverter::get_Name>(u"Name", 1),
        DispatchGet<&ICustomConverter::get_ID>(u"ID", 2),
        DispatchGet<&ICustomConverter::get_ScriptPath>(u"ScriptPath", 3),
        DispatchPut<&ICustomConverter::put_ScriptPath>(u"ScriptPath", 3),
        DispatchGet<&ICustomConverter::get_ScriptLanguage>(u"ScriptLanguage", 4),
        DispatchPut<&ICustomConverter::put_ScriptLanguage>(u"ScriptLanguage", 4),
        DispatchMethod<&ICustomConverter::GetPropertyDefault>(u"GetPropertyDefault", 5),
    };
    return table;
}

Platform::HRESULT COMCustomConverter::get_Name(Platform::BSTR* name)
{
    return GetTypedText(*this, Tolvan::ConfigHelpers::NAME, name);
}

Platform::HRESULT COMCustomConverter::get_ScriptPath(Platform::BSTR* path)
{
    return GetTypedText(*this, COMCustomConverterDetail::SCRIPT_PATH, path);
}

Platform::HRESULT COMCustomConverter::put_ScriptPath(Platform::BSTR path)
{
    return PutTypedText(*this, COMCustomConverterDetail::SCRIPT_PATH, path);
}

Platform::HRESULT COMCustomConverter::get_ScriptLanguage(Platform::BSTR* language)
{
    return GetTypedText(*this, COMCustomConverterDetail::SCRIPT_LANGUAGE, language);
}

Platform::HRESULT COMCustomConverter::put_ScriptLanguage(Platform::BSTR language)
{
    return PutTypedText(*this, COMCustomConverterDetail::SCRIPT_LANGUAGE, language);
}

Platform::HRESULT COMCustomConverter::GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value)
{
    return KytoAdmin::GetPropertyDefault(*this, name, value);
}

} // namespace KytoAdmin
