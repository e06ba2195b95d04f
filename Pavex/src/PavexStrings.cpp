#include <Pavex/PavexFiler.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexStrings.h>

#include <algorithm>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EStringListError)
PAVEX_DEFINE_CLASS(TStrings)
PAVEX_DEFINE_CLASS(TStringList)

TStrings::~TStrings() = default;

void TStrings::InsertObject(std::int32_t index, const std::string& text, TObject* object)
{
    Insert(index, text);
    PutObject(index, object);
}

std::int32_t TStrings::Add(const std::string& text)
{
    return AddObject(text, nullptr);
}

std::int32_t TStrings::AddObject(const std::string& text, TObject* object)
{
    const std::int32_t index = Count();
    InsertObject(index, text, object);
    return index;
}

int TStrings::CompareStrings(const std::string& a, const std::string& b) const
{
    return CompareText(a, b);
}

std::int32_t TStrings::IndexOf(const std::string& text) const
{
    for (std::int32_t i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), text) == 0)
            return i;
    return -1;
}

std::int32_t TStrings::IndexOfName(const std::string& name) const
{
    for (std::int32_t i = 0; i < Count(); ++i) {
        const std::string& line = Get(i);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && CompareStrings(line.substr(0, equals), name) == 0)
            return i;
    }
    return -1;
}

std::int32_t TStrings::IndexOfObject(const TObject* object) const
{
    for (std::int32_t i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

void TStrings::AddStrings(const TStrings& strings)
{
    for (std::int32_t i = 0; i < strings.Count(); ++i)
        AddObject(strings.Get(i), strings.GetObject(i));
}

std::string TStrings::Name(std::int32_t index) const
{
    const std::string& line = Get(index);
    const std::size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(0, equals);
}

std::string TStrings::ValueFromIndex(std::int32_t index) const
{
    const std::string& line = Get(index);
    const std::size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

std::string TStrings::Value(const std::string& name) const
{
    const std::int32_t index = IndexOfName(name);
    return index >= 0 ? ValueFromIndex(index) : std::string();
}

void TStrings::SetValue(const std::string& name, const std::string& value)
{
    const std::int32_t index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
    } else if (index >= 0) {
        Put(index, name + "=" + value);
    } else {
        Add(name + "=" + value);
    }
}

std::string TStrings::Text() const
{
    std::string text;
    for (std::int32_t i = 0; i < Count(); ++i) {
        text += Get(i);
        text += "\r\n";
    }
    return text;
}

void TStrings::SetText(const std::string& text)
{
    Clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        Add(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r')
            ++end;
        if (end < text.size() && text[end] == '\n')
            ++end;
        start = end;
    }
}

std::string TStrings::CommaText() const
{
    std::string text;
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (i > 0)
            text += ',';
        const std::string& line = Get(i);
        const bool quote = line.empty() || line.find_first_of(" ,\"") != std::string::npos ||
                           std::any_of(line.begin(), line.end(), [](char c) { return c > 0 && c < ' '; });
        if (!quote) {
            text += line;
            continue;
        }
        text += '"';
        for (const char c : line) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

void TStrings::SetCommaText(const std::string& text)
{
    Clear();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] > 0 && text[i] <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && !(text[i] > 0 && text[i] <= ' '))
                item += text[i++];
        }
        Add(item);
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            if (i >= text.size())
                Add(std::string());
        }
    }
}

void TStrings::DefineProperties(TFiler& filer)
{
    TPersistent::DefineProperties(filer);
    filer.DefineProperty(
        "Strings",
        [this](TReader& reader) {
            Clear();
            reader.ReadListBegin();
            while (!reader.EndOfList())
                Add(reader.ReadString());
            reader.ReadListEnd();
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            for (std::int32_t i = 0; i < Count(); ++i)
                writer.WriteString(Get(i));
            writer.WriteListEnd();
        },
        Count() > 0);
}

void TStrings::Assign(const TPersistent* source)
{
    if (const TStrings* strings = dynamic_cast<const TStrings*>(source)) {
        if (strings == this)
            return;
        Clear();
        AddStrings(*strings);
        return;
    }
    TPersistent::Assign(source);
}

// ---- TStringList -------------------------------------------------------------

TStringList::~TStringList() = default;

void TStringList::CheckIndex(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError(Format("List index out of bounds (%d)", static_cast<int>(index)));
}

const std::string& TStringList::Get(std::int32_t index) const
{
    CheckIndex(index);
    return m_Items[static_cast<std::size_t>(index)].text;
}

void TStringList::Put(std::int32_t index, const std::string& text)
{
    if (m_Sorted)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    m_Items[static_cast<std::size_t>(index)].text = text;
    Changed();
}

TObject* TStringList::GetObject(std::int32_t index) const
{
    CheckIndex(index);
    return m_Items[static_cast<std::size_t>(index)].object;
}

void TStringList::PutObject(std::int32_t index, TObject* object)
{
    CheckIndex(index);
    m_Items[static_cast<std::size_t>(index)].object = object;
    Changed();
}

void TStringList::InsertItem(std::int32_t index, const std::string& text, TObject* object)
{
    m_Items.insert(m_Items.begin() + index, Item{text, object});
    Changed();
}

void TStringList::Insert(std::int32_t index, const std::string& text)
{
    InsertObject(index, text, nullptr);
}

void TStringList::InsertObject(std::int32_t index, const std::string& text, TObject* object)
{
    if (m_Sorted)
        throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        throw EStringListError(Format("List index out of bounds (%d)", static_cast<int>(index)));
    InsertItem(index, text, object);
}

std::int32_t TStringList::AddObject(const std::string& text, TObject* object)
{
    std::int32_t index = Count();
    if (m_Sorted && Find(text, index)) {
        if (m_Duplicates == TDuplicates::dupIgnore)
            return index;
        if (m_Duplicates == TDuplicates::dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    InsertItem(index, text, object);
    return index;
}

void TStringList::Delete(std::int32_t index)
{
    CheckIndex(index);
    m_Items.erase(m_Items.begin() + index);
    Changed();
}

void TStringList::Clear()
{
    if (m_Items.empty())
        return;
    m_Items.clear();
    Changed();
}

void TStringList::Exchange(std::int32_t index1, std::int32_t index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(m_Items[static_cast<std::size_t>(index1)], m_Items[static_cast<std::size_t>(index2)]);
    Changed();
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const
{
    if (m_CaseSensitive)
        return a.compare(b);
    return CompareText(a, b);
}

std::int32_t TStringList::IndexOf(const std::string& text) const
{
    if (!m_Sorted)
        return TStrings::IndexOf(text);
    std::int32_t index = -1;
    return Find(text, index) ? index : -1;
}

bool TStringList::Find(const std::string& text, std::int32_t& index) const
{
    bool found = false;
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) >> 1;
        const int c = CompareStrings(m_Items[static_cast<std::size_t>(mid)].text, text);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (m_Duplicates != TDuplicates::dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort()
{
    std::stable_sort(m_Items.begin(), m_Items.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
    Changed();
}

void TStringList::CustomSort(const std::function<int(const TStringList&, std::int32_t, std::int32_t)>& compare)
{
    // A simple insertion sort through the caller's index comparison.
    for (std::int32_t i = 1; i < Count(); ++i)
        for (std::int32_t j = i; j > 0 && compare(*this, j - 1, j) > 0; --j)
            std::swap(m_Items[static_cast<std::size_t>(j - 1)], m_Items[static_cast<std::size_t>(j)]);
    Changed();
}

void TStringList::SetSorted(bool sorted)
{
    if (m_Sorted == sorted)
        return;
    if (sorted)
        Sort();
    m_Sorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (m_CaseSensitive == caseSensitive)
        return;
    m_CaseSensitive = caseSensitive;
    if (m_Sorted)
        Sort();
}

void TStringList::Changed()
{
    if (OnChange)
        OnChange(*this);
}

} // namespace Pavex
