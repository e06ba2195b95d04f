#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexStringItemList.h>

#include <cstring>

namespace Pavex {

namespace StringItemListDetail {

std::int32_t Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

const std::string& TextOf(const void* item)
{
    return RecordText(*static_cast<const TPavexStringRecord*>(item));
}

std::int32_t CompareLocaleCase(void*, const void* item1, const void* item2)
{
    return Sign(std::strcoll(TextOf(item1).c_str(), TextOf(item2).c_str()));
}

std::int32_t CompareOrdinalCase(void*, const void* item1, const void* item2)
{
    return Sign(TextOf(item1).compare(TextOf(item2)));
}

std::int32_t CompareLocaleNoCase(void*, const void* item1, const void* item2)
{
    return Sign(std::strcoll(LowerCase(TextOf(item1)).c_str(), LowerCase(TextOf(item2)).c_str()));
}

// Bytewise with only the letters A-Z folded to a-z.
std::int32_t CompareOrdinalNoCase(void*, const void* item1, const void* item2)
{
    const std::string& a = TextOf(item1);
    const std::string& b = TextOf(item2);
    const std::size_t length = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + ('a' - 'A'));
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace StringItemListDetail

TPavexStringRecordList::TPavexStringRecordList(bool threadSafe) : TPavexTypedList<TPavexStringRecord>(threadSafe)
{
    UpdateCompareMethod();
}

TPavexStringRecordList::~TPavexStringRecordList()
{
    Clear();
}

void TPavexStringRecordList::SetCaseSensitive(bool value)
{
    if (m_CaseSensitive == value)
        return;
    m_CaseSensitive = value;
    UpdateCompareMethod();
}

void TPavexStringRecordList::SetUseLocale(bool value)
{
    if (m_UseLocale == value)
        return;
    m_UseLocale = value;
    UpdateCompareMethod();
}

void TPavexStringRecordList::UpdateCompareMethod()
{
    TPavexListCompareMethod::Code code = nullptr;
    if (m_CaseSensitive)
        code = m_UseLocale ? &StringItemListDetail::CompareLocaleCase : &StringItemListDetail::CompareOrdinalCase;
    else
        code = m_UseLocale ? &StringItemListDetail::CompareLocaleNoCase : &StringItemListDetail::CompareOrdinalNoCase;
    SetCompareMethod(TPavexListCompareMethod{code, this});
}

std::int32_t TPavexStringRecordList::CompareTexts(const std::string& a, const std::string& b) const
{
    TPavexStringRecord first{const_cast<std::string*>(&a), nullptr};
    TPavexStringRecord second{const_cast<std::string*>(&b), nullptr};
    return CompareMethod()(&first, &second);
}

std::int32_t TPavexStringRecordList::CompareItems(const TPavexStringRecord&, const TPavexStringRecord&)
{
    ContractFailed("TPavexStringRecordList.CompareItems should never be called");
}

void TPavexStringRecordList::InitializeItem(TPavexStringRecord&) {}

void TPavexStringRecordList::CopyItem(const void* source, void* slot)
{
    const auto& from = *static_cast<const TPavexStringRecord*>(source);
    auto& to = *static_cast<TPavexStringRecord*>(slot);
    to.Text = new std::string(RecordText(from));
    to.Object = from.Object;
}

void TPavexStringRecordList::InitializeItems(void* first, std::int32_t count)
{
    auto* records = static_cast<TPavexStringRecord*>(first);
    for (std::int32_t i = 0; i < count; ++i) {
        records[i].Text = nullptr;
        records[i].Object = nullptr;
        InitializeItem(records[i]);
    }
}

void TPavexStringRecordList::FinalizeItems(void* first, std::int32_t count)
{
    auto* records = static_cast<TPavexStringRecord*>(first);
    for (std::int32_t i = 0; i < count; ++i) {
        delete records[i].Text;
        records[i].Text = nullptr;
    }
}

TPavexStringItemList::TPavexStringItemList(bool threadSafe) : TPavexStringItemList(false, threadSafe) {}

TPavexStringItemList::TPavexStringItemList(bool ownsObjects, bool threadSafe)
    : TPavexStringRecordList(threadSafe), m_OwnsObjects(ownsObjects)
{
    SetCaseSensitive(true);
    SetUseLocale(false);
}

TPavexStringItemList::~TPavexStringItemList()
{
    // The objects are freed by this class's FinalizeItems, which the base
    // destructors no longer reach.
    Clear();
}

void TPavexStringItemList::InitializeItem(TPavexStringRecord& record)
{
    record.Object = nullptr;
}

void TPavexStringItemList::FinalizeItems(void* first, std::int32_t count)
{
    if (m_OwnsObjects) {
        auto* records = static_cast<TPavexStringRecord*>(first);
        for (std::int32_t i = 0; i < count; ++i) {
            TObject* object = records[i].Object;
            records[i].Object = nullptr;
            delete object;
        }
    }
    TPavexStringRecordList::FinalizeItems(first, count);
}

} // namespace Pavex
