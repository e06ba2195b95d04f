/*
 * Adds and removes the collections of an index on top of the shared ID collection. Add fills in a
 * new element inside an undoable step, so a half-made one isn't left behind. Both removal methods
 * first fetch the root's schedules, then pass them through RemoveCollection to the element, which
 * needs them when its sources go.
 */
#include "COMCollections.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMCollections::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<ICollections>(),
                                               {VorskCOM::DispatchMethod<&ICollections::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMCollections::Add(Platform::BSTR name, Platform::BSTR description, ICollection** collection)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (name == nullptr || description == nullptr || collection == nullptr)
            ThrowError(Platform::E_POINTER);
        // A name that starts with a null character counts as missing, even if its stored length is
        // above zero.
        if (*name == u'\0' || Platform::SysStringLen(name) == 0)
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        *collection = nullptr;
        const std::u16string text(description, Platform::SysStringLen(description));
        COMCollection* created = nullptr;
        AddElementUndoable(&created, std::u16string(name, Platform::SysStringLen(name)), true,
                           [&](COMCollection& added) {
                               if (Platform::FAILED(added.put_Description(description)))
                                   KytoAdmin::ReportError<COMCollections>(
                                       KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, text), Platform::E_INVALIDARG);
                               // Called for its side effect of making the "Sources" section. The
                               // reference handed out isn't needed and is released at once, before
                               // the result is checked.
                               Platform::IDispatch* sources = nullptr;
                               const Platform::HRESULT read = added.get_Sources(&sources);
                               if (sources != nullptr)
                                   sources->Release();
                               if (read != Platform::S_OK)
                                   KytoAdmin::ReportError<COMCollections>(
                                       KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, u"get_Sources"), read);
                           });
        *collection = created;
        return Platform::S_OK;
    });
}

RootSchedules COMCollections::Schedules() const
{
    COMAdmin* root = nullptr;
    {
        // Held only while the parent pointer is read, so this lock is free again when the root is
        // asked.
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        root = Parent();
    }
    return SchedulesOfRoot(root);
}

Platform::HRESULT COMCollections::RemoveCollection(std::int32_t id, const RootSchedules& schedules)
{
    // A negative or unknown ID goes straight to the base method, which decides the result.
    if (id < 0 || IDs().count(id) == 0)
        return AdminIDCollection::Remove(id);
    // The key is copied and the element held by a smart pointer, because the base Remove may drop
    // both and a failed removal needs them to put the element back.
    const std::u16string key = IDs().at(id);
    const auto found = this->m_coll.find(key);
    const ItemPtr collection = found != this->m_coll.end() ? found->second : ItemPtr();
    if (!collection.IsNull())
        collection->PrepareRemoval(schedules);
    const Platform::HRESULT removed = AdminIDCollection::Remove(id);
    // A collection whose sources could not even be read stays where it was.
    if (Platform::FAILED(removed) && !collection.IsNull() && IDs().count(id) != 0)
        AddItem(key, collection);
    return removed;
}

Platform::HRESULT COMCollections::Remove(std::int32_t id)
{
    const RootSchedules schedules = Schedules();
    return MethodBoundary(*this, [&] {
        CheckValid();
        return RemoveCollection(id, schedules);
    });
}

Platform::HRESULT COMCollections::RemoveAll()
{
    const RootSchedules schedules = Schedules();
    return MethodBoundary(*this, [&] {
        CheckValid();
        // Looks up the first ID afresh each round, since a removal changes the map. The first
        // failure ends the loop: if 3 goes and 7 then fails, 3 stays removed and 7 remains with
        // the rest.
        while (!IDs().empty()) {
            const Platform::HRESULT removed = RemoveCollection(IDs().begin()->first, schedules);
            if (Platform::FAILED(removed))
                return removed;
        }
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
