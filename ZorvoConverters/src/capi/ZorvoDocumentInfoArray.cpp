#include <ZorvoConverters/ZorvoDocumentInfoArray.h>

#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskVariant.h>

#include <Platform/ComString.h>
#include <Platform/ComVariant.h>
#include <Platform/Utf8.h>

#include <map>
#include <string>
#include <utility>

namespace ZorvoConvertersNS {

namespace {

const std::string TITLE_ROW = "Title";
const std::string AUTHOR_ROW = "Author";
const std::string SUMMARY_ROW = "Summary";
const std::string COPY_PROTECTED_ROW = "IsCopyProtected";
const std::string DATE_ROW = "Date";

// A VARIANT owned while it is copied into the array.
class StoredVariant {
public:
    explicit StoredVariant(const Platform::VARIANT& value) : m_Value(value) {}
    ~StoredVariant() { Platform::VariantClear(&m_Value); }
    StoredVariant(const StoredVariant&) = delete;
    StoredVariant& operator=(const StoredVariant&) = delete;

    Platform::VARIANT* Get() { return &m_Value; }

private:
    Platform::VARIANT m_Value;
};

Platform::VARIANT TextVariant(const std::string& name)
{
    const std::u16string wide = Platform::WidenUtf8(name);
    Platform::VARIANT text;
    Platform::VariantInit(&text);
    text.vt = Platform::VT_BSTR;
    text.bstrVal = Platform::SysAllocStringLen(wide.data(), static_cast<std::uint32_t>(wide.size()));
    return text;
}

// An array owned until it is handed over.
class ArrayOwner {
public:
    explicit ArrayOwner(Platform::SAFEARRAY* array) : m_Array(array) {}
    ~ArrayOwner() { Platform::SafeArrayDestroy(m_Array); }
    ArrayOwner(const ArrayOwner&) = delete;
    ArrayOwner& operator=(const ArrayOwner&) = delete;

    Platform::SAFEARRAY* Get() const { return m_Array; }
    Platform::SAFEARRAY* Release() { return std::exchange(m_Array, nullptr); }

private:
    Platform::SAFEARRAY* m_Array;
};

} // namespace

Platform::HRESULT CreateDocumentInfoArray(const DocumentInfo& info, Platform::SAFEARRAY** array)
{
    // emplace keeps the first row of a name: the standard rows come first.
    std::map<std::string, Vorsk::Variant, Vorsk::NoCase> rows;
    if (!info.Title().empty())
        rows.emplace(TITLE_ROW, Vorsk::Variant(info.Title()));
    if (!info.Author().empty())
        rows.emplace(AUTHOR_ROW, Vorsk::Variant(info.Author()));
    if (!info.Summary().empty())
        rows.emplace(SUMMARY_ROW, Vorsk::Variant(info.Summary()));
    rows.emplace(COPY_PROTECTED_ROW, Vorsk::Variant(info.DocumentCopyProtected()));
    if (info.Date() != Vorsk::DateTime::minimum)
        rows.emplace(DATE_ROW, Vorsk::Variant(info.Date()));
    for (auto field = info.FieldBegin(); field != info.FieldEnd(); ++field)
        rows.emplace(field->first, field->second);

    const Platform::SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<std::uint32_t>(rows.size()), 0}};
    ArrayOwner created(Platform::SafeArrayCreate(Platform::VT_VARIANT, 2, bounds));
    if (created.Get() == nullptr)
        return Platform::E_OUTOFMEMORY;
    std::int32_t row = 0;
    for (const auto& [name, value] : rows) {
        // Index vectors name the last dimension first.
        const std::int32_t nameAt[2] = {row, 0};
        const std::int32_t valueAt[2] = {row, 1};
        StoredVariant storedName(TextVariant(name));
        StoredVariant storedValue(value.AsWindowsVariant());
        if (storedName.Get()->bstrVal == nullptr ||
            Platform::FAILED(Platform::SafeArrayPutElement(created.Get(), nameAt, storedName.Get())) ||
            Platform::FAILED(Platform::SafeArrayPutElement(created.Get(), valueAt, storedValue.Get())))
            return Platform::E_OUTOFMEMORY;
        ++row;
    }
    *array = created.Release();
    return Platform::S_OK;
}

} // namespace ZorvoConvertersNS
