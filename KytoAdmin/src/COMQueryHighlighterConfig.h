#pragma once
// COMQueryHighlighterConfig: the query-highlighter settings, an
// administration element over the root's "QueryHighlighter" section,
// made anew by every IAdmin::get_QueryHighlighterConfig. Built here as the
// template instance the root needs (its interface order, get_ID, the hooks
// and the load); the properties of the interface answer E_NOTIMPL until
// the settings of the object come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMQueryHighlighterConfig : public AdminElement<COMQueryHighlighterConfig, QueryHighlighterConfig, IQueryHighlighterConfig, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_UseStemming(Platform::VARIANT_BOOL* use) override;
    Platform::HRESULT put_UseStemming(Platform::VARIANT_BOOL use) override;
    Platform::HRESULT get_UseStopWords(Platform::VARIANT_BOOL* use) override;
    Platform::HRESULT put_UseStopWords(Platform::VARIANT_BOOL use) override;
    Platform::HRESULT get_IgnoreAccents(Platform::VARIANT_BOOL* ignore) override;
    Platform::HRESULT put_IgnoreAccents(Platform::VARIANT_BOOL ignore) override;
    Platform::HRESULT get_ThreadCount(std::int32_t* count) override;
    Platform::HRESULT put_ThreadCount(std::int32_t count) override;
    Platform::HRESULT get_ResultHeaderFilePath(Platform::BSTR* path) override;
    Platform::HRESULT put_ResultHeaderFilePath(Platform::BSTR path) override;
    Platform::HRESULT get_HighlightTags(Platform::IDispatch** tags) override;
};

} // namespace KytoAdmin
