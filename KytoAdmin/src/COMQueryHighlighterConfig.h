#pragma once
// COMQueryHighlighterConfig: the query-highlighter settings, an
// administration element over the root's "QueryHighlighter" section, made
// anew by every IAdmin::get_QueryHighlighterConfig: stemming, stop words,
// accent folding, the thread count, the result header file's path (only
// the path: the file is never opened here), and the highlight tags, whose
// collection is made and loaded at the first read and then kept.
//
// Every settings object of one root works on the same section: a write
// through one shows through the others at once. Each read and write takes
// the root's highlighter lock before the object's own (HighlighterLock.h).
// Nothing invalidates the object; the root's apply and discard leave it
// showing what its section holds.

#include "COMHighlightTags.h"
#include "HighlighterLock.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMQueryHighlighterConfig
    : public AdminElement<COMQueryHighlighterConfig, QueryHighlighterConfig, IQueryHighlighterConfig, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_UseStemming(Platform::VARIANT_BOOL* use) override;
    // Any nonzero flag is true (so are the other two).
    Platform::HRESULT put_UseStemming(Platform::VARIANT_BOOL use) override;
    Platform::HRESULT get_UseStopWords(Platform::VARIANT_BOOL* use) override;
    Platform::HRESULT put_UseStopWords(Platform::VARIANT_BOOL use) override;
    Platform::HRESULT get_IgnoreAccents(Platform::VARIANT_BOOL* ignore) override;
    Platform::HRESULT put_IgnoreAccents(Platform::VARIANT_BOOL ignore) override;
    Platform::HRESULT get_ThreadCount(std::int32_t* count) override;
    Platform::HRESULT put_ThreadCount(std::int32_t count) override;
    Platform::HRESULT get_ResultHeaderFilePath(Platform::BSTR* path) override;
    Platform::HRESULT put_ResultHeaderFilePath(Platform::BSTR path) override;
    // No connection or validity check; a "QueryHighlighter" without
    // "HighlightTags" fails (E_UNEXPECTED), as does a failed load, after
    // which the next call makes a new collection.
    Platform::HRESULT get_HighlightTags(Platform::IDispatch** tags) override;

    // Binds the object to the root's section (completed from the instance,
    // code 3) under the root's highlighter lock, which it keeps.
    void LoadShared(const SectionPtr& section, const HighlighterLock& lock, COMAdmin* parent,
                    const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes);

private:
    HighlighterLock m_Shared = NewHighlighterLock();
    Vorsk::SmartPtr<COMHighlightTags> m_Tags;
};

} // namespace KytoAdmin
