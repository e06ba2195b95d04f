#include "COMQueryHighlighterConfig.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMQueryHighlighterConfig::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IQueryHighlighterConfig::get_UseStemming>(u"UseStemming", 1).Returns(Platform::VT_BOOL),
        DispatchPut<&IQueryHighlighterConfig::put_UseStemming>(u"UseStemming", 1).Param(0, Platform::VT_BOOL),
        DispatchGet<&IQueryHighlighterConfig::get_UseStopWords>(u"UseStopWords", 2).Returns(Platform::VT_BOOL),
        DispatchPut<&IQueryHighlighterConfig::put_UseStopWords>(u"UseStopWords", 2).Param(0, Platform::VT_BOOL),
        DispatchGet<&IQueryHighlighterConfig::get_IgnoreAccents>(u"IgnoreAccents", 3).Returns(Platform::VT_BOOL),
        DispatchPut<&IQueryHighlighterConfig::put_IgnoreAccents>(u"IgnoreAccents", 3).Param(0, Platform::VT_BOOL),
        DispatchGet<&IQueryHighlighterConfig::get_ThreadCount>(u"ThreadCount", 4),
        DispatchPut<&IQueryHighlighterConfig::put_ThreadCount>(u"ThreadCount", 4),
        DispatchGet<&IQueryHighlighterConfig::get_ResultHeaderFilePath>(u"ResultHeaderFilePath", 5),
        DispatchPut<&IQueryHighlighterConfig::put_ResultHeaderFilePath>(u"ResultHeaderFilePath", 5),
        DispatchGet<&IQueryHighlighterConfig::get_HighlightTags>(u"HighlightTags", 6),
    };
    return table;
}

Platform::HRESULT COMQueryHighlighterConfig::get_UseStemming(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::put_UseStemming(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::get_UseStopWords(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::put_UseStopWords(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::get_IgnoreAccents(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::put_IgnoreAccents(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::get_ThreadCount(std::int32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::put_ThreadCount(std::int32_t)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::get_ResultHeaderFilePath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::put_ResultHeaderFilePath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMQueryHighlighterConfig::get_HighlightTags(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
