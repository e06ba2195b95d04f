/*
 * Every property here reads or writes one value of the bound section, inside a call to
 * UnderHighlighterLock with m_Shared. LoadShared has to run before the properties are used: it
 * replaces the private lock made with the object by the one it is given and binds the section. The
 * highlight tags are a child object built at the first read from a subsection, loaded with the
 * same lock and kept in m_Tags for later reads.
 */
#include "COMQueryHighlighterConfig.h"

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMQueryHighlighterConfig::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // The get and the put of a property share one ID, and the kind of the call tells them apart.
    // The flags name VT_BOOL outright because a VARIANT_BOOL is a 16-bit integer, so its C++ type
    // alone would not mark it as a Boolean. HighlightTags has no put: the collection can be read
    // but not replaced.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IQueryHighlighterConfig::get_UseStemming>(u"UseStemming", 1).Returns(Platform::VT_BOOL),
        DispatchPut<&IQueryHighlighterConfig::put_UseStemming>(u"UseStemming", 1).Param(0, Platform::VT_BOOL),
        DispatchGet<&IQueryHighlighterConfig::get_UseStopWords>(u"UseStopWords", 2).Returns(Platform::VT_BOOL),
        DispatchPut<&IQueryHighlighterConfig::put_UseStopWords>(u"UseStopWords", 2).Param(0, Platform::VT_BOOL),
        DispatchGet<&IQueryHighlighterConfig::get_IgnoreAccents>(u"IgnoreAccents", 3).Returns(Platform::VT_BOOL),
        DispatchPut<&IQueryHighlighterConfig::put_IgnoreAccents>(u"IgnoreAccents", 3).Param(0, Platform::VT_BOOL),
        DispatchGet<&IQueryHighlighterConfig::get_ThreadCount>(u"ThreadCount", 4),
        DispatchPut<&IQueryHighlighterConfig::put_ThreadCount>(u"ThreadCount", 4),
        DispatchGet<&IQueryHighlighterConfig::get_ResultHeaderFilePath>(u"ResultHeaderFilePath", 5),
        DispatchPut<&IQueryHighlighterConfig::put_ResultHeaderFilePath>(u"ResultHeaderFilePath", 5),
        DispatchGet<&IQueryHighlighterConfig::get_HighlightTags>(u"HighlightTags", 6),
    };
    return table;
}

void COMQueryHighlighterConfig::LoadShared(const SectionPtr& section, const HighlighterLock& lock, COMAdmin* parent,
                                           const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes)
{
    // Locks the mutex passed in, since m_Shared still holds the object's private one at this
    // point. The shared lock comes before the object's own, the same order the properties follow;
    // the reverse order here could deadlock with a property call on another thread.
    std::lock_guard<std::recursive_mutex> shared(*lock);
    std::lock_guard<std::recursive_mutex> own(ObjectLock());
    // From here on the properties wait for the other holders of this lock. Both mutexes stay held
    // until Load has returned, so the lock and the section change together.
    m_Shared = lock;
    Load(section, false, parent, connection, changes);
}

Platform::HRESULT COMQueryHighlighterConfig::get_UseStemming(Platform::VARIANT_BOOL* use)
{
    return UnderHighlighterLock(m_Shared, [&] { return GetBoolProperty(ConfigHelpers::QH_USE_STEMMING, use); });
}

Platform::HRESULT COMQueryHighlighterConfig::put_UseStemming(Platform::VARIANT_BOOL use)
{
    return UnderHighlighterLock(m_Shared, [&] { return PutBoolProperty(ConfigHelpers::QH_USE_STEMMING, use); });
}

Platform::HRESULT COMQueryHighlighterConfig::get_UseStopWords(Platform::VARIANT_BOOL* use)
{
    return UnderHighlighterLock(m_Shared, [&] { return GetBoolProperty(ConfigHelpers::QH_USE_STOPWORDS, use); });
}

Platform::HRESULT COMQueryHighlighterConfig::put_UseStopWords(Platform::VARIANT_BOOL use)
{
    return UnderHighlighterLock(m_Shared, [&] { return PutBoolProperty(ConfigHelpers::QH_USE_STOPWORDS, use); });
}

Platform::HRESULT COMQueryHighlighterConfig::get_IgnoreAccents(Platform::VARIANT_BOOL* ignore)
{
    return UnderHighlighterLock(m_Shared, [&] { return GetBoolProperty(ConfigHelpers::QH_IGNORE_ACCENTS, ignore); });
}

Platform::HRESULT COMQueryHighlighterConfig::put_IgnoreAccents(Platform::VARIANT_BOOL ignore)
{
    return UnderHighlighterLock(m_Shared, [&] { return PutBoolProperty(ConfigHelpers::QH_IGNORE_ACCENTS, ignore); });
}

Platform::HRESULT COMQueryHighlighterConfig::get_ThreadCount(std::int32_t* count)
{
    return UnderHighlighterLock(m_Shared, [&] { return GetIntProperty(ConfigHelpers::QH_THREAD_COUNT, count); });
}

Platform::HRESULT COMQueryHighlighterConfig::put_ThreadCount(std::int32_t count)
{
    // The count goes on as given; this level sets no range for it.
    return UnderHighlighterLock(m_Shared, [&] { return PutIntProperty(ConfigHelpers::QH_THREAD_COUNT, count); });
}

Platform::HRESULT COMQueryHighlighterConfig::get_ResultHeaderFilePath(Platform::BSTR* path)
{
    return UnderHighlighterLock(m_Shared,
                                [&] { return GetTextProperty(ConfigHelpers::QH_RESULT_HEADER_FILE_PATH, path); });
}

Platform::HRESULT COMQueryHighlighterConfig::put_ResultHeaderFilePath(Platform::BSTR path)
{
    return UnderHighlighterLock(m_Shared,
                                [&] { return PutTextProperty(ConfigHelpers::QH_RESULT_HEADER_FILE_PATH, path); });
}

Platform::HRESULT COMQueryHighlighterConfig::get_HighlightTags(Platform::IDispatch** tags)
{
    return UnderHighlighterLock(m_Shared, [&] {
        // The boundary sits inside the shared lock, so an error thrown while the tags are made is
        // turned into the returned code before that lock is let go.
        return MethodBoundary(*this, [&] {
            if (m_Tags.IsNull()) {
                // Tested before anything is created, so a missing subsection ends the call with
                // m_Tags still null.
                if (!Section()->SectionExists(ConfigHelpers::QH_TYPE_HIGHLIGHT_TAGS))
                    ThrowError(Platform::E_UNEXPECTED);
                COMHighlightTags* created = nullptr;
                VorskCOM::Check(COMHighlightTags::CreateInstance(&created));
                // The smart pointer holds the new collection while it loads, so a throw from
                // LoadShared releases it. The load passes m_Shared on, which puts the tags under
                // the same lock as these settings.
                const Vorsk::SmartPtr<COMHighlightTags> made(created, false);
                // Kept once loaded: a failed load leaves nothing behind.
                made->LoadShared(Section()->GetSection(ConfigHelpers::QH_TYPE_HIGHLIGHT_TAGS), m_Shared, Parent(),
                                 Connection(), PendingChanges());
                m_Tags = made;
            }
            // Later reads come straight here and hand out the same collection object, not a copy.
            HandOutChild<IHighlightTags>(m_Tags, tags);
            return Platform::S_OK;
        });
    });
}

} // namespace KytoAdmin
