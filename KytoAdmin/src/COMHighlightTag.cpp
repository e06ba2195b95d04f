#include "COMHighlightTag.h"

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMHighlightTag::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IHighlightTag::get_ID>(u"ID", 1),
        DispatchGet<&IHighlightTag::get_Start>(u"Start", 2),
        DispatchPut<&IHighlightTag::put_Start>(u"Start", 2),
        DispatchGet<&IHighlightTag::get_End>(u"End", 3),
        DispatchPut<&IHighlightTag::put_End>(u"End", 3),
    };
    return table;
}

Platform::HRESULT COMHighlightTag::get_Start(Platform::BSTR* start)
{
    return UnderHighlighterLock(m_Shared, [&] { return GetTextProperty(ConfigHelpers::QH_HIGHLIGHT_TAG_START, start); });
}

Platform::HRESULT COMHighlightTag::put_Start(Platform::BSTR start)
{
    return UnderHighlighterLock(m_Shared, [&] { return PutTextProperty(ConfigHelpers::QH_HIGHLIGHT_TAG_START, start); });
}

Platform::HRESULT COMHighlightTag::get_End(Platform::BSTR* end)
{
    return UnderHighlighterLock(m_Shared, [&] { return GetTextProperty(ConfigHelpers::QH_HIGHLIGHT_TAG_END, end); });
}

Platform::HRESULT COMHighlightTag::put_End(Platform::BSTR end)
{
    return UnderHighlighterLock(m_Shared, [&] { return PutTextProperty(ConfigHelpers::QH_HIGHLIGHT_TAG_END, end); });
}

} // namespace KytoAdmin
