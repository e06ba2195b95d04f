#pragma once
// COMSources: the sources of one collection of a physical index, the
// "Source" sections of the collection's "Sources", kept by name (letter
// case ignored) and ID. The collection element makes and loads it.
//
// Removing a source first takes its scheduled tasks from their schedules
// (the source's BeforeRemove). The schedules come from the root, whose
// lock is taken before this collection's: they are asked for before the
// removal takes any lock of its own. A source whose tasks cannot be taken
// stays whole, in the collection and in the configuration, with nothing
// recorded for it.

#include "COMSource.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMSources : public AdminIDCollection<COMSources, Sources, ISources, COMSource, ISource> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return AdminIDCollection::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_Item(id, item);
    }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminIDCollection::get_Count(count); }
    // A complete source: the section (from a source's defaults, named),
    // its scheme type, its four children's containers, then one starting
    // address per line of `startingAddresses` (blanks around it dropped),
    // each with its default address pattern unless an equal one was added
    // already. A failure after the section was made takes the source out
    // again, its removal recorded after what the addition recorded.
    Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR startingAddresses, Platform::BSTR schemeType,
                          ISource** source) override;
    Platform::HRESULT Remove(std::int32_t id) override;
    Platform::HRESULT RemoveAll() override;

    // RemoveAll with the root's schedules taken beforehand, for a removal
    // that already holds locks below the root's (a collection removing its
    // sources); nothing is asked of the schedules when there is no source.
    KYTOADMIN_EXPORT Platform::HRESULT RemoveAllWith(const RootSchedules& schedules);

private:
    // The root's schedules, asked for without this collection's lock.
    RootSchedules Schedules() const;
    // Takes a failed addition out (tasks taken with `schedules`, none
    // without them); what cannot be taken stays.
    void UndoSource(std::int32_t id, const std::u16string& key, const RootSchedules& schedules);
    // Removes the source of `id` with the template's Remove, its tasks
    // taken with `schedules`; on a failure the source is put back.
    Platform::HRESULT RemoveSource(std::int32_t id, const RootSchedules& schedules);
};

} // namespace KytoAdmin
