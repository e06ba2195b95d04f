#pragma once
// COMStatistics: the index statistics of the instance as one answer to
// code 12 gave them, a read-only snapshot that the root makes for every
// IAdmin::get_Statistics. It holds a copy of the whole answer and works
// every figure out of it at each read; it never asks the instance again.
//
// Three scopes: the whole instance; one physical index (every slice of
// every mirror); one collection of one index, read in the index's first
// slice (lowest mirror, then slice) only, as the instance keeps each
// collection whole in every slice. An index or collection the answer does
// not hold reads 0. Only the low 16 bits of an ID count; counts are the
// unsigned 32-bit figures as they stand (past 2^31 they read negative);
// sizes are the 64-bit byte counts read as signed numbers, as doubles.
//
// Reading a collection's documents to convert or to index enters a zero
// entry for a pair the answer lacks, under the object's lock (it changes
// no sum).

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <InstanceHelper/InstanceInformationRecords.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMStatistics : public VorskCOM::DispatchObject<COMStatistics, Statistics, IStatistics, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_NumberOfDocuments(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfDeletedDocuments(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingDocumentsToAdd(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingDocumentsToDelete(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingDocumentsToConvert(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingDocumentsToIndex(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfPendingTransactions(std::int32_t* count) override;
    Platform::HRESULT get_OriginalDocumentsSize(double* size) override;
    Platform::HRESULT get_DeletedOriginalDocumentsSize(double* size) override;
    // The slices', document store's, link ranking's and container's disk
    // space and the additional space, added as 64-bit numbers.
    Platform::HRESULT get_DiskSpaceUsed(double* size) override;
    Platform::HRESULT get_CollectionNumberOfDocuments(std::int32_t index, std::int32_t collection,
                                                      std::int32_t* count) override;
    Platform::HRESULT get_CollectionNumberOfDeletedDocuments(std::int32_t index, std::int32_t collection,
                                                             std::int32_t* count) override;
    Platform::HRESULT get_CollectionNumberOfPendingDocumentsToAdd(std::int32_t index, std::int32_t collection,
                                                                  std::int32_t* count) override;
    Platform::HRESULT get_CollectionNumberOfPendingDocumentsToDelete(std::int32_t index, std::int32_t collection,
                                                                     std::int32_t* count) override;
    Platform::HRESULT get_CollectionNumberOfPendingDocumentsToConvert(std::int32_t index, std::int32_t collection,
                                                                      std::int32_t* count) override;
    Platform::HRESULT get_CollectionNumberOfPendingDocumentsToIndex(std::int32_t index, std::int32_t collection,
                                                                    std::int32_t* count) override;
    Platform::HRESULT get_CollectionOriginalDocumentsSize(std::int32_t index, std::int32_t collection,
                                                          double* size) override;
    Platform::HRESULT get_CollectionDeletedOriginalDocumentsSize(std::int32_t index, std::int32_t collection,
                                                                 double* size) override;
    Platform::HRESULT get_PhysicalIndexNumberOfDocuments(std::int32_t index, std::int32_t* count) override;
    Platform::HRESULT get_PhysicalIndexNumberOfDeletedDocuments(std::int32_t index, std::int32_t* count) override;
    Platform::HRESULT get_PhysicalIndexNumberOfPendingDocumentsToAdd(std::int32_t index, std::int32_t* count) override;
    Platform::HRESULT get_PhysicalIndexNumberOfPendingDocumentsToDelete(std::int32_t index,
                                                                        std::int32_t* count) override;
    Platform::HRESULT get_PhysicalIndexNumberOfPendingDocumentsToConvert(std::int32_t index,
                                                                         std::int32_t* count) override;
    Platform::HRESULT get_PhysicalIndexNumberOfPendingDocumentsToIndex(std::int32_t index,
                                                                       std::int32_t* count) override;
    Platform::HRESULT get_PhysicalIndexOriginalDocumentsSize(std::int32_t index, double* size) override;
    Platform::HRESULT get_PhysicalIndexDeletedOriginalDocumentsSize(std::int32_t index, double* size) override;
    Platform::HRESULT get_ShrinkCompletionPct(std::int32_t* percent) override;
    Platform::HRESULT get_CommitCompletionPct(std::int32_t* percent) override;
    // In UTC whatever the process's time zone.
    Platform::HRESULT get_StatisticsDateTime(Platform::DATE* date) override;
    // VARIANT_TRUE (-1) when the instance answered from its cache.
    Platform::HRESULT get_CachedStatistics(Platform::VARIANT_BOOL* cached) override;

    // Copies the whole answer, under the object's lock.
    void Fill(const Tolvan::ResultRetrieveInformations& result);
    // The copy, read under the object's lock.
    Tolvan::ResultRetrieveInformations Result() const;

private:
    // The pending entry of (index, collection), entered as zeros when the
    // answer has none.
    const Tolvan::ResultRetrieveInformations::PendingCounts& PendingEntry(std::int32_t index,
                                                                          std::int32_t collection);

    Tolvan::ResultRetrieveInformations m_Result;
};

} // namespace KytoAdmin
