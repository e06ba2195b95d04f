#include "COMFixedQueryForResults.h"

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMFixedQueryForResults::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    using I = IFixedQueryForResults;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&I::get_Value>(u"Value", 1),
        DispatchPut<&I::put_Value>(u"Value", 1),
        DispatchGet<&I::get_ID>(u"ID", 2),
        DispatchMethod<&I::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 3),
    };
    return table;
}

Platform::HRESULT COMFixedQueryForResults::get_Value(Platform::BSTR* text)
{
    return GetTextProperty(ConfigHelpers::VALUE_NAME, text);
}

Platform::HRESULT COMFixedQueryForResults::put_Value(Platform::BSTR text)
{
    return PutTextProperty(ConfigHelpers::VALUE_NAME, text);
}

Platform::HRESULT COMFixedQueryForResults::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

} // namespace KytoAdmin
