#pragma once
// COMHighlightTags: the highlight tags of the root's "QueryHighlighter",
// the "HighlightTag" sections of its "HighlightTags", unnamed: each is
// keyed by its ID's decimal text, and keys are ordered by the numbers they
// read as ("2" before "10"; "010" finds 10, "abc" looks for 0).
//
// Every settings object makes a collection of its own over the one shared
// section, so a collection's ID index may lag behind the section: a new tag
// takes 1 + the largest ID of both, and a section already there is refused
// (message 12). Additions and removals take the root's highlighter lock
// first (HighlighterLock.h), and hand it to the tags.

#include "COMHighlightTag.h"
#include "HighlighterLock.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

#include <VorskBase/VorskString.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMHighlightTags
    : public AdminIDCollection<COMHighlightTags, HighlightTags, IHighlightTags, COMHighlightTag, IHighlightTag,
                               Vorsk::NumericStringSorterT<std::u16string>> {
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
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminIDCollection::get_Count(count); }
    // Start and End are written through the new tag's own properties (each
    // recorded when it differs from the definition's default).
    Platform::HRESULT Add(Platform::BSTR start, Platform::BSTR end, IHighlightTag** tag) override;
    Platform::HRESULT Remove(std::int32_t id) override;
    Platform::HRESULT RemoveAll() override;
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }

    // Binds the collection to `section` ("HighlightTags") and loads its
    // tags from the instance, all under `lock`, which the tags share.
    void LoadShared(const SectionPtr& section, const HighlighterLock& lock, COMAdmin* parent,
                    const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes);

private:
    // 1 + the largest ID of the index and of the section's tags; 0 for none.
    std::int32_t NextID() const;

    HighlighterLock m_Shared = NewHighlighterLock();
};

} // namespace KytoAdmin
