#include "COMMirror.h"

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMMirror::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IMirror::get_Name>(u"Name", 1),
        DispatchGet<&IMirror::get_ID>(u"ID", 2),
        DispatchGet<&IMirror::get_Description>(u"Description", 3),
        DispatchPut<&IMirror::put_Description>(u"Description", 3),
        DispatchGet<&IMirror::get_Slices>(u"Slices", 4),
        DispatchMethod<&IMirror::GetAdvancedProperty>(u"GetAdvancedProperty", 5),
        DispatchMethod<&IMirror::SetAdvancedProperty>(u"SetAdvancedProperty", 6),
        DispatchMethod<&IMirror::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 7),
    };
    return table;
}

Platform::HRESULT COMMirror::get_Name(Platform::BSTR* name)
{
    return GetTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMMirror::put_Name(Platform::BSTR name)
{
    return PutTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMMirror::get_Description(Platform::BSTR* description)
{
    return GetTextProperty(ConfigHelpers::DESCRIPTION_NAME, description);
}

Platform::HRESULT COMMirror::put_Description(Platform::BSTR description)
{
    return PutTextProperty(ConfigHelpers::DESCRIPTION_NAME, description);
}

Platform::HRESULT COMMirror::get_Slices(Platform::IDispatch** slices)
{
    return MethodBoundary(*this, [&] {
        ChildCollection(m_Slices, ConfigHelpers::SECTION_TYPE_SLICES, ConfigHelpers::SECTION_TYPE_SLICE);
        HandOutChild<ISlices>(m_Slices, slices);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMMirror::GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetAdvancedValue(name, value);
}

Platform::HRESULT COMMirror::SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value)
{
    return SetAdvancedValue(name, value);
}

Platform::HRESULT COMMirror::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

void COMMirror::InvalidateChildren()
{
    if (!m_Slices.IsNull())
        m_Slices->Invalidate();
}

void COMMirror::ChangesApplied()
{
    if (!m_Slices.IsNull())
        m_Slices->ChangesApplied();
}

} // namespace KytoAdmin
