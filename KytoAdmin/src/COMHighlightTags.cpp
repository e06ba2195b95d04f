#include "COMHighlightTags.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMHighlightTags::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IHighlightTags>(),
                                               {VorskCOM::DispatchMethod<&IHighlightTags::Add>(u"Add", 6)});
    return table;
}

void COMHighlightTags::LoadShared(const SectionPtr& section, const HighlighterLock& lock, COMAdmin* parent,
                                  const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes)
{
    std::lock_guard<std::recursive_mutex> shared(*lock);
    std::lock_guard<std::recursive_mutex> own(ObjectLock());
    m_Shared = lock;
    Load(section, false, ConfigHelpers::QH_TYPE_HIGHLIGHT_TAG, parent, connection, changes);
    for (const auto& [key, tag] : m_coll)
        tag->Share(lock);
}

std::int32_t COMHighlightTags::NextID() const
{
    std::int64_t largest = IDs().empty() ? -1 : IDs().rbegin()->first;
    std::vector<std::u16string> names;
    Section()->EnumSections(names, SectionType());
    for (const std::u16string& name : names)
        largest = std::max<std::int64_t>(largest, Vorsk::StringToInt(name.data(), name.size(), 10));
    if (largest >= INT32_MAX)
        ThrowError(Platform::E_UNEXPECTED);
    return static_cast<std::int32_t>(largest + 1);
}

Platform::HRESULT COMHighlightTags::Add(Platform::BSTR start, Platform::BSTR end, IHighlightTag** tag)
{
    return UnderHighlighterLock(m_Shared, [&] {
        return MethodBoundary(*this, [&] {
            CheckValid();
            if (start == nullptr || end == nullptr || tag == nullptr)
                ThrowError(Platform::E_POINTER);
            if (*start == u'\0' || Platform::SysStringLen(start) == 0 || *end == u'\0' ||
                Platform::SysStringLen(end) == 0)
                ThrowError(Platform::E_INVALIDARG);
            *tag = nullptr;
            const std::int32_t id = NextID();
            // A loaded tag named by a number may hold the new ID's key.
            const std::u16string key = IDText(id);
            if (m_coll.count(key) != 0)
                KytoAdmin::ReportError<COMHighlightTags>(KYTOADMIN_MESSAGE(Messages::NAME_ALREADY_USED, key),
                                                         KYTOADMIN_E_NAME_ALREADY_USED);
            COMHighlightTag* created = nullptr;
            AddElementUndoableAt(&created, std::u16string(), id, [&](COMHighlightTag& added) {
                added.Share(m_Shared);
                VorskCOM::Check(added.put_Start(start));
                VorskCOM::Check(added.put_End(end));
            });
            *tag = created;
            return Platform::S_OK;
        });
    });
}

Platform::HRESULT COMHighlightTags::Remove(std::int32_t id)
{
    return UnderHighlighterLock(m_Shared, [&] { return AdminIDCollection::Remove(id); });
}

Platform::HRESULT COMHighlightTags::RemoveAll()
{
    return UnderHighlighterLock(m_Shared, [&] { return AdminIDCollection::RemoveAll(); });
}

} // namespace KytoAdmin
