#pragma once
// COMHighlightTag: one highlight tag, an administration element over one
// "HighlightTag" section of the root's "QueryHighlighter/HighlightTags":
// the texts the instance writes before ("Start") and after ("End") each
// highlighted word. Its reads and writes take the root's highlighter lock
// first (HighlighterLock.h).
//
// A tag removed from its collection keeps its detached section: it still
// answers, and its writes are still recorded. Nothing invalidates a tag.

#include "HighlighterLock.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMHighlightTag : public AdminElement<COMHighlightTag, HighlightTag, IHighlightTag, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Start(Platform::BSTR* start) override;
    Platform::HRESULT put_Start(Platform::BSTR start) override;
    Platform::HRESULT get_End(Platform::BSTR* end) override;
    Platform::HRESULT put_End(Platform::BSTR end) override;

    // The lock of the section the tag lives in; set by its collection
    // before the tag is handed out.
    void Share(const HighlighterLock& lock) { m_Shared = lock; }

private:
    HighlighterLock m_Shared = NewHighlighterLock();
};

} // namespace KytoAdmin
