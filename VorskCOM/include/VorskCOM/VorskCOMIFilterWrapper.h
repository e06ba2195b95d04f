#pragma once
// The text and properties of a document for conversion scripts, handed to
// them as "IFilterWrapper"; made only by CreateIFilterWrapper.
//
// LoadDocument runs the document's filter (VorskFilter.h) to its end,
// appending the text chunks' text (read 127 units at a time, joined with
// nothing between chunks) to the object's text, and storing named values
// (value chunks, the compound-document summary properties when the filter
// asks for them, and the property sets kept in the file's named streams,
// read before the chunks) in a table keyed without regard to letter case:
// the first value of a name wins. A later load appends to both. Getters
// answer E_FAIL until a load has succeeded; GetDocumentText gives the
// whole text with U+0000 turned into spaces (a lone U+0000 when empty).
// Every method runs in the method guard under the object lock.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>
#include <VorskCOM/VorskFilter.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskVariant.h>

#include <map>
#include <string>

namespace VorskFile {
class MemoryBuffer;
}

namespace VorskCOM {

class VORSKCOM_EXPORT VorskCOMIFilterWrapper
    : public DispatchObject<VorskCOMIFilterWrapper, VorskIFilterWrapper, IVorskIFilterWrapper> {
public:
    VorskCOMIFilterWrapper();
    ~VorskCOMIFilterWrapper();

    static const DispatchTable& Table();

    Platform::HRESULT LoadDocument(Platform::BSTR path) override;
    Platform::HRESULT GetPropertyNames(Platform::VARIANT* names) override;
    Platform::HRESULT GetPropertyValue(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT GetDocumentText(Platform::BSTR* text) override;

    // The name of a summary property id ("Title"...); empty when it has none.
    static const char16_t* SummaryPropertyName(std::uint32_t id) noexcept;
    // A filter value as a library variant; false when the value is dropped.
    static bool ConvertValue(const PROPVARIANT& value, Vorsk::Variant& converted);

private:
    void Extract(const std::string& path);
    void TakeValue(IFilter& filter, const STAT_CHUNK& chunk);
    void Store(const std::u16string& name, const Vorsk::Variant& value);
    void ReadCompoundProperties(const std::string& path);
    void ReadStreamProperties(const std::string& path);

    Vorsk::SmartPtr<VorskFile::MemoryBuffer> m_Text;
    std::map<std::u16string, Vorsk::Variant, Vorsk::WNoCase> m_Properties;
    bool m_Loaded = false;
};

VORSKCOM_EXPORT Vorsk::SmartPtr<IVorskIFilterWrapper> CreateIFilterWrapper();

} // namespace VorskCOM
