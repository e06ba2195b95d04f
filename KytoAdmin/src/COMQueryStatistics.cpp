#include "COMQueryStatistics.h"

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMQueryStatistics::Table()
{
    static const VorskCOM::DispatchTable table{};
    return table;
}

void COMQueryStatistics::Fill(const Tolvan::ResultQueryStatistics& result)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Result = result;
}

Tolvan::ResultQueryStatistics COMQueryStatistics::Result() const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    return m_Result;
}

} // namespace KytoAdmin
