#include <Pavex/PavexFormat.h>
#include <Pavex/PavexPersistentFilers.h>
#include <Pavex/PavexPersistentList.h>

#include <cmath>

namespace Pavex {

PAVEX_DEFINE_CLASS(TPersistentEx)
PAVEX_DEFINE_CLASS(TOwnedPersistentEx)
PAVEX_DEFINE_CLASS(TStreamingPersistent)
PAVEX_DEFINE_CLASS(TPersistentList)

TPersistentEx::~TPersistentEx() = default;
TOwnedPersistentEx::~TOwnedPersistentEx() = default;
TStreamingPersistent::~TStreamingPersistent() = default;

void WritePersistent(const TPersistent* object, TWriter& writer)
{
    writer.WriteObject(object);
}

void ReadPersistent(TPersistent* object, TReader& reader)
{
    reader.ReadObject(object);
}

void SaveToStream(const TPersistent* object, TStream& stream)
{
    TPersistentWriter writer(stream);
    WritePersistent(object, writer);
    writer.FlushBuffer();
}

void LoadFromStream(TPersistent* object, TStream& stream, bool rewind)
{
    if (rewind)
        stream.SetPosition(0);
    TPersistentReader reader(stream);
    ReadPersistent(object, reader);
}

// ---- TPersistentList ------------------------------------------------------------

TPersistentList::TPersistentList(TComponent* owner) : TComponent(owner)
{
}

TPersistentList::~TPersistentList()
{
    Clear();
}

TPersistent* TPersistentList::Items(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        TList::IndexError(index);
    return m_Items[static_cast<std::size_t>(index)];
}

std::int32_t TPersistentList::Add(TPersistent* item)
{
    m_Items.push_back(item);
    return Count() - 1;
}

void TPersistentList::Clear()
{
    std::vector<TPersistent*> items;
    items.swap(m_Items);
    if (m_OwnsObjects)
        for (TPersistent* item : items)
            delete item;
}

void TPersistentList::Assign(const TPersistent* source)
{
    if (const auto* list = dynamic_cast<const TPersistentList*>(source)) {
        if (list == this)
            return;
        Clear();
        for (TPersistent* item : list->m_Items) {
            if (m_OwnsObjects) {
                TPersistent* copy = CreateItem(item->ClassType());
                try {
                    copy->Assign(item);
                } catch (...) {
                    delete copy;
                    throw;
                }
                Add(copy);
            } else {
                Add(item);
            }
        }
        return;
    }
    TComponent::Assign(source);
}

TPersistent* TPersistentList::CreateItemByName(const std::string& className)
{
    return CreateItem(FindPersistentClass(className));
}

TPersistent* TPersistentList::CreateItem(const TClass* itemClass)
{
    TObject* made = nullptr;
    if (itemClass->InheritsFrom(TComponent::StaticClass()))
        made = itemClass->Create(static_cast<TObject*>(nullptr));
    else if (itemClass->InheritsFrom(TOwnedPersistentEx::StaticClass()))
        made = itemClass->Create(this);
    if (made == nullptr)
        made = itemClass->Create();
    auto* item = dynamic_cast<TPersistent*>(made);
    if (item == nullptr) {
        delete made;
        throw EConvertError(Format("Cannot create an instance of %s", itemClass->ClassName()));
    }
    return item;
}

std::string TPersistentList::GetItemClassName(const TPersistent* item) const
{
    return item->ClassName();
}

void TPersistentList::DefineProperties(TFiler& filer)
{
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        "ObjectData", [this](TReader& reader) { ReadData(reader); }, [this](TWriter& writer) { WriteData(writer); },
        Count() > 0);
}

void TPersistentList::WriteData(TWriter& writer)
{
    // The items go straight into the writer's stream; with preallocation the
    // stream is grown ahead from the mean size of the items written so far,
    // and cut to what was written at the end.
    writer.FlushBuffer();
    TStream& stream = writer.Stream();
    const std::int64_t start = writer.Position();
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (m_Preallocate && i >= 10) {
            const std::int64_t position = writer.Position();
            if (position + 4096 >= stream.Size()) {
                const double perItem = static_cast<double>((position - start) / i);
                const auto estimate = static_cast<std::int64_t>(std::llround(perItem * (Count() - i) * 1.05));
                stream.SetSize(position + estimate + 4096);
                stream.SetPosition(position);
            }
        }
        const TPersistent* item = m_Items[static_cast<std::size_t>(i)];
        const std::string className = GetItemClassName(item);
        writer.WriteString(className);
        writer.WriteListBegin();
        writer.WriteProperties(item);
        writer.WriteListEnd();
    }
    writer.WriteListEnd();
    writer.FlushBuffer();
    if (m_Preallocate)
        stream.SetSize(writer.Position());
}

void TPersistentList::ReadData(TReader& reader)
{
    while (!reader.EndOfList()) {
        const std::string className = reader.ReadString();
        TPersistent* item = CreateItemByName(className);
        try {
            reader.ReadListBegin();
            while (!reader.EndOfList())
                reader.ReadProperty(item);
            reader.ReadListEnd();
        } catch (...) {
            // Made here and never handed out: freed whoever owns the rest.
            delete item;
            throw;
        }
        Add(item);
    }
    reader.ReadListEnd();
}

} // namespace Pavex
