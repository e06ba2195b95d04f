// The child collections and report objects of the root: the four
// collections it makes and loads at their first request and keeps until a
// discard, the query-highlighter settings made anew on every request, and
// the two statistics snapshots of the instance's answers.

#include "COMAdmin.h"
#include "COMConverters.h"
#include "COMCustomConverters.h"
#include "COMPhysicalIndexes.h"
#include "COMQueryHighlighterConfig.h"
#include "COMQueryStatistics.h"
#include "COMSchedules.h"
#include "COMStatistics.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/QueryStatisticsRecords.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskCore/VorskDateTime.h>

#include <Platform/OleTime.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMAdminChildrenDetail {

// The subsection `name` of a local section of the root; E_FAIL when the
// root has no such section or it lacks the subsection.
SectionPtr ChildSection(const SectionPtr& parent, const std::u16string& name)
{
    if (parent.IsNull() || !parent->SectionExists(name))
        ThrowError(Platform::E_FAIL);
    return parent->GetSection(name);
}

// A new object of class C with one reference, held.
template <class C>
Vorsk::SmartPtr<C> Create()
{
    C* created = nullptr;
    VorskCOM::Check(C::CreateInstance(&created));
    return Vorsk::SmartPtr<C>(created, false);
}

// Hands `object` out through its interface I with one reference.
template <class I, class C>
void HandOut(C* object, Platform::IDispatch** out)
{
    I* face = object;
    face->AddRef();
    *out = face;
}

// A DATE as the instance's count of seconds, read as UTC.
Vorsk::DateTime UTCDate(Platform::DATE date)
{
    Platform::SYSTEMTIME time{};
    if (!Platform::VariantTimeToSystemTime(date, &time))
        ThrowError(Platform::E_INVALIDARG);
    return Vorsk::DateTime(time, true);
}

// The array of a collections argument: an array VARIANT (held or
// referenced), or a reference to a VARIANT holding one; null otherwise.
Platform::SAFEARRAY* ArrayOf(const Platform::VARIANT& value)
{
    using namespace Platform;
    if ((value.vt & VT_ARRAY) != 0)
        return (value.vt & VT_BYREF) != 0 ? (value.pparray != nullptr ? *value.pparray : nullptr) : value.parray;
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal != nullptr && (value.pvarVal->vt & VT_ARRAY) != 0)
        return ArrayOf(*value.pvarVal);
    return nullptr;
}

} // namespace COMAdminChildrenDetail

// Makes the collection C of `child` at the first call, keeps it before it
// is loaded (a failed load keeps what it built), and hands it out.
#define KYTOADMIN_ROOT_COLLECTION(child, C, I, told, load)                                                           \
    return MethodBoundary(*this, [&] {                                                                                \
        const InstanceConnectionPtr connection = RequireConnection();                                                \
        VorskCOM::CheckPointer(out);                                                                                  \
        *out = nullptr;                                                                                               \
        RootCollection& field = ChildField(child);                                                                    \
        if (!field.Loaded()) {                                                                                        \
            const auto collection = COMAdminChildrenDetail::Create<C>();                                              \
            field = RootCollection::Of<I>(collection.Get(), told);                                                   \
            load;                                                                                                     \
        }                                                                                                             \
        field.object->AddRef();                                                                                       \
        *out = field.object.Get();                                                                                    \
        return Platform::S_OK;                                                                                        \
    })

Platform::HRESULT COMAdmin::get_PhysicalIndexes(Platform::IDispatch** out)
{
    KYTOADMIN_ROOT_COLLECTION(Child::PHYSICAL_INDEXES, COMPhysicalIndexes, IPhysicalIndexes, true,
                              collection->Load(COMAdminChildrenDetail::ChildSection(
                                                   m_RootSection, ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES),
                                               false, ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX, this, connection,
                                               m_PendingChanges));
}

Platform::HRESULT COMAdmin::get_Converters(Platform::IDispatch** out)
{
    KYTOADMIN_ROOT_COLLECTION(Child::CONVERTERS, COMConverters, IConverters, true,
                              collection->Load(COMAdminChildrenDetail::ChildSection(
                                                   m_RootSection, ConfigHelpers::SECTION_NAME_CONVERTERS),
                                               false, ConfigHelpers::SECTION_TYPE_CONVERTER, this, connection,
                                               m_PendingChanges));
}

Platform::HRESULT COMAdmin::get_Schedules(Platform::IDispatch** out)
{
    KYTOADMIN_ROOT_COLLECTION(Child::SCHEDULES, COMSchedules, ISchedules, false,
                              collection->Load(COMAdminChildrenDetail::ChildSection(
                                                   m_GlobalSection, ConfigHelpers::SECTION_TYPE_SCHEDULES),
                                               connection, m_PendingChanges));
}

Platform::HRESULT COMAdmin::get_CustomConverters(Platform::IDispatch** out)
{
    KYTOADMIN_ROOT_COLLECTION(Child::CUSTOM_CONVERTERS, COMCustomConverters, ICustomConverters, false,
                              collection->Load(COMAdminChildrenDetail::ChildSection(
                                                   m_GlobalSection, ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS),
                                               false, ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTER, this, connection,
                                               m_PendingChanges));
}

#undef KYTOADMIN_ROOT_COLLECTION

Platform::HRESULT COMAdmin::get_QueryHighlighterConfig(Platform::IDispatch** config)
{
    return MethodBoundary(*this, [&] {
        const InstanceConnectionPtr connection = RequireConnection();
        VorskCOM::CheckPointer(config);
        *config = nullptr;
        const SectionPtr section =
            COMAdminChildrenDetail::ChildSection(m_RootSection, ConfigHelpers::SECTION_QUERY_HIGHLIGHTER);
        const auto created = COMAdminChildrenDetail::Create<COMQueryHighlighterConfig>();
        created->LoadShared(section, m_HighlighterLock, this, connection, m_PendingChanges);
        COMAdminChildrenDetail::HandOut<IQueryHighlighterConfig>(created.Get(), config);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_Statistics(Platform::VARIANT_BOOL forceRefresh, Platform::IDispatch** statistics)
{
    return MethodBoundary(*this, [&] {
        const InstanceConnectionPtr connection = RequireConnection();
        VorskCOM::CheckPointer(statistics);
        *statistics = nullptr;
        Tolvan::RequestRetrieveInformations request;
        request.SetForceRefresh(forceRefresh != 0);
        Tolvan::ResultRetrieveInformations result;
        SendInstanceRequest(Tolvan::InstanceMessages::RetrieveInformation, request, result, this, connection);
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<COMAdmin>(error, Platform::E_FAIL);
        const auto created = COMAdminChildrenDetail::Create<COMStatistics>();
        created->Fill(result);
        COMAdminChildrenDetail::HandOut<IStatistics>(created.Get(), statistics);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::GetQueryStatistics(Platform::DATE* beginDate, Platform::DATE* endDate,
                                               Platform::VARIANT collections, std::int16_t* physicalIndexId,
                                               Platform::IDispatch** statistics)
{
    return MethodBoundary(*this, [&] {
        if (beginDate == nullptr || endDate == nullptr || physicalIndexId == nullptr || statistics == nullptr)
            ThrowError(Platform::E_POINTER);
        *statistics = nullptr;
        const InstanceConnectionPtr connection = RequireConnection();
        Platform::SAFEARRAY* array = COMAdminChildrenDetail::ArrayOf(collections);
        if (array == nullptr)
            ThrowError(Platform::E_INVALIDARG);
        std::vector<std::u16string> names;
        try {
            VorskCOM::BSTRSafeArray::ConvertToVector(array, names);
        } catch (const VorskCOM::BaseSafeArray::SafeArrayException&) {
            ThrowError(Platform::E_INVALIDARG);
        }
        Tolvan::RequestQueryStatistics request;
        request.SetBeginDate(COMAdminChildrenDetail::UTCDate(*beginDate));
        request.SetEndDate(COMAdminChildrenDetail::UTCDate(*endDate));
        request.SetCollections(names);
        request.SetPhysicalIndexID(static_cast<std::uint16_t>(*physicalIndexId));
        Tolvan::ResultQueryStatistics result;
        SendInstanceRequest(Tolvan::InstanceMessages::QueryStatistics, request, result, this, connection);
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<COMAdmin>(error, Platform::E_FAIL);
        const auto created = COMAdminChildrenDetail::Create<COMQueryStatistics>();
        created->Fill(result);
        COMAdminChildrenDetail::HandOut<IQueryStatistics>(created.Get(), statistics);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
