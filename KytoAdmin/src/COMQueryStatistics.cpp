/*
 * Keeps one query statistics answer and serves it to automation callers. Fill stores the answer;
 * the counts and averages then go through Result, which copies the record under the object lock,
 * and through Copy, which checks the caller's pointer and writes the figure. The two top lists are
 * turned by ItemArray into a new array of new item objects at each read. Fill has to come first,
 * as the getters otherwise show a default-constructed record.
 */
#include "COMQueryStatistics.h"
#include "COMTopCollection.h"
#include "COMTopKeyword.h"

#include <KytoAdmin/AdminHelpers.h>

#include <mutex>

namespace KytoAdmin {

namespace {

// Value is deduced from both the pointer and the figure, so the two types must match exactly; this
// is why the count getters cast to std::int32_t first. The figure is worked out before the
// boundary is entered, so a null pointer is noticed only after the record was read.
template <class Object, class Value>
Platform::HRESULT Copy(const Object& object, Value* out, const Value& value)
{
    return MethodBoundary(object, [&] {
        VorskCOM::CheckPointer(out);
        *out = value;
        return Platform::S_OK;
    });
}

// One new Item per pair, in order, each held by its element as
// VT_DISPATCH through interface I.
template <class Item, class I>
Platform::SAFEARRAY* ItemArray(const Tolvan::ResultQueryStatistics::TopList& list)
{
    // One dimension with lower bound 0: a list of three pairs gets the indexes 0 to 2.
    Platform::SAFEARRAY* array =
        Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, static_cast<std::uint32_t>(list.size()));
    if (array == nullptr)
        ThrowError(Platform::E_OUTOFMEMORY);
    // Until it is returned the array belongs to this function, so a failure in the loop has to
    // free it here.
    try {
        for (std::size_t i = 0; i < list.size(); ++i) {
            Item* created = nullptr;
            VorskCOM::Check(Item::CreateInstance(&created));
            const Vorsk::SmartPtr<Item> item(created, false);
            item->SetItem(list[i].first, list[i].second);
            Platform::VARIANT element;
            Platform::VariantInit(&element);
            // The element only borrows the interface pointer and must not be cleared: VariantClear
            // would release a reference it does not own. The smart pointer keeps the item alive
            // until the array has taken its reference.
            element.vt = Platform::VT_DISPATCH;
            I* face = item.Get();
            element.pdispVal = face;
            const std::int32_t index = static_cast<std::int32_t>(i);
            // The array takes a reference of its own.
            VorskCOM::Check(Platform::SafeArrayPutElement(array, &index, &element));
        }
    } catch (...) {
        // Destroying the array also releases the items already stored: if the third one fails, the
        // first two go with it.
        Platform::SafeArrayDestroy(array);
        throw;
    }
    return array;
}

} // namespace

const VorskCOM::DispatchTable& COMQueryStatistics::Table()
{
    using VorskCOM::DispatchGet;
    using I = IQueryStatistics;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&I::get_NumberOfQueries>(u"NumberOfQueries", 1),
        DispatchGet<&I::get_NumberOfCorrectedQueries>(u"NumberOfCorrectedQueries", 2),
        DispatchGet<&I::get_NumberOfErroneousQueries>(u"NumberOfErroneousQueries", 3),
        DispatchGet<&I::get_NumberOfUnsuccessfulQueries>(u"NumberOfUnsuccessfulQueries", 4),
        DispatchGet<&I::get_AverageQueriesPerDay>(u"AverageQueriesPerDay", 5),
        DispatchGet<&I::get_AverageResponseTime>(u"AverageResponseTime", 6),
        DispatchGet<&I::get_AverageKeywordCount>(u"AverageKeywordCount", 7),
        DispatchGet<&I::get_AverageResultCount>(u"AverageResultCount", 8),
        DispatchGet<&I::get_TopKeywords>(u"TopKeywords", 9),
        DispatchGet<&I::get_TopCollections>(u"TopCollections", 10),
    };
    return table;
}

void COMQueryStatistics::Fill(const Tolvan::ResultQueryStatistics& result)
{
    // The record is replaced as a whole under the lock, so Result gives either the old answer or
    // the new one, not a mixture.
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Result = result;
}

// Returns by value so that the caller can go on reading after the lock is released. Each scalar
// getter therefore copies the full record, top lists included, for one figure.
Tolvan::ResultQueryStatistics COMQueryStatistics::Result() const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    return m_Result;
}

Platform::HRESULT COMQueryStatistics::get_NumberOfQueries(std::int32_t* count)
{
    // The cast keeps the 32 bits, so a count above 2147483647 reads as negative: 4294967295 comes
    // out as -1. The other three counts behave the same way.
    return Copy(*this, count, static_cast<std::int32_t>(Result().GetNumberOfQueries()));
}

Platform::HRESULT COMQueryStatistics::get_NumberOfCorrectedQueries(std::int32_t* count)
{
    return Copy(*this, count, static_cast<std::int32_t>(Result().GetNumberOfCorrectedQueries()));
}

Platform::HRESULT COMQueryStatistics::get_NumberOfErroneousQueries(std::int32_t* count)
{
    return Copy(*this, count, static_cast<std::int32_t>(Result().GetNumberOfErroneousQueries()));
}

Platform::HRESULT COMQueryStatistics::get_NumberOfUnsuccessfulQueries(std::int32_t* count)
{
    return Copy(*this, count, static_cast<std::int32_t>(Result().GetNumberOfUnsuccessfulQueries()));
}

Platform::HRESULT COMQueryStatistics::get_AverageQueriesPerDay(double* average)
{
    // No cast is needed for the averages, which already come as double.
    return Copy(*this, average, Result().GetAverageQueriesPerDay());
}

Platform::HRESULT COMQueryStatistics::get_AverageResponseTime(double* average)
{
    return Copy(*this, average, Result().GetAverageResponseTime());
}

Platform::HRESULT COMQueryStatistics::get_AverageKeywordCount(double* average)
{
    return Copy(*this, average, Result().GetAverageKeywordCount());
}

Platform::HRESULT COMQueryStatistics::get_AverageResultCount(double* average)
{
    return Copy(*this, average, Result().GetAverageResultCount());
}

Platform::HRESULT COMQueryStatistics::get_TopKeywords(Platform::SAFEARRAY** keywords)
{
    // The pointer is written once the array is complete, so a failure leaves the caller's variable
    // untouched. The array then belongs to the caller, who destroys it.
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(keywords);
        *keywords = ItemArray<COMTopKeyword, ITopKeyword>(m_Result.GetTopKeywords());
        return Platform::S_OK;
    });
}

Platform::HRESULT COMQueryStatistics::get_TopCollections(Platform::SAFEARRAY** collections)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(collections);
        *collections = ItemArray<COMTopCollection, ITopCollection>(m_Result.GetTopCollections());
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
