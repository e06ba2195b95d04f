#include "COMFixedResultForQueries.h"

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMFixedResultForQueries::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    using I = IFixedResultForQueries;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&I::get_URI>(u"URI", 1),
        DispatchPut<&I::put_URI>(u"URI", 1),
        DispatchGet<&I::get_Rank>(u"Rank", 2),
        DispatchPut<&I::put_Rank>(u"Rank", 2),
        DispatchGet<&I::get_ID>(u"ID", 3),
        DispatchGet<&I::get_CollectionID>(u"CollectionID", 4),
        DispatchPut<&I::put_CollectionID>(u"CollectionID", 4),
        DispatchGet<&I::get_SourceID>(u"SourceID", 5),
        DispatchPut<&I::put_SourceID>(u"SourceID", 5),
        DispatchMethod<&I::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 6),
    };
    return table;
}

Platform::HRESULT COMFixedResultForQueries::get_URI(Platform::BSTR* address)
{
    return GetTextProperty(ConfigHelpers::XML_URI_NAME, address);
}

Platform::HRESULT COMFixedResultForQueries::put_URI(Platform::BSTR address)
{
    return PutTextProperty(ConfigHelpers::XML_URI_NAME, address);
}

Platform::HRESULT COMFixedResultForQueries::get_Rank(std::int32_t* rank)
{
    return GetIntProperty(ConfigHelpers::RANK_NAME, rank);
}

Platform::HRESULT COMFixedResultForQueries::put_Rank(std::int32_t rank)
{
    return PutIntProperty(ConfigHelpers::RANK_NAME, rank);
}

Platform::HRESULT COMFixedResultForQueries::get_CollectionID(std::int32_t* id)
{
    return GetIntProperty(ConfigHelpers::COLLECTIONID_NAME, id);
}

Platform::HRESULT COMFixedResultForQueries::put_CollectionID(std::int32_t id)
{
    return PutIntProperty(ConfigHelpers::COLLECTIONID_NAME, id);
}

Platform::HRESULT COMFixedResultForQueries::get_SourceID(std::int32_t* id)
{
    return GetIntProperty(ConfigHelpers::SOURCEID_NAME, id);
}

Platform::HRESULT COMFixedResultForQueries::put_SourceID(std::int32_t id)
{
    return PutIntProperty(ConfigHelpers::SOURCEID_NAME, id);
}

Platform::HRESULT COMFixedResultForQueries::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

} // namespace KytoAdmin
