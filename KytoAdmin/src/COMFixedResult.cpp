#include "COMFixedResult.h"

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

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

Platform::HRESULT COMFixedResult::get_FixedQueriesForResults(Platform::IDispatch** queries)
{
    return MethodBoundary(*this, [&] {
        ChildCollection(m_Queries, ConfigHelpers::SECTION_TYPE_QUERIES, ConfigHelpers::SECTION_TYPE_QUERY);
        HandOutChild<IFixedQueriesForResults>(m_Queries, queries);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMFixedResult::get_FixedResultsForQueries(Platform::IDispatch** results)
{
    return MethodBoundary(*this, [&] {
        ChildCollection(m_Results, ConfigHelpers::SECTION_TYPE_RESULTS, ConfigHelpers::SECTION_TYPE_RESULT);
        HandOutChild<IFixedResultsForQueries>(m_Results, results);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMFixedResult::get_Enabled(Platform::VARIANT_BOOL* enabled)
{
    return GetBoolProperty(ConfigHelpers::ENABLED_NAME, enabled);
}

Platform::HRESULT COMFixedResult::put_Enabled(Platform::VARIANT_BOOL enabled)
{
    return PutBoolProperty(ConfigHelpers::ENABLED_NAME, enabled);
}

Platform::HRESULT COMFixedResult::get_Name(Platform::BSTR* name)
{
    return GetTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMFixedResult::put_Name(Platform::BSTR name)
{
    return PutTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMFixedResult::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

void COMFixedResult::InvalidateChildren()
{
    if (!m_Results.IsNull())
        m_Results->Invalidate();
    if (!m_Queries.IsNull())
        m_Queries->Invalidate();
}

void COMFixedResult::ChangesApplied()
{
    if (!m_Results.IsNull())
        m_Results->ChangesApplied();
    if (!m_Queries.IsNull())
        m_Queries->ChangesApplied();
}

} // namespace KytoAdmin
