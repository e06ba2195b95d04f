#pragma once
// COMQueryStatistics: the query statistics of a period as one answer to
// code 25 gave them, a read-only snapshot that the root makes for every
// IAdmin::GetQueryStatistics. It holds a copy of the whole answer; it
// never asks the instance again.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <InstanceHelper/QueryStatisticsRecords.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace KytoAdmin {

class COMQueryStatistics : public VorskCOM::DispatchObject<COMQueryStatistics, QueryStatistics, IQueryStatistics, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Copies the whole answer, under the object's lock.
    KYTOADMIN_EXPORT void Fill(const Tolvan::ResultQueryStatistics& result);
    // The copy, read under the object's lock.
    KYTOADMIN_EXPORT Tolvan::ResultQueryStatistics Result() const;

private:
    Tolvan::ResultQueryStatistics m_Result;
};

} // namespace KytoAdmin
