#include "COMFixedResult.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFixedResult::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IFixedResult::get_FixedQueriesForResults>(u"FixedQueriesForResults", 1),
        DispatchGet<&IFixedResult::get_FixedResultsForQueries>(u"FixedResultsForQueries", 2),
        DispatchGet<&IFixedResult::get_Enabled>(u"Enabled", 3).Returns(Platform::VT_BOOL),
        DispatchPut<&IFixedResult::put_Enabled>(u"Enabled", 3).Param(0, Platform::VT_BOOL),
        DispatchGet<&IFixedResult::get_Name>(u"Name", 4),
        DispatchGet<&IFixedResult::get_ID>(u"ID", 5),
        DispatchMethod<&IFixedResult::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 6),
    };
    return table;
}

Platform::HRESULT COMFixedResult::get_FixedQueriesForResults(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMFixedResult::get_FixedResultsForQueries(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMFixedResult::get_Enabled(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMFixedResult::put_Enabled(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMFixedResult::get_Name(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMFixedResult::GetDefaultAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
