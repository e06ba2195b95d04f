#pragma once
// COMExtensions: the extensions of a document type, a list of texts over
// the document type's "Extension" section (AdminValueList.h). The document
// type makes it at its first get_Extensions, loads it once and keeps it.
//
// An extension is stored lower-cased and must pass the instance's check
// (ConfigHelpers::ValidateDocumentExtension: none of the characters
// \ / : * ? " < > |, at most one "."): a refusal answers
// KYTOADMIN_E_INVALID_EXTENSION with the check's text (module INSTANCE).
// One already held, in any case, is refused with message 12 naming the
// caller's spelling.

#include <KytoAdmin/AdminValueList.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

#include <string>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMExtensions : public AdminValueList<COMExtensions, Extensions, IExtensions, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // The lower-cased text, checked.
    static std::u16string Stored(const std::u16string& given);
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
    Platform::HRESULT Add(Platform::BSTR extension, std::int32_t* count) override
    {
        return AdminValueList::Add(extension, count);
    }
    Platform::HRESULT Remove(std::int32_t position) override { return AdminValueList::Remove(position); }
    Platform::HRESULT RemoveAll() override { return AdminValueList::RemoveAll(); }
};

} // namespace KytoAdmin
