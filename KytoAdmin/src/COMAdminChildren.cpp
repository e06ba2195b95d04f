// The child collections and report objects of the root; their classes
// come with the object model of the index, conversion and scheduling
// settings.

#include "COMAdmin.h"

namespace KytoAdmin {

Platform::HRESULT COMAdmin::get_PhysicalIndexes(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Converters(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Schedules(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_CustomConverters(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Statistics(Platform::VARIANT_BOOL, Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::GetQueryStatistics(Platform::DATE*, Platform::DATE*, Platform::VARIANT, std::int16_t*, Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_QueryHighlighterConfig(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
