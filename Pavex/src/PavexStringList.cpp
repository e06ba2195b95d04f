#include <Pavex/PavexStreams.h>
#include <Pavex/PavexStringList.h>

#include <vector>

namespace Pavex {

namespace StringListDetail {

class ReadLock {
public:
    explicit ReadLock(TPavexStringItemList& list) : m_List(list) { m_List.SafeLockRead(); }
    ~ReadLock() { m_List.SafeUnlockRead(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    TPavexStringItemList& m_List;
};

class WriteLock {
public:
    explicit WriteLock(TPavexStringItemList& list) : m_List(list) { m_List.SafeLockWrite(); }
    ~WriteLock() { m_List.SafeUnlockWrite(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    TPavexStringItemList& m_List;
};

} // namespace StringListDetail

// ---- TPavexStringListTemplateBase ---------------------------------------------

TPavexStringListTemplateBase::TPavexStringListTemplateBase(TPavexStringItemList* list) : m_List(list)
{
    PAVEX_PRE(list != nullptr, "Assigned(AList)");
    PAVEX_POST(m_List != nullptr, "Assigned(List)");
}

TPavexStringListTemplateBase::~TPavexStringListTemplateBase() = default;

TPavexStringRecord* TPavexStringListTemplateBase::Record(std::int32_t index) const
{
    return m_List->ItemPtr(index);
}

std::int32_t TPavexStringListTemplateBase::Count() const
{
    return m_List->Count();
}

std::int32_t TPavexStringListTemplateBase::Capacity() const
{
    return m_List->Capacity();
}

void TPavexStringListTemplateBase::SetCapacity(std::int32_t capacity)
{
    m_List->SetCapacity(capacity);
}

void TPavexStringListTemplateBase::Clear()
{
    m_List->Clear();
}

void TPavexStringListTemplateBase::Delete(std::int32_t index)
{
    m_List->Delete(index, 1);
}

void TPavexStringListTemplateBase::Exchange(std::int32_t index1, std::int32_t index2)
{
    m_List->Exchange(index1, index2);
}

void TPavexStringListTemplateBase::Move(std::int32_t currentIndex, std::int32_t newIndex)
{
    if (currentIndex == newIndex)
        return;
    StringListDetail::WriteLock lock(*m_List);
    TPavexStringRecord* record = Record(currentIndex);
    const std::string text = RecordText(*record);
    TObject* object = record->Object;
    // The object travels with its text: the delete must not free it.
    record->Object = nullptr;
    m_List->Delete(currentIndex, 1);
    TPavexStringRecord moved{const_cast<std::string*>(&text), object};
    m_List->Insert(newIndex, moved);
}

std::string TPavexStringListTemplateBase::GetTextStr() const
{
    StringListDetail::WriteLock lock(*m_List);
    std::string text;
    const std::int32_t count = m_List->Count();
    for (std::int32_t i = 0; i < count; ++i) {
        text += RecordText(*Record(i));
        text += m_LineSeparator;
    }
    return text;
}

void TPavexStringListTemplateBase::SetTextStr(const std::string& text)
{
    StringListDetail::WriteLock lock(*m_List);
    Clear();
    if (m_LineSeparator.empty()) {
        Add(text);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(m_LineSeparator, start);
        if (end == std::string::npos) {
            Add(text.substr(start));
            return;
        }
        Add(text.substr(start, end - start));
        start = end + m_LineSeparator.size();
    }
}

void TPavexStringListTemplateBase::LoadFromStream(TStream& stream)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const std::int64_t got = stream.Read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    SetTextStr(text);
}

void TPavexStringListTemplateBase::Assign(const TPersistent* source)
{
    StringListDetail::WriteLock lock(*m_List);
    TStrings::Assign(source);
}

void TPavexStringListTemplateBase::AddStrings(const TStrings& strings)
{
    StringListDetail::WriteLock lock(*m_List);
    TStrings::AddStrings(strings);
}

std::int32_t TPavexStringListTemplateBase::IndexOfName(const std::string& name) const
{
    StringListDetail::ReadLock lock(*m_List);
    return TStrings::IndexOfName(name);
}

std::int32_t TPavexStringListTemplateBase::IndexOfObject(const TObject* object) const
{
    StringListDetail::ReadLock lock(*m_List);
    return TStrings::IndexOfObject(object);
}

int TPavexStringListTemplateBase::CompareStrings(const std::string& a, const std::string& b) const
{
    if (!m_List->CompareMethod())
        return TStrings::CompareStrings(a, b);
    return m_List->CompareTexts(a, b);
}

// ---- TPavexCustomStringList ------------------------------------------------------

TPavexCustomStringList::TPavexCustomStringList(TPavexStringItemList* list, bool ownsList)
    : TPavexStringListTemplateBase(list), m_OwnsList(ownsList)
{
    PAVEX_POST(&StringRecordList() != nullptr, "Assigned(FStringRecordList)");
}

TPavexCustomStringList::~TPavexCustomStringList()
{
    if (m_OwnsList)
        delete &List();
}

const std::string& TPavexCustomStringList::Get(std::int32_t index) const
{
    StringListDetail::ReadLock lock(List());
    return RecordText(*Record(index));
}

void TPavexCustomStringList::Put(std::int32_t index, const std::string& text)
{
    StringListDetail::WriteLock lock(List());
    TPavexStringRecord* record = Record(index);
    if (record->Text != nullptr)
        *record->Text = text;
    else
        record->Text = new std::string(text);
}

TObject* TPavexCustomStringList::GetObject(std::int32_t index) const
{
    Record(index);
    return nullptr;
}

void TPavexCustomStringList::PutObject(std::int32_t, TObject*) {}

std::int32_t TPavexCustomStringList::Add(const std::string& text)
{
    return AddObject(text, nullptr);
}

std::int32_t TPavexCustomStringList::AddObject(const std::string& text, TObject* object)
{
    const TPavexStringRecord record{const_cast<std::string*>(&text), object};
    return List().Add(record);
}

void TPavexCustomStringList::Insert(std::int32_t index, const std::string& text)
{
    InsertObject(index, text, nullptr);
}

void TPavexCustomStringList::InsertObject(std::int32_t index, const std::string& text, TObject* object)
{
    const TPavexStringRecord record{const_cast<std::string*>(&text), object};
    List().Insert(index, record);
}

std::int32_t TPavexCustomStringList::IndexOf(const std::string& text) const
{
    const TPavexStringRecord key{const_cast<std::string*>(&text), nullptr};
    return List().IndexOf(key);
}

bool TPavexCustomStringList::Find(const std::string& text, std::int32_t& index) const
{
    const TPavexStringRecord key{const_cast<std::string*>(&text), nullptr};
    return List().Find(key, index);
}

// ---- TPavexCustomStringObjectList -------------------------------------------------

TPavexCustomStringObjectList::TPavexCustomStringObjectList(bool ownsObjects, bool threadSafe)
    : TPavexCustomStringList(new TPavexStringItemList(ownsObjects, threadSafe), true)
{
}

TPavexCustomStringObjectList::~TPavexCustomStringObjectList() = default;

TObject* TPavexCustomStringObjectList::GetObject(std::int32_t index) const
{
    StringListDetail::ReadLock lock(List());
    return Record(index)->Object;
}

void TPavexCustomStringObjectList::PutObject(std::int32_t index, TObject* object)
{
    StringListDetail::WriteLock lock(List());
    TPavexStringRecord* record = Record(index);
    if (record->Object != nullptr && List().OwnsObjects() && record->Object != object) {
        TObject* old = record->Object;
        record->Object = nullptr;
        delete old;
    }
    record->Object = object;
}

TPavexStringList::~TPavexStringList() = default;

} // namespace Pavex
