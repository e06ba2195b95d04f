#pragma once
// COMContentTypes: the content types of a document type, a list of texts
// over the document type's "ContentType" section (AdminValueList.h),
// loaded as the extensions are. The document type makes it at its first
// get_ContentTypes, loads it once and keeps it. A content type is stored as
// given; one already held with the same letters in the same case is
// refused with message 12 (text/html and TEXT/HTML are two).

#include <KytoAdmin/AdminValueList.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

#include <string>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMContentTypes : public AdminValueList<COMContentTypes, ContentTypes, IContentTypes, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    static std::u16string Stored(const std::u16string& given) { return given; }
    static bool SameText(const std::u16string& stored, const std::u16string& candidate)
    {
        return stored == candidate;
    }

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return AdminValueList::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item) override
    {
        return AdminValueList::get_Item(position, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminValueList::get_Count(count); }
    Platform::HRESULT Add(Platform::BSTR contentType, std::int32_t* count) override
    {
        return AdminValueList::Add(contentType, count);
    }
    Platform::HRESULT Remove(std::int32_t position) override { return AdminValueList::Remove(position); }
    Platform::HRESULT RemoveAll() override { return AdminValueList::RemoveAll(); }
};

} // namespace KytoAdmin
