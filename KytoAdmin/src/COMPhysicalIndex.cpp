#include "COMPhysicalIndex.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMPhysicalIndex::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IPhysicalIndex::get_Name>(u"Name", 1),
        DispatchGet<&IPhysicalIndex::get_ID>(u"ID", 2),
        DispatchGet<&IPhysicalIndex::get_Mirrors>(u"Mirrors", 3),
        DispatchGet<&IPhysicalIndex::get_Collections>(u"Collections", 4),
        DispatchGet<&IPhysicalIndex::get_FieldAliases>(u"FieldAliases", 5),
        DispatchGet<&IPhysicalIndex::get_FixedResults>(u"FixedResults", 6),
        DispatchMethod<&IPhysicalIndex::GetAdvancedProperty>(u"GetAdvancedProperty", 7),
        DispatchMethod<&IPhysicalIndex::SetAdvancedProperty>(u"SetAdvancedProperty", 8),
        DispatchMethod<&IPhysicalIndex::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 9),
        DispatchGet<&IPhysicalIndex::get_Thesaurus>(u"Thesaurus", 10),
    };
    return table;
}

Platform::HRESULT COMPhysicalIndex::get_Name(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::get_Mirrors(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::get_Collections(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::get_FieldAliases(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::get_FixedResults(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::GetAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::SetAdvancedProperty(Platform::BSTR, Platform::VARIANT)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::GetDefaultAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::get_Thesaurus(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMPhysicalIndex::put_Name(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
