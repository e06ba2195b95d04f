#include <VorskCOM/VorskCOMIFilterWrapper.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskCore/VorskDateTime.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEPropertyStorage.h>
#include <VorskFile/VorskOLEStorage.h>
#include <VorskCharset/VorskConvert.h>

#include <Platform/ComMemory.h>
#include <Platform/OleTime.h>
#include <Platform/Utf8.h>

#include <ctime>

namespace VorskCOM {

namespace FilterWrapperDetail {

constexpr std::uint32_t TEXT_PIECE = 127;
constexpr std::uint32_t INIT_FLAGS = IFILTER_INIT_APPLY_INDEX_ATTRIBUTES | IFILTER_INIT_APPLY_OTHER_ATTRIBUTES |
                                     IFILTER_INIT_APPLY_CRAWL_ATTRIBUTES | IFILTER_INIT_FILTER_OWNED_VALUE_OK;

[[noreturn]] void Fail()
{
    throw Exception(Platform::E_FAIL, nullptr);
}

// Frees a filter value once.
struct ValueHolder {
    PROPVARIANT* value = nullptr;
    ~ValueHolder()
    {
        if (value != nullptr) {
            PropVariantClear(value);
            Platform::CoTaskMemFree(value);
        }
    }
};

} // namespace FilterWrapperDetail

VorskCOMIFilterWrapper::VorskCOMIFilterWrapper() : m_Text(new VorskFile::MemoryBuffer(4000)) {}

VorskCOMIFilterWrapper::~VorskCOMIFilterWrapper() = default;

const DispatchTable& VorskCOMIFilterWrapper::Table()
{
    static const DispatchTable table{
        DispatchMethod<&IVorskIFilterWrapper::LoadDocument>(u"LoadDocument", 1),
        DispatchMethod<&IVorskIFilterWrapper::GetPropertyNames>(u"GetPropertyNames", 2),
        DispatchMethod<&IVorskIFilterWrapper::GetPropertyValue>(u"GetPropertyValue", 3),
        DispatchMethod<&IVorskIFilterWrapper::GetDocumentText>(u"GetDocumentText", 4),
    };
    return table;
}

const char16_t* VorskCOMIFilterWrapper::SummaryPropertyName(std::uint32_t id) noexcept
{
    static const char16_t* const NAMES[] = {
        nullptr,          nullptr,         u"Title",         u"Subject",          u"Author",
        u"Keywords",      u"Comments",     u"TemplateDocument", u"LastAuthor",    u"RevisionNumber",
        nullptr,          u"LastPrintedDate", u"CreationDate", u"ModificationDate", u"NumberOfPages",
        u"NumberOfWords", u"NumberOfCharacters", nullptr,    u"Application",
    };
    return id < std::size(NAMES) ? NAMES[id] : nullptr;
}

bool VorskCOMIFilterWrapper::ConvertValue(const PROPVARIANT& value, Vorsk::Variant& converted)
{
    switch (value.vt) {
    case Platform::VT_I2: converted = Vorsk::Variant(static_cast<short>(value.iVal)); return true;
    case Platform::VT_I4: converted = Vorsk::Variant::Long(value.lVal); return true;
    case Platform::VT_R4: converted = Vorsk::Variant(value.fltVal); return true;
    case Platform::VT_R8: converted = Vorsk::Variant(value.dblVal); return true;
    case Platform::VT_BOOL: converted = Vorsk::Variant(value.boolVal != 0); return true;
    case Platform::VT_DATE: {
        Platform::SYSTEMTIME time;
        if (!Platform::VariantTimeToSystemTime(value.date, &time))
            return false;
        try {
            converted = Vorsk::Variant(Vorsk::DateTime(time.wYear, time.wMonth - 1, time.wDay, time.wHour,
                                                       time.wMinute, time.wSecond, false));
        } catch (const Vorsk::DateTimeException&) {
            return false;
        }
        return true;
    }
    case Platform::VT_BSTR: {
        if (Platform::SysStringLen(value.bstrVal) == 0)
            return false;
        converted = Vorsk::Variant(std::u16string(value.bstrVal, Platform::SysStringLen(value.bstrVal)));
        return true;
    }
    case Platform::VT_LPSTR: {
        if (value.pszVal == nullptr || value.pszVal[0] == '\0')
            return false;
        std::u16string text;
        VorskCharset::Conv::Convert(1252, 1201, std::string(value.pszVal), text);
        converted = Vorsk::Variant(text);
        return true;
    }
    case Platform::VT_LPWSTR: {
        if (value.pwszVal == nullptr || value.pwszVal[0] == 0)
            return false;
        converted = Vorsk::Variant(std::u16string(value.pwszVal));
        return true;
    }
    case Platform::VT_FILETIME: {
        const std::uint64_t ticks =
            (std::uint64_t(value.filetime.dwHighDateTime) << 32) | value.filetime.dwLowDateTime;
        if (ticks < Platform::FILETIME_UNIX_EPOCH)
            return false;
        const std::int64_t seconds = static_cast<std::int64_t>((ticks - Platform::FILETIME_UNIX_EPOCH) / 10000000);
        const std::time_t time = static_cast<std::time_t>(seconds);
        std::tm local = {};
        if (seconds > INT32_MAX || localtime_r(&time, &local) == nullptr)
            return false;
        converted = Vorsk::Variant(Vorsk::DateTime(static_cast<std::int32_t>(seconds)));
        return true;
    }
    default:
        return false;
    }
}

void VorskCOMIFilterWrapper::Store(const std::u16string& name, const Vorsk::Variant& value)
{
    m_Properties.emplace(name, value); // the first value of a name wins
}

void VorskCOMIFilterWrapper::TakeValue(IFilter& filter, const STAT_CHUNK& chunk)
{
    FilterWrapperDetail::ValueHolder holder;
    const Platform::HRESULT result = filter.GetValue(&holder.value);
    if (result == FILTER_E_NO_MORE_VALUES)
        return;
    if (Platform::FAILED(result) || holder.value == nullptr)
        FilterWrapperDetail::Fail();
    std::u16string name;
    const PROPSPEC& spec = chunk.attribute.psProperty;
    if (spec.ulKind == PRSPEC_LPWSTR && spec.lpwstr != nullptr)
        name = spec.lpwstr;
    else if (spec.ulKind == PRSPEC_PROPID && chunk.attribute.guidPropSet == FMTID_SummaryInformation &&
             SummaryPropertyName(spec.propid) != nullptr)
        name = SummaryPropertyName(spec.propid);
    if (name.empty())
        return;
    Vorsk::Variant converted;
    if (ConvertValue(*holder.value, converted))
        Store(name, converted);
}

void VorskCOMIFilterWrapper::ReadCompoundProperties(const std::string& path)
{
    VorskFile::CFileT<unsigned int> file(path);
    file.Open(VorskFile::CFileBase::MODE_READ);
    Vorsk::SmartPtr<VorskFile::ICFileBufferT<unsigned int>> input(new VorskFile::ICFileBufferT<unsigned int>(&file, 65536));
    try {
        // The storage's spill files go to the private temporary folder.
        Vorsk::SmartPtr<VorskFile::OLE::Storage> storage(new VorskFile::OLE::Storage(std::string(), *input));
        VorskFile::OLE::PropertyStorage::PropertyMultiMap properties;
        storage->Properties(properties);
        for (const auto& [name, value] : properties)
            Store(Platform::WidenUtf8(name), value);
    } catch (const VorskFile::OLE::OLEException&) {
        // Not a compound document, or a damaged one: what was read stays.
    }
}

void VorskCOMIFilterWrapper::ReadStreamProperties(const std::string& path)
{
    VorskFile::CFileT<unsigned int> file(path, VorskFile::CFileBase::SEQUENTIAL);
    file.Open(VorskFile::CFileBase::MODE_READ);
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> data(new VorskFile::MemoryBuffer(1024));
    std::u16string name;
    for (std::uint32_t kind = file.GetFirstStream(VorskFile::CFileBase::STREAM_ALTERNATE_DATA, name, *data);
         kind != VorskFile::CFileBase::STREAM_NONE;
         kind = file.GetNextStream(VorskFile::CFileBase::STREAM_ALTERNATE_DATA, name, *data)) {
        if (data->Size() > 0) {
            try {
                data->SeekG(0);
                Vorsk::SmartPtr<VorskFile::OLE::PropertyStorage> set(new VorskFile::OLE::PropertyStorage(*data));
                VorskFile::OLE::PropertyStorage::PropertyMultiMap properties;
                set->Properties(properties);
                for (const auto& [propertyName, value] : properties)
                    Store(Platform::WidenUtf8(propertyName), value);
            } catch (const VorskFile::OLE::OLEException&) {
                // Not a property set: skipped.
            }
        }
        data->Clear();
    }
    file.Close();
}

void VorskCOMIFilterWrapper::Extract(const std::string& path)
{
    IFilter* loaded = nullptr;
    if (LoadIFilter(path, &loaded) != Platform::S_OK || loaded == nullptr)
        FilterWrapperDetail::Fail();
    Vorsk::SmartPtr<IFilter> filter(loaded, false);
    std::uint32_t flags = 0;
    if (filter->Init(FilterWrapperDetail::INIT_FLAGS, 0, nullptr, &flags) != Platform::S_OK)
        FilterWrapperDetail::Fail();
    if (flags == IFILTER_FLAGS_OLE_PROPERTIES)
        ReadCompoundProperties(path);
    ReadStreamProperties(path);

    Platform::HRESULT end = Platform::S_OK;
    for (;;) {
        STAT_CHUNK chunk = {};
        end = filter->GetChunk(&chunk);
        if (Platform::FAILED(end))
            break;
        if ((chunk.flags & CHUNK_TEXT) != 0) {
            char16_t piece[FilterWrapperDetail::TEXT_PIECE + 1];
            for (;;) {
                std::uint32_t count = FilterWrapperDetail::TEXT_PIECE;
                const Platform::HRESULT got = filter->GetText(&count, piece);
                if (got == Platform::S_OK || got == FILTER_S_LAST_TEXT) {
                    const std::uint32_t units = std::min(count, FilterWrapperDetail::TEXT_PIECE);
                    m_Text->Put(piece, units * sizeof(char16_t));
                }
                if (got == Platform::S_OK)
                    continue;
                if (got == FILTER_S_LAST_TEXT || got == FILTER_E_NO_MORE_TEXT)
                    break;
                end = Platform::E_FAIL;
                break;
            }
            if (end == Platform::E_FAIL)
                break;
        } else if ((chunk.flags & CHUNK_VALUE) != 0) {
            TakeValue(*filter, chunk);
        }
        if (end != Platform::S_OK)
            break;
    }
    if (end != FILTER_E_END_OF_CHUNKS)
        FilterWrapperDetail::Fail();
}

Platform::HRESULT VorskCOMIFilterWrapper::LoadDocument(Platform::BSTR path)
{
    return Guard([&] {
        CheckArgument(path != nullptr && Platform::SysStringLen(path) > 0 && path[0] != 0);
        m_Loaded = false;
        try {
            Extract(Platform::NarrowToUtf8(std::u16string(path, Platform::SysStringLen(path))));
        } catch (const Exception&) {
            throw;
        } catch (const Vorsk::BaseException&) {
            return Platform::E_UNEXPECTED;
        }
        m_Loaded = true;
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMIFilterWrapper::GetPropertyNames(Platform::VARIANT* names)
{
    return Guard([&] {
        CheckArgument(names != nullptr);
        if (!m_Loaded)
            return Platform::E_FAIL;
        std::vector<std::u16string> list;
        for (const auto& entry : m_Properties)
            list.push_back(entry.first);
        BSTRSafeArray array(list);
        names->vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
        names->parray = array.GetSafeArrayAndRelease();
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMIFilterWrapper::GetPropertyValue(Platform::BSTR name, Platform::VARIANT* value)
{
    return Guard([&] {
        CheckArgument(name != nullptr && Platform::SysStringLen(name) > 0 && value != nullptr);
        if (!m_Loaded)
            return Platform::E_FAIL;
        const auto found = m_Properties.find(std::u16string(name, Platform::SysStringLen(name)));
        if (found == m_Properties.end())
            return Platform::E_FAIL;
        *value = found->second.AsWindowsVariant();
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMIFilterWrapper::GetDocumentText(Platform::BSTR* text)
{
    return Guard([&] {
        if (!m_Loaded)
            return Platform::E_FAIL;
        CheckArgument(text != nullptr);
        std::u16string content;
        m_Text->DropLookAhead();
        m_Text->SeekG(0);
        m_Text->Copy(content, m_Text->Size());
        if (content.empty())
            content.push_back(u'\0');
        else
            for (char16_t& unit : content)
                if (unit == 0)
                    unit = u' ';
        *text = Platform::SysAllocStringLen(content.data(), static_cast<std::uint32_t>(content.size()));
        return *text != nullptr ? Platform::S_OK : Platform::E_OUTOFMEMORY;
    });
}

Vorsk::SmartPtr<IVorskIFilterWrapper> CreateIFilterWrapper()
{
    VorskCOMIFilterWrapper* object = nullptr;
    if (Platform::FAILED(VorskCOMIFilterWrapper::CreateInstance(&object)))
        return {};
    return Vorsk::SmartPtr<IVorskIFilterWrapper>(object, false);
}

} // namespace VorskCOM
