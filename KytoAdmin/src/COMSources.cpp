#include "COMSources.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMSources::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<ISources>(),
                                               {VorskCOM::DispatchMethod<&ISources::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMSources::Add(Platform::BSTR, Platform::BSTR, Platform::BSTR, ISource**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMSources::RemoveSource(std::int32_t id, const RootSchedules& schedules)
{
    if (id < 0 || IDs().count(id) == 0)
        return AdminIDCollection::Remove(id);
    const std::u16string key = IDs().at(id);
    const auto found = this->m_coll.find(key);
    const ItemPtr source = found != this->m_coll.end() ? found->second : ItemPtr();
    if (!source.IsNull())
        source->PrepareRemoval(schedules);
    const Platform::HRESULT removed = AdminIDCollection::Remove(id);
    // A source whose tasks could not be taken stays where it was.
    if (Platform::FAILED(removed) && !source.IsNull() && IDs().count(id) != 0)
        AddItem(key, source);
    return removed;
}

RootSchedules COMSources::Schedules() const
{
    COMAdmin* root = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        root = Parent();
    }
    return SchedulesOfRoot(root);
}

Platform::HRESULT COMSources::Remove(std::int32_t id)
{
    const RootSchedules schedules = Schedules();
    return MethodBoundary(*this, [&] {
        CheckValid();
        return RemoveSource(id, schedules);
    });
}

Platform::HRESULT COMSources::RemoveAll()
{
    const RootSchedules schedules = Schedules();
    return MethodBoundary(*this, [&] {
        CheckValid();
        while (!IDs().empty()) {
            const Platform::HRESULT removed = RemoveSource(IDs().begin()->first, schedules);
            if (Platform::FAILED(removed))
                return removed;
        }
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
