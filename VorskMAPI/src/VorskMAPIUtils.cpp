#include <VorskMAPI/VorskMAPIUtils.h>

#include "VorskMAPIHolders.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>

#include <algorithm>

namespace VorskMAPI {

namespace {

using Detail::MAPIBuffer;
using Detail::MAPIRows;

// At most this many entries are reserved ahead of a listing.
constexpr std::uint32_t MAXIMUM_TABLE_RESERVE = 4096;

Platform::HRESULT ReadPropValues(Platform::IMAPIProp* object, const MAPIUtils::PropTagArray& tags,
                                 std::uint32_t flags, MAPIUtils::PropValue& values, std::uint32_t& count)
{
    values.Clear();
    count = 0;
    Platform::SPropValue* read = nullptr;
    const Platform::HRESULT result =
        CheckMAPI(object->GetProps(tags.GetPtr(), flags, &count, &read));
    values = read;
    return result;
}

// Reads the listed columns of every row, in batches, and hands each row
// to `take`; `reserve` is told how many rows to expect.
template <class Reserve, class Take>
void ReadTableRows(const TablePtr& table, const MAPIUtils::PropTagArray& columns, const std::atomic<bool>& stop,
                   const Reserve& reserve, const Take& take)
{
    std::uint32_t count = 0;
    CheckMAPI(table->GetRowCount(0, &count));
    if (count == 0 || stop)
        return;
    CheckMAPI(table->SetColumns(columns.GetPtr(), 0));
    CheckMAPI(table->SeekRow(Platform::BOOKMARK_BEGINNING, 0, nullptr));
    reserve(std::min(count, MAXIMUM_TABLE_RESERVE));
    std::uint32_t left = count;
    while (!stop) {
        MAPIRows rows;
        CheckMAPI(table->QueryRows(static_cast<std::int32_t>(std::min<std::uint32_t>(left, 0x7FFFFFFF)), 0,
                                   rows.Receive()));
        if (rows.Count() == 0)
            break;
        for (std::uint32_t index = 0; index < rows.Count() && !stop; ++index)
            take(rows.Row(index));
        left -= std::min(left, rows.Count());
        if (left == 0)
            break;
    }
}

// The column value of a row, or null when the row has too few columns.
const Platform::SPropValue* ColumnOf(const Platform::SRow& row, std::uint32_t index)
{
    return index < row.cValues && row.lpProps != nullptr ? &row.lpProps[index] : nullptr;
}

template <class Container>
std::uint32_t OpenInContainer(Container* container, const EntryID& entryId, Vorsk::SmartPtr<Platform::IUnknown>& object)
{
    std::uint32_t type = 0;
    Platform::IUnknown* opened = nullptr;
    CheckMAPI(container->OpenEntry(entryId.Size(), entryId.GetEntryID(), nullptr, Platform::MAPI_BEST_ACCESS, &type,
                                   &opened));
    object = Vorsk::SmartPtr<Platform::IUnknown>(opened, false);
    return type;
}

} // namespace

// ---- Holders ---------------------------------------------------------------------

MAPIUtils::PropTagArray::PropTagArray(std::uint32_t count, std::uint32_t tag1, std::uint32_t tag2, std::uint32_t tag3,
                                      std::uint32_t tag4, std::uint32_t tag5, std::uint32_t tag6)
{
    const std::uint32_t given[] = {tag1, tag2, tag3, tag4, tag5, tag6};
    count = std::min<std::uint32_t>(count, 6);
    m_Tags.push_back(count);
    m_Tags.insert(m_Tags.end(), given, given + count);
}

MAPIUtils::PropTagArray::PropTagArray(const std::uint32_t* first, const std::uint32_t* last)
{
    m_Tags.push_back(static_cast<std::uint32_t>(last - first));
    m_Tags.insert(m_Tags.end(), first, last);
}

MAPIUtils::PropValue::~PropValue() { Clear(); }

void MAPIUtils::PropValue::Clear() noexcept { Detail::FreeMAPIBuffer(std::exchange(m_Values, nullptr)); }

MAPIUtils::PropValue& MAPIUtils::PropValue::operator=(Platform::SPropValue* values) noexcept
{
    if (values != m_Values) {
        Clear();
        m_Values = values;
    }
    return *this;
}

// ---- Properties --------------------------------------------------------------------

Platform::HRESULT MAPIUtils::GetProps(Platform::IMAPIProp* object, const PropTagArray& tags, std::uint32_t flags,
                                      PropValue& values)
{
    std::uint32_t count = 0;
    return ReadPropValues(object, tags, flags, values, count);
}

Platform::HRESULT MAPIUtils::GetPropW(Platform::IMAPIProp* object, std::uint32_t tag, std::uint32_t flags,
                                      PropValue& value)
{
    return GetProps(object, PropTagArray(1, tag), flags, value);
}

Platform::HRESULT MAPIUtils::GetProps(Platform::IMAPIProp* object, const PropTagArray& tags, std::uint32_t flags,
                                      std::vector<PropertyPtr>& properties)
{
    properties.clear();
    PropValue values;
    std::uint32_t count = 0;
    const Platform::HRESULT result = ReadPropValues(object, tags, flags, values, count);
    properties.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index)
        properties.push_back(MakeProperty(values[index]));
    return result;
}

void MAPIUtils::GetEntryIDProperty(Platform::IMAPIProp* object, std::uint32_t tag, EntryID& entryId)
{
    PropValue value;
    GetPropW(object, tag, 0, value);
    entryId.SetEntryID(value[0]);
}

void MAPIUtils::GetStringProperty(Platform::IMAPIProp* object, std::uint32_t tag8, std::uint32_t tagUnicode,
                                  std::u16string& text)
{
    PropValue value;
    bool eightBit = false;
    try {
        GetPropW(object, tagUnicode, Platform::MAPI_UNICODE, value);
        eightBit = Platform::PROP_TYPE(value[0].ulPropTag) == Platform::PT_ERROR;
    } catch (const MAPICOMException& error) {
        if (error.Error() != Platform::MAPI_E_BAD_CHARWIDTH)
            throw;
        eightBit = true;
    }
    if (eightBit)
        GetPropW(object, tag8, 0, value);
    // Unicode or 8-bit text; empty for an error value.
    text = TextOf(value[0]);
}

Platform::HRESULT MAPIUtils::GetPropList(Platform::IMAPIProp* object, Vorsk::FastVector<std::uint32_t>& tags)
{
    MAPIBuffer<Platform::SPropTagArray> list;
    Platform::HRESULT result = object->GetPropList(Platform::MAPI_UNICODE, list.Receive());
    if (result == Platform::MAPI_E_BAD_CHARWIDTH)
        result = object->GetPropList(0, list.Receive());
    CheckMAPI(result);
    tags.clear();
    if (list.Get() != nullptr) {
        tags.reserve(list->cValues);
        for (std::uint32_t index = 0; index < list->cValues; ++index)
            tags.push_back(list->aulPropTag[index]);
    }
    return result;
}

Vorsk::DateTime MAPIUtils::MakeDateFromSPropValue(const Platform::SPropValue& value)
{
    if (Platform::PROP_TYPE(value.ulPropTag) != Platform::PT_SYSTIME)
        return Vorsk::DateTime::minimum;
    std::int32_t seconds = 0;
    Vorsk::FileTimeToUnixTime(value.Value.ft, &seconds);
    return Vorsk::DateTime(seconds);
}

std::u16string MAPIUtils::TextOf(const Platform::SPropValue& value)
{
    std::u16string text;
    switch (Platform::PROP_TYPE(value.ulPropTag)) {
    case Platform::PT_UNICODE:
        if (value.Value.lpszW != nullptr)
            text = value.Value.lpszW;
        break;
    case Platform::PT_STRING8:
        if (value.Value.lpszA != nullptr)
            VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_CP1252, std::string(value.Value.lpszA), text);
        break;
    default:
        break;
    }
    return text;
}

// ---- Named properties ------------------------------------------------------------------

Platform::HRESULT MAPIUtils::GetIDFromNamedProp(Platform::IMAPIProp* object, const Platform::GUID& propertySet,
                                                std::int32_t id, std::uint32_t flags, std::uint32_t& tag)
{
    Platform::GUID set = propertySet;
    Platform::MAPINAMEID name{};
    name.lpguid = &set;
    name.ulKind = Platform::MNID_ID;
    name.Kind.lID = id;
    Platform::MAPINAMEID* names[] = {&name};
    MAPIBuffer<Platform::SPropTagArray> tags;
    const Platform::HRESULT result = CheckMAPI(object->GetIDsFromNames(1, names, flags, tags.Receive()));
    tag = tags.Get() != nullptr && tags->cValues != 0 ? tags->aulPropTag[0]
                                                      : Platform::PROP_TAG(Platform::PT_ERROR, 0);
    return result;
}

Platform::HRESULT MAPIUtils::GetNamedPropsFromIDs(Platform::IMAPIProp* object, const PropTagArray& tags,
                                                  const Platform::GUID* propertySet, std::uint32_t flags,
                                                  std::vector<NamedPropertyPtr>& names)
{
    auto* listed = const_cast<Platform::SPropTagArray*>(tags.GetPtr());
    std::uint32_t count = 0;
    MAPIBuffer<Platform::MAPINAMEID*> records;
    const Platform::HRESULT result =
        CheckMAPI(object->GetNamesFromIDs(&listed, propertySet, flags, &count, records.Receive()));
    names.clear();
    names.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        const Platform::MAPINAMEID* record = records.Get()[index];
        if (record == nullptr)
            names.push_back(NamedPropertyPtr(new NamedProperty(nullptr, ~0u)));
        else if (record->ulKind == Platform::MNID_ID)
            names.push_back(NamedPropertyPtr(new NamedPropertyInteger(*record)));
        else if (record->ulKind == Platform::MNID_STRING)
            names.push_back(NamedPropertyPtr(new NamedPropertyString(*record)));
        else
            names.push_back(NamedPropertyPtr(new NamedProperty(record->lpguid, record->ulKind)));
    }
    return result;
}

// ---- Tables ------------------------------------------------------------------------------

bool MAPIUtils::TableColumnSupported(const TablePtr& table, std::uint32_t tag)
{
    MAPIBuffer<Platform::SPropTagArray> columns;
    CheckMAPI(table->QueryColumns(Platform::TBL_ALL_COLUMNS, columns.Receive()));
    if (columns.Get() == nullptr)
        return false;
    const std::uint32_t* first = columns->aulPropTag;
    return std::find(first, first + columns->cValues, tag) != first + columns->cValues;
}

void MAPIUtils::GetEntryIDsFromTable(const TablePtr& table, std::uint32_t column, const std::atomic<bool>& stop,
                                     EntryIDVector& entryIds)
{
    ReadTableRows(
        table, PropTagArray(1, column), stop, [&](std::uint32_t count) { entryIds.reserve(entryIds.size() + count); },
        [&](const Platform::SRow& row) {
            const Platform::SPropValue* value = ColumnOf(row, 0);
            entryIds.push_back(value != nullptr ? EntryIDPtr(new EntryID(*value)) : EntryIDPtr(new EntryID()));
        });
}

void MAPIUtils::GetStringsFromTable(const TablePtr& table, std::uint32_t column, bool, const std::atomic<bool>& stop,
                                    std::vector<std::u16string>& texts)
{
    ReadTableRows(
        table, PropTagArray(1, column), stop, [&](std::uint32_t count) { texts.reserve(texts.size() + count); },
        [&](const Platform::SRow& row) {
            const Platform::SPropValue* value = ColumnOf(row, 0);
            texts.push_back(value != nullptr ? TextOf(*value) : std::u16string());
        });
}

void MAPIUtils::GetEntryIDsAndStringsFromTable(const TablePtr& table, std::uint32_t idColumn, std::uint32_t textColumn,
                                               bool, const std::atomic<bool>& stop, EntryIDAndStringVector& pairs)
{
    ReadTableRows(
        table, PropTagArray(2, idColumn, textColumn), stop,
        [&](std::uint32_t count) { pairs.reserve(pairs.size() + count); },
        [&](const Platform::SRow& row) {
            const Platform::SPropValue* id = ColumnOf(row, 0);
            const Platform::SPropValue* text = ColumnOf(row, 1);
            pairs.push_back(Vorsk::RefCount<EntryIDAndString>(
                new EntryIDAndString(id != nullptr ? EntryID(*id) : EntryID(),
                                     text != nullptr ? TextOf(*text) : std::u16string())));
        });
}

void MAPIUtils::GetEntryIDFromName(const TablePtr& table, const std::u16string& name, bool unicode, EntryID& entryId)
{
    CheckMAPI(table->SetColumns(PropTagArray(1, Platform::PR_ENTRYID).GetPtr(), 0));
    std::string narrow;
    std::u16string wide = name;
    Platform::SPropValue wanted{};
    if (unicode) {
        wanted.ulPropTag = Platform::PR_DISPLAY_NAME_W;
        wanted.Value.lpszW = wide.data();
    } else {
        VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_CP1252, name, narrow);
        wanted.ulPropTag = Platform::PR_DISPLAY_NAME_A;
        wanted.Value.lpszA = narrow.data();
    }
    Platform::SRestriction restriction{};
    restriction.rt = Platform::RES_PROPERTY;
    restriction.res.resProperty = {Platform::RELOP_EQ, wanted.ulPropTag, &wanted};
    CheckMAPI(table->FindRow(&restriction, Platform::BOOKMARK_BEGINNING, 0));
    MAPIRows rows;
    CheckMAPI(table->QueryRows(1, 0, rows.Receive()));
    const Platform::SPropValue* id = rows.Count() != 0 ? ColumnOf(rows.Row(0), 0) : nullptr;
    if (id == nullptr)
        throw MAPICOMException(Platform::MAPI_E_NOT_FOUND);
    entryId.SetEntryID(*id);
}

// ---- Opening objects ------------------------------------------------------------------------

std::uint32_t MAPIUtils::OpenEntry(const Vorsk::SmartPtr<Platform::IAddrBook>& container, const EntryID& entryId,
                                   Vorsk::SmartPtr<Platform::IUnknown>& object)
{
    return OpenInContainer(container.Get(), entryId, object);
}

std::uint32_t MAPIUtils::OpenEntry(const Vorsk::SmartPtr<Platform::IMAPIFolder>& container, const EntryID& entryId,
                                   Vorsk::SmartPtr<Platform::IUnknown>& object)
{
    return OpenInContainer(container.Get(), entryId, object);
}

std::uint32_t MAPIUtils::OpenEntry(const Vorsk::SmartPtr<Platform::IMsgStore>& container, const EntryID& entryId,
                                   Vorsk::SmartPtr<Platform::IUnknown>& object)
{
    return OpenInContainer(container.Get(), entryId, object);
}

} // namespace VorskMAPI
