#include "COMTopKeyword.h"

#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMTopKeyword::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ITopKeyword::get_Keyword>(u"Keyword", 1),
        DispatchGet<&ITopKeyword::get_Value>(u"Value", 2),
    };
    return table;
}

void COMTopKeyword::SetItem(const std::u16string& text, double value)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Text = text;
    m_Value = value;
}

Platform::HRESULT COMTopKeyword::get_Keyword(Platform::BSTR* keyword)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(keyword);
        *keyword = ValueHelpersDetail::NewBstr(m_Text);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTopKeyword::get_Value(double* value)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(value);
        *value = m_Value;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
