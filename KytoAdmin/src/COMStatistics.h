#pragma once
// COMStatistics: the index statistics of the instance as one answer to
// code 12 gave them, a read-only snapshot that the root makes for every
// IAdmin::get_Statistics. It holds a copy of the whole answer; it never
// asks the instance again.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <InstanceHelper/InstanceInformationRecords.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace KytoAdmin {

class COMStatistics : public VorskCOM::DispatchObject<COMStatistics, Statistics, IStatistics, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Copies the whole answer, under the object's lock.
    KYTOADMIN_EXPORT void Fill(const Tolvan::ResultRetrieveInformations& result);
    // The copy, read under the object's lock.
    KYTOADMIN_EXPORT Tolvan::ResultRetrieveInformations Result() const;

private:
    Tolvan::ResultRetrieveInformations m_Result;
};

} // namespace KytoAdmin
