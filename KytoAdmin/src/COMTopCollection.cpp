#include "COMTopCollection.h"

#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMTopCollection::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ITopCollection::get_Name>(u"Name", 1),
        DispatchGet<&ITopCollection::get_Value>(u"Value", 2),
    };
    return table;
}

void COMTopCollection::SetItem(const std::u16string& text, double value)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Text = text;
    m_Value = value;
}

Platform::HRESULT COMTopCollection::get_Name(Platform::BSTR* name)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(name);
        *name = ValueHelpersDetail::NewBstr(m_Text);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTopCollection::get_Value(double* value)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(value);
        *value = m_Value;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
