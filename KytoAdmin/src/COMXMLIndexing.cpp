#include "COMXMLIndexing.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMXMLIndexing::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IXMLIndexing::get_IncludeExternalEntities>(u"IncludeExternalEntities", 1).Returns(Platform::VT_BOOL),
        DispatchPut<&IXMLIndexing::put_IncludeExternalEntities>(u"IncludeExternalEntities", 1).Param(0, Platform::VT_BOOL),
        DispatchGet<&IXMLIndexing::get_DocumentDefinitions>(u"DocumentDefinitions", 2),
    };
    return table;
}

Platform::HRESULT COMXMLIndexing::get_IncludeExternalEntities(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMXMLIndexing::put_IncludeExternalEntities(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMXMLIndexing::get_DocumentDefinitions(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
