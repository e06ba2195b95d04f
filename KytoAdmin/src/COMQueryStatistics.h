#pragma once
// COMQueryStatistics: the query statistics of a period as one answer to
// code 25 gave them, a read-only snapshot that the root makes for every
// IAdmin::GetQueryStatistics: the four counts (the unsigned 32-bit
// figures as they stand), the four averages, and the top keywords and
// collections in the answer's order, handed out as arrays of new item
// objects (COMTopKeyword, COMTopCollection) at every read. It never asks
// the instance again.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <InstanceHelper/QueryStatisticsRecords.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMQueryStatistics
    : public VorskCOM::DispatchObject<COMQueryStatistics, QueryStatistics, IQueryStatistics, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_NumberOfQueries(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfCorrectedQueries(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfErroneousQueries(std::int32_t* count) override;
    Platform::HRESULT get_NumberOfUnsuccessfulQueries(std::int32_t* count) override;
    Platform::HRESULT get_AverageQueriesPerDay(double* average) override;
    Platform::HRESULT get_AverageResponseTime(double* average) override;
    Platform::HRESULT get_AverageKeywordCount(double* average) override;
    Platform::HRESULT get_AverageResultCount(double* average) override;
    // An array of VT_DISPATCH items from 0, empty (never null) for none.
    Platform::HRESULT get_TopKeywords(Platform::SAFEARRAY** keywords) override;
    Platform::HRESULT get_TopCollections(Platform::SAFEARRAY** collections) override;

    // Copies the whole answer, under the object's lock.
    void Fill(const Tolvan::ResultQueryStatistics& result);
    // The copy, read under the object's lock.
    Tolvan::ResultQueryStatistics Result() const;

private:
    Tolvan::ResultQueryStatistics m_Result;
};

} // namespace KytoAdmin
