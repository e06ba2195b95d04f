#include "COMStatistics.h"

#include <KytoAdmin/AdminHelpers.h>

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMStatistics::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IStatistics::get_NumberOfDocuments>(u"NumberOfDocuments", 1),
        DispatchGet<&IStatistics::get_NumberOfDeletedDocuments>(u"NumberOfDeletedDocuments", 2),
        DispatchGet<&IStatistics::get_NumberOfPendingDocumentsToAdd>(u"NumberOfPendingDocumentsToAdd", 3),
        DispatchGet<&IStatistics::get_NumberOfPendingDocumentsToDelete>(u"NumberOfPendingDocumentsToDelete", 4),
        DispatchGet<&IStatistics::get_NumberOfPendingDocumentsToConvert>(u"NumberOfPendingDocumentsToConvert", 5),
        DispatchGet<&IStatistics::get_NumberOfPendingDocumentsToIndex>(u"NumberOfPendingDocumentsToIndex", 6),
        DispatchGet<&IStatistics::get_NumberOfPendingTransactions>(u"NumberOfPendingTransactions", 7),
        DispatchGet<&IStatistics::get_OriginalDocumentsSize>(u"OriginalDocumentsSize", 8),
        DispatchGet<&IStatistics::get_DeletedOriginalDocumentsSize>(u"DeletedOriginalDocumentsSize", 9),
        DispatchGet<&IStatistics::get_DiskSpaceUsed>(u"DiskSpaceUsed", 10),
    };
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

Platform::HRESULT COMStatistics::Count(std::int32_t* count,
                                       std::uint32_t (Tolvan::ResultRetrieveInformations::*figure)() const)
{
    // Under the object's lock (MethodBoundary).
    return MethodBoundary(*this, [&] {
        const std::uint32_t value = (m_Result.*figure)();
        VorskCOM::CheckPointer(count);
        *count = static_cast<std::int32_t>(value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMStatistics::Size(double* bytes,
                                      std::uint64_t (Tolvan::ResultRetrieveInformations::*figure)() const)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(bytes);
        *bytes = static_cast<double>(static_cast<std::int64_t>((m_Result.*figure)()));
        return Platform::S_OK;
    });
}

Platform::HRESULT COMStatistics::get_NumberOfDocuments(std::int32_t* count)
{
    return Count(count, &Tolvan::ResultRetrieveInformations::NumberOfDocuments);
}

Platform::HRESULT COMStatistics::get_NumberOfDeletedDocuments(std::int32_t* count)
{
    return Count(count, &Tolvan::ResultRetrieveInformations::NumberOfDeletedDocuments);
}

Platform::HRESULT COMStatistics::get_NumberOfPendingDocumentsToAdd(std::int32_t* count)
{
    return Count(count, &Tolvan::ResultRetrieveInformations::NumberOfPendingDocumentsToAdd);
}

Platform::HRESULT COMStatistics::get_NumberOfPendingDocumentsToDelete(std::int32_t* count)
{
    return Count(count, &Tolvan::ResultRetrieveInformations::NumberOfPendingDocumentsToDelete);
}

Platform::HRESULT COMStatistics::get_NumberOfPendingDocumentsToConvert(std::int32_t* count)
{
    return Count(count, &Tolvan::ResultRetrieveInformations::NumberOfPendingDocumentsToConvert);
}

Platform::HRESULT COMStatistics::get_NumberOfPendingDocumentsToIndex(std::int32_t* count)
{
    return Count(count, &Tolvan::ResultRetrieveInformations::NumberOfPendingDocumentsToIndex);
}

Platform::HRESULT COMStatistics::get_NumberOfPendingTransactions(std::int32_t* count)
{
    return Count(count, &Tolvan::ResultRetrieveInformations::NumberOfPendingTransactions);
}

Platform::HRESULT COMStatistics::get_OriginalDocumentsSize(double* bytes)
{
    return Size(bytes, &Tolvan::ResultRetrieveInformations::OriginalDocumentsSize);
}

Platform::HRESULT COMStatistics::get_DeletedOriginalDocumentsSize(double* bytes)
{
    return Size(bytes, &Tolvan::ResultRetrieveInformations::DeletedOriginalDocumentsSize);
}

Platform::HRESULT COMStatistics::get_DiskSpaceUsed(double* bytes)
{
    return Size(bytes, &Tolvan::ResultRetrieveInformations::DiskSpaceUsed);
}

} // namespace KytoAdmin
