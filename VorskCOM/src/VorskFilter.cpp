/*
 * Finds a text filter for a file by its extension and supplies the one for plain text. LoadIFilter
 * reduces the path to a key, looks it up in a table shared by the whole process and lets the
 * factory found there build the filter. RegisterFilter adds, replaces or removes table entries
 * under the same mutex. A caller then uses the filter through Init, GetChunk and repeated GetText
 * calls.
 */
#include <VorskCOM/VorskFilter.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>

#include <Platform/ComMemory.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace VorskCOM {

namespace FilterDetail {

// Makes the table key: one leading dot goes and ASCII letters become small, so ".TXT" and "txt"
// both give "txt". Registering and loading must both use it to meet at the same entry.
std::string ExtensionKey(std::string extension)
{
    if (!extension.empty() && extension[0] == '.')
        extension.erase(0, 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::string ExtensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/readme" has its dot at 2 and its
    // slash at 4, so there is no extension. "x.tar.gz" gives "gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// The plain-text filter: the file as UTF-8 (Windows-1252 where it is not
// valid UTF-8), one text chunk.
class PlainTextFilter final : public LightObject<PlainTextFilter, IFilter> {
public:
    explicit PlainTextFilter(std::u16string text) : m_Text(std::move(text)) {}

    // Rewinds the filter, so the same text can be read again from the start.
    Platform::HRESULT Init(std::uint32_t, std::uint32_t, const FULLPROPSPEC*, std::uint32_t* resultFlags) override
    {
        if (resultFlags != nullptr)
            *resultFlags = 0;
        m_ChunkGiven = false;
        m_Position = 0;
        return Platform::S_OK;
    }
    Platform::HRESULT GetChunk(STAT_CHUNK* chunk) override
    {
        if (chunk == nullptr)
            return Platform::E_POINTER;
        // There is one chunk at most, and an empty file has none.
        if (m_ChunkGiven || m_Text.empty())
            return FILTER_E_END_OF_CHUNKS;
        m_ChunkGiven = true;
        std::memset(chunk, 0, sizeof *chunk);
        chunk->idChunk = 1;
        chunk->flags = CHUNK_TEXT;
        chunk->cwcLenSource = static_cast<std::uint32_t>(m_Text.size());
        return Platform::S_OK;
    }
    // On entry count is the room in characters, on return the number copied; no closing zero is
    // added. With 10 characters and room for 4, the calls give 4, 4 and 2, the last with
    // FILTER_S_LAST_TEXT, and the next gives FILTER_E_NO_MORE_TEXT.
    Platform::HRESULT GetText(std::uint32_t* count, char16_t* buffer) override
    {
        if (count == nullptr || buffer == nullptr)
            return Platform::E_POINTER;
        if (m_Position >= m_Text.size()) {
            *count = 0;
            return FILTER_E_NO_MORE_TEXT;
        }
        const std::size_t taken = std::min<std::size_t>(*count, m_Text.size() - m_Position);
        std::memcpy(buffer, m_Text.data() + m_Position, taken * sizeof(char16_t));
        m_Position += taken;
        *count = static_cast<std::uint32_t>(taken);
        return m_Position >= m_Text.size() ? FILTER_S_LAST_TEXT : Platform::S_OK;
    }
    Platform::HRESULT GetValue(PROPVARIANT**) override { return FILTER_E_NO_MORE_VALUES; }

private:
    friend class LightObject<PlainTextFilter, IFilter>;
    // Private, so the object ends through LightObject and not by a delete elsewhere.
    ~PlainTextFilter() = default;

    std::u16string m_Text;
    std::size_t m_Position = 0;
    bool m_ChunkGiven = false;
};

// Converts to wide text and back: bytes that are not valid UTF-8, such as a lone 0xE9, should not
// return unchanged. Empty input counts as UTF-8.
bool IsUtf8(const std::string& bytes)
{
    std::u16string wide;
    std::string back;
    VorskCharset::Conv::Convert(65001, 1201, bytes, wide);
    VorskCharset::Conv::Convert(1201, 65001, wide, back);
    return back == bytes;
}

// Reads the whole file into memory before decoding it. File errors become FILTER_E_ACCESS; other
// exceptions pass on to LoadIFilter, which catches them.
Platform::HRESULT MakePlainTextFilter(const std::string& path, IFilter** filter)
{
    std::string bytes;
    try {
        VorskFile::CFileT<unsigned int> file(path);
        file.Open(VorskFile::CFileBase::MODE_READ);
        char piece[32768];
        for (;;) {
            const std::uint32_t read = file.Read(piece, 1, sizeof piece, false);
            if (read == 0)
                break;
            bytes.append(piece, read);
        }
    } catch (const VorskFile::FileException&) {
        return FILTER_E_ACCESS;
    }
    std::u16string text;
    VorskCharset::Conv::Convert(IsUtf8(bytes) ? 65001 : 1252, 1201, bytes, text);
    auto* made = new (std::nothrow) PlainTextFilter(std::move(text));
    if (made == nullptr)
        return Platform::E_OUTOFMEMORY;
    // This reference belongs to the caller, who must release it.
    made->AddRef();
    *filter = made;
    return Platform::S_OK;
}

struct FilterTable {
    std::mutex mutex;
    // "txt" is an ordinary entry, so RegisterFilter can replace or remove it.
    std::map<std::string, FilterFactory> factories{{"txt", &MakePlainTextFilter}};
};

FilterTable& Filters()
{
    // Never deleted, so the table still works for code that runs while static objects are being
    // destroyed.
    static FilterTable* const table = new FilterTable;
    return *table;
}

} // namespace FilterDetail

// Frees the value of the three string types and zeroes the whole structure for every type.
// Clearing it again then finds no string and frees nothing.
Platform::HRESULT PropVariantClear(PROPVARIANT* value) noexcept
{
    if (value == nullptr)
        return Platform::E_INVALIDARG;
    switch (value->vt) {
    case Platform::VT_BSTR: Platform::SysFreeString(value->bstrVal); break;
    case Platform::VT_LPSTR: Platform::CoTaskMemFree(value->pszVal); break;
    case Platform::VT_LPWSTR: Platform::CoTaskMemFree(value->pwszVal); break;
    default: break;
    }
    std::memset(value, 0, sizeof *value);
    return Platform::S_OK;
}

// An empty factory removes the entry. The extension "" stands for files without one, since
// ExtensionOf returns "" for them.
void RegisterFilter(const std::string& extension, FilterFactory factory)
{
    auto& table = FilterDetail::Filters();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (factory)
        table.factories[FilterDetail::ExtensionKey(extension)] = std::move(factory);
    else
        table.factories.erase(FilterDetail::ExtensionKey(extension));
}

Platform::HRESULT LoadIFilter(const std::string& path, IFilter** filter) noexcept
{
    if (filter == nullptr)
        return Platform::E_POINTER;
    *filter = nullptr;
    try {
        // The factory is copied under the lock and called after it is released, so reading a large
        // file does not block others and a factory may itself call RegisterFilter.
        FilterFactory factory;
        {
            auto& table = FilterDetail::Filters();
            std::lock_guard<std::mutex> lock(table.mutex);
            const auto found = table.factories.find(FilterDetail::ExtensionKey(FilterDetail::ExtensionOf(path)));
            if (found != table.factories.end())
                factory = found->second;
        }
        if (!factory)
            return Platform::E_FAIL;
        // The function is noexcept, so an exception from the factory has to end in the handler
        // below.
        return factory(path, filter);
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

} // namespace VorskCOM
