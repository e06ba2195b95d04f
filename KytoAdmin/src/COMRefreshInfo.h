#pragma once
// COMRefreshInfo: one refresh run of a source as a source-information
// snapshot shows it, with its events (COMEvents of COMEvent). Read-only
// copies, filled once from the crawlers' record right after they are
// made; they never talk to the instance.
//
// Kinds count from 0 (record type 1 to 3, event kind 1 to 8); values
// outside those ranges leave 0. Dates are the stored seconds since 1970
// shown as automation DATEs in UTC; a time before 1970 gives a DATE below
// 25569.0.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <CrawlersEngine/CommandEventInfo.h>
#include <CrawlersEngine/RefreshInfo.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KytoAdmin {

// The DATE of a stored time, in UTC.
KYTOADMIN_EXPORT Platform::DATE VariantTimeOfSeconds(std::int32_t seconds) noexcept;

class KYTOADMIN_EXPORT COMEvent : public VorskCOM::DispatchObject<COMEvent, Event, IEvent, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    void Initialize(const Tolvan::CommandEventInfo& event);

    Platform::HRESULT get_Date(Platform::DATE* date) override;
    Platform::HRESULT get_Type(std::int32_t* type) override;

private:
    std::int32_t m_Date = 0;
    std::int32_t m_Type = 0;
};

class KYTOADMIN_EXPORT COMEvents
    : public VorskCOM::DispatchCollection<COMEvents, Events, IEvents, COMEvent, IEvent, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // One event per record, appended in order.
    void Initialize(const std::vector<Tolvan::CommandEventInfo>& events);

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return DispatchCollection::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return DispatchCollection::get_Count(count); }
    Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item) override
    {
        return DispatchCollection::get_Item(position, item);
    }
};

class KYTOADMIN_EXPORT COMRefreshInfo : public VorskCOM::DispatchObject<COMRefreshInfo, RefreshInfo, IRefreshInfo, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Copies the record, its running time as of now, and its events into
    // a new events collection of its own.
    void Initialize(const Tolvan::RefreshInfo& record);

    Platform::HRESULT get_Type(std::int32_t* type) override;
    Platform::HRESULT get_StartDate(Platform::DATE* date) override;
    Platform::HRESULT get_EndDate(Platform::DATE* date) override;
    Platform::HRESULT get_State(std::int32_t* state) override;
    Platform::HRESULT get_Text(Platform::BSTR* text) override;
    Platform::HRESULT get_Duration(std::int32_t* seconds) override;
    Platform::HRESULT get_Events(IEvents** events) override;

private:
    std::int32_t m_Type = 0;
    std::int32_t m_StartDate = 0;
    std::int32_t m_EndDate = 0;
    std::int32_t m_State = 0;
    std::u16string m_Text;
    std::int32_t m_Duration = 0;
    Vorsk::SmartPtr<COMEvents> m_Events;
};

} // namespace KytoAdmin
