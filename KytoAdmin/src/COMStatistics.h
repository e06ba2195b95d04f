#pragma once
// COMStatistics: the index statistics of the instance as one answer to
// code 12 gave them, a read-only snapshot that the root makes for every
// IAdmin::get_Statistics. It holds a copy of the whole answer; it never
// asks the instance again. It gives the instance's totals.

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

    Platform::HRESULT get_NumberOfDocuments(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfDeletedDocuments(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingDocumentsToAdd(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingDocumentsToDelete(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingDocumentsToConvert(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingDocumentsToIndex(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingTransactions(std::int32_t* count) override;
    Platform::HRESULT get_OriginalDocumentsSize(double* bytes) override;
    Platform::HRESULT get_DeletedOriginalDocumentsSize(double* bytes) override;
    Platform::HRESULT get_DiskSpaceUsed(double* bytes) override;

private:
    // A count of the copy as a long (the unsigned figure as it stands).
    Platform::HRESULT Count(std::int32_t* count,
                            std::uint32_t (Tolvan::ResultRetrieveInformations::*figure)() const);
    // A size of the copy as a double.
    Platform::HRESULT Size(double* bytes, std::uint64_t (Tolvan::ResultRetrieveInformations::*figure)() const);

    Tolvan::ResultRetrieveInformations m_Result;
};

} // namespace KytoAdmin
