#include "COMStatistics.h"

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMStatistics::Table()
{
    static const VorskCOM::DispatchTable table{};
    return table;
}

void COMStatistics::Fill(const Tolvan::ResultRetrieveInformations& result)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Result = result;
}

Tolvan::ResultRetrieveInformations COMStatistics::Result() const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    return m_Result;
}

} // namespace KytoAdmin
