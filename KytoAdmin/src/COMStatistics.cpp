#include "COMStatistics.h"

#include <KytoAdmin/AdminHelpers.h>

#include <mutex>

namespace KytoAdmin {

namespace {

using Information = Tolvan::ResultRetrieveInformations;

std::uint16_t Low16(std::int32_t id)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(id) & 0xFFFF);
}

// A count as the interface returns it: the 32 bits as they stand.
std::int32_t AsLong(std::uint32_t count)
{
    return static_cast<std::int32_t>(count);
}

// A byte count as a signed 64-bit number, then a double.
double AsSize(std::uint64_t bytes)
{
    return static_cast<double>(static_cast<std::int64_t>(bytes));
}

// A count: worked out first, then stored (E_POINTER for no `out`).
template <class Object, class Compute>
Platform::HRESULT Count(const Object& object, std::int32_t* out, Compute&& compute)
{
    return MethodBoundary(object, [&] {
        const std::int32_t value = compute();
        VorskCOM::CheckPointer(out);
        *out = value;
        return Platform::S_OK;
    });
}

// A size (or any double): `out` checked before the figure is worked out.
template <class Object, class Compute>
Platform::HRESULT Size(const Object& object, double* out, Compute&& compute)
{
    return MethodBoundary(object, [&] {
        VorskCOM::CheckPointer(out);
        *out = compute();
        return Platform::S_OK;
    });
}

} // namespace

const VorskCOM::DispatchTable& COMStatistics::Table()
{
    using VorskCOM::DispatchGet;
    using I = IStatistics;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&I::get_NumberOfDocuments>(u"NumberOfDocuments", 1),
        DispatchGet<&I::get_NumberOfDeletedDocuments>(u"NumberOfDeletedDocuments", 2),
        DispatchGet<&I::get_NumberOfPendingDocumentsToAdd>(u"NumberOfPendingDocumentsToAdd", 3),
        DispatchGet<&I::get_NumberOfPendingDocumentsToDelete>(u"NumberOfPendingDocumentsToDelete", 4),
        DispatchGet<&I::get_NumberOfPendingDocumentsToConvert>(u"NumberOfPendingDocumentsToConvert", 5),
        DispatchGet<&I::get_NumberOfPendingDocumentsToIndex>(u"NumberOfPendingDocumentsToIndex", 6),
        DispatchGet<&I::get_NumberOfPendingTransactions>(u"NumberOfPendingTransactions", 7),
        DispatchGet<&I::get_OriginalDocumentsSize>(u"OriginalDocumentsSize", 8),
        DispatchGet<&I::get_DeletedOriginalDocumentsSize>(u"DeletedOriginalDocumentsSize", 9),
        DispatchGet<&I::get_DiskSpaceUsed>(u"DiskSpaceUsed", 10),
        DispatchGet<&I::get_CollectionNumberOfDocuments>(u"CollectionNumberOfDocuments", 11),
        DispatchGet<&I::get_CollectionNumberOfDeletedDocuments>(u"CollectionNumberOfDeletedDocuments", 12),
        DispatchGet<&I::get_CollectionNumberOfPendingDocumentsToAdd>(u"CollectionNumberOfPendingDocumentsToAdd", 13),
        DispatchGet<&I::get_CollectionNumberOfPendingDocumentsToDelete>(u"CollectionNumberOfPendingDocumentsToDelete",
                                                                        14),
        DispatchGet<&I::get_CollectionNumberOfPendingDocumentsToConvert>(
            u"CollectionNumberOfPendingDocumentsToConvert", 15),
        DispatchGet<&I::get_CollectionNumberOfPendingDocumentsToIndex>(u"CollectionNumberOfPendingDocumentsToIndex",
                                                                       16),
        DispatchGet<&I::get_CollectionOriginalDocumentsSize>(u"CollectionOriginalDocumentsSize", 17),
        DispatchGet<&I::get_CollectionDeletedOriginalDocumentsSize>(u"CollectionDeletedOriginalDocumentsSize", 18),
        DispatchGet<&I::get_PhysicalIndexNumberOfDocuments>(u"PhysicalIndexNumberOfDocuments", 19),
        DispatchGet<&I::get_PhysicalIndexNumberOfDeletedDocuments>(u"PhysicalIndexNumberOfDeletedDocuments", 20),
        DispatchGet<&I::get_PhysicalIndexNumberOfPendingDocumentsToAdd>(u"PhysicalIndexNumberOfPendingDocumentsToAdd",
                                                                        21),
        DispatchGet<&I::get_PhysicalIndexNumberOfPendingDocumentsToDelete>(
            u"PhysicalIndexNumberOfPendingDocumentsToDelete", 22),
        DispatchGet<&I::get_PhysicalIndexNumberOfPendingDocumentsToConvert>(
            u"PhysicalIndexNumberOfPendingDocumentsToConvert", 23),
        DispatchGet<&I::get_PhysicalIndexNumberOfPendingDocumentsToIndex>(
            u"PhysicalIndexNumberOfPendingDocumentsToIndex", 24),
        DispatchGet<&I::get_PhysicalIndexOriginalDocumentsSize>(u"PhysicalIndexOriginalDocumentsSize", 25),
        DispatchGet<&I::get_PhysicalIndexDeletedOriginalDocumentsSize>(u"PhysicalIndexDeletedOriginalDocumentsSize",
                                                                       26),
        DispatchGet<&I::get_ShrinkCompletionPct>(u"ShrinkCompletionPct", 27),
        DispatchGet<&I::get_CommitCompletionPct>(u"CommitCompletionPct", 28),
        DispatchGet<&I::get_StatisticsDateTime>(u"StatisticsDateTime", 29).Returns(Platform::VT_DATE),
        DispatchGet<&I::get_CachedStatistics>(u"CachedStatistics", 30).Returns(Platform::VT_BOOL),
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

const Information::PendingCounts& COMStatistics::PendingEntry(std::int32_t index, std::int32_t collection)
{
    const Information::PendingKey key(Low16(index), Low16(collection));
    const Information::PendingMap& pending = m_Result.GetPendingDocumentsStatistics();
    const auto found = pending.find(key);
    if (found != pending.end())
        return found->second;
    Information::PendingMap entered = pending;
    entered.emplace(key, Information::PendingCounts(0, 0));
    m_Result.SetPendingDocumentsStatistics(entered);
    return m_Result.GetPendingDocumentsStatistics().at(key);
}

// ---- The whole instance ----

Platform::HRESULT COMStatistics::get_NumberOfDocuments(std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfDocuments()); });
}

Platform::HRESULT COMStatistics::get_NumberOfDeletedDocuments(std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfDeletedDocuments()); });
}

Platform::HRESULT COMStatistics::get_NumberOfPendingDocumentsToAdd(std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingDocumentsToAdd()); });
}

Platform::HRESULT COMStatistics::get_NumberOfPendingDocumentsToDelete(std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingDocumentsToDelete()); });
}

Platform::HRESULT COMStatistics::get_NumberOfPendingDocumentsToConvert(std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingDocumentsToConvert()); });
}

Platform::HRESULT COMStatistics::get_NumberOfPendingDocumentsToIndex(std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingDocumentsToIndex()); });
}

Platform::HRESULT COMStatistics::get_NumberOfPendingTransactions(std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingTransactions()); });
}

Platform::HRESULT COMStatistics::get_OriginalDocumentsSize(double* size)
{
    return Size(*this, size, [&] { return AsSize(m_Result.OriginalDocumentsSize()); });
}

Platform::HRESULT COMStatistics::get_DeletedOriginalDocumentsSize(double* size)
{
    return Size(*this, size, [&] { return AsSize(m_Result.DeletedOriginalDocumentsSize()); });
}

Platform::HRESULT COMStatistics::get_DiskSpaceUsed(double* size)
{
    return Size(*this, size, [&] {
        return AsSize(m_Result.KIEStatistics().GetTotalDiskSpaceUsed() + m_Result.GetAdditionalDiskSpaceUsed());
    });
}

// ---- One collection of one physical index ----

Platform::HRESULT COMStatistics::get_CollectionNumberOfDocuments(std::int32_t index, std::int32_t collection,
                                                                 std::int32_t* count)
{
    return Count(*this, count,
                 [&] { return AsLong(m_Result.NumberOfDocuments(Low16(index), Low16(collection))); });
}

Platform::HRESULT COMStatistics::get_CollectionNumberOfDeletedDocuments(std::int32_t index, std::int32_t collection,
                                                                        std::int32_t* count)
{
    return Count(*this, count,
                 [&] { return AsLong(m_Result.NumberOfDeletedDocuments(Low16(index), Low16(collection))); });
}

Platform::HRESULT COMStatistics::get_CollectionNumberOfPendingDocumentsToAdd(std::int32_t index,
                                                                             std::int32_t collection,
                                                                             std::int32_t* count)
{
    return Count(*this, count,
                 [&] { return AsLong(m_Result.NumberOfPendingDocumentsToAdd(Low16(index), Low16(collection))); });
}

Platform::HRESULT COMStatistics::get_CollectionNumberOfPendingDocumentsToDelete(std::int32_t index,
                                                                                std::int32_t collection,
                                                                                std::int32_t* count)
{
    return Count(*this, count,
                 [&] { return AsLong(m_Result.NumberOfPendingDocumentsToDelete(Low16(index), Low16(collection))); });
}

Platform::HRESULT COMStatistics::get_CollectionNumberOfPendingDocumentsToConvert(std::int32_t index,
                                                                                 std::int32_t collection,
                                                                                 std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(PendingEntry(index, collection).first); });
}

Platform::HRESULT COMStatistics::get_CollectionNumberOfPendingDocumentsToIndex(std::int32_t index,
                                                                               std::int32_t collection,
                                                                               std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(PendingEntry(index, collection).second); });
}

Platform::HRESULT COMStatistics::get_CollectionOriginalDocumentsSize(std::int32_t index, std::int32_t collection,
                                                                     double* size)
{
    return Size(*this, size, [&] { return AsSize(m_Result.OriginalDocumentsSize(Low16(index), Low16(collection))); });
}

Platform::HRESULT COMStatistics::get_CollectionDeletedOriginalDocumentsSize(std::int32_t index,
                                                                            std::int32_t collection, double* size)
{
    return Size(*this, size,
                [&] { return AsSize(m_Result.DeletedOriginalDocumentsSize(Low16(index), Low16(collection))); });
}

// ---- One physical index ----

Platform::HRESULT COMStatistics::get_PhysicalIndexNumberOfDocuments(std::int32_t index, std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfDocuments(Low16(index))); });
}

Platform::HRESULT COMStatistics::get_PhysicalIndexNumberOfDeletedDocuments(std::int32_t index, std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfDeletedDocuments(Low16(index))); });
}

Platform::HRESULT COMStatistics::get_PhysicalIndexNumberOfPendingDocumentsToAdd(std::int32_t index,
                                                                                std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingDocumentsToAdd(Low16(index))); });
}

Platform::HRESULT COMStatistics::get_PhysicalIndexNumberOfPendingDocumentsToDelete(std::int32_t index,
                                                                                   std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingDocumentsToDelete(Low16(index))); });
}

Platform::HRESULT COMStatistics::get_PhysicalIndexNumberOfPendingDocumentsToConvert(std::int32_t index,
                                                                                    std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingDocumentsToConvert(Low16(index))); });
}

Platform::HRESULT COMStatistics::get_PhysicalIndexNumberOfPendingDocumentsToIndex(std::int32_t index,
                                                                                  std::int32_t* count)
{
    return Count(*this, count, [&] { return AsLong(m_Result.NumberOfPendingDocumentsToIndex(Low16(index))); });
}

Platform::HRESULT COMStatistics::get_PhysicalIndexOriginalDocumentsSize(std::int32_t index, double* size)
{
    return Size(*this, size, [&] { return AsSize(m_Result.OriginalDocumentsSize(Low16(index))); });
}

Platform::HRESULT COMStatistics::get_PhysicalIndexDeletedOriginalDocumentsSize(std::int32_t index, double* size)
{
    return Size(*this, size, [&] { return AsSize(m_Result.DeletedOriginalDocumentsSize(Low16(index))); });
}

// ---- The rest ----

Platform::HRESULT COMStatistics::get_ShrinkCompletionPct(std::int32_t* percent)
{
    return Count(*this, percent, [&] { return m_Result.ShrinkCompletionPct(); });
}

Platform::HRESULT COMStatistics::get_CommitCompletionPct(std::int32_t* percent)
{
    return Count(*this, percent, [&] { return m_Result.CommitCompletionPct(); });
}

Platform::HRESULT COMStatistics::get_StatisticsDateTime(Platform::DATE* date)
{
    return Size(*this, date, [&] { return m_Result.GetStatisticsDateTime().AsVariantTimeUTC(); });
}

Platform::HRESULT COMStatistics::get_CachedStatistics(Platform::VARIANT_BOOL* cached)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(cached);
        *cached = m_Result.GetCachedStatistics() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
