/*
 * Saves an object's properties to a binary stream and loads them back. A value is a type byte
 * followed by its payload; an object is a list of name and value pairs closed by vaNull. TWriter
 * takes the registered properties first, then whatever the object adds in DefineProperties.
 * TReader looks each name up among the registered properties and falls back to the same
 * DefineProperties. The two sides must agree on every payload layout, and numbers are stored in
 * the machine's own byte order.
 */
#include <Pavex/PavexComponents.h>
#include <Pavex/PavexFiler.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexMiscStrings.h>

#include <cstring>
#include <limits>

namespace Pavex {

TFiler::~TFiler() = default;

// ---- TWriter -------------------------------------------------------------------

TWriter::~TWriter() = default;

void TWriter::WriteValue(TValueType value)
{
    const auto byte = static_cast<std::uint8_t>(value);
    WriteBytes(&byte, 1);
}

void TWriter::WriteBoolean(bool value)
{
    WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

// Uses the narrowest type that holds the value: 100 takes a type byte and one more, 200 needs
// vaInt16 and two more. ReadInt64 accepts all four widths, so the choice does not matter to the
// reader.
void TWriter::WriteInteger(std::int64_t value)
{
    if (value >= std::numeric_limits<std::int8_t>::min() && value <= std::numeric_limits<std::int8_t>::max()) {
        WriteValue(TValueType::vaInt8);
        const auto v = static_cast<std::int8_t>(value);
        WriteBytes(&v, 1);
    } else if (value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max()) {
        WriteValue(TValueType::vaInt16);
        const auto v = static_cast<std::int16_t>(value);
        WriteBytes(&v, 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        WriteValue(TValueType::vaInt32);
        const auto v = static_cast<std::int32_t>(value);
        WriteBytes(&v, 4);
    } else {
        WriteValue(TValueType::vaInt64);
        WriteBytes(&value, 8);
    }
}

void TWriter::WriteFloat(double value)
{
    WriteValue(TValueType::vaDouble);
    WriteBytes(&value, 8);
}

void TWriter::WriteString(const std::string& value)
{
    // The length is stored in four bytes, so a longer string is refused before anything is
    // written.
    if (value.size() > std::numeric_limits<std::uint32_t>::max())
        throw EWriteError("Stream write error");
    WriteValue(TValueType::vaString);
    const auto length = static_cast<std::uint32_t>(value.size());
    WriteBytes(&length, 4);
    WriteBytes(value.data(), value.size());
}

void TWriter::WriteIdent(const std::string& identifier)
{
    WriteValue(TValueType::vaIdent);
    // The length has a single byte, so identifiers are cut at 255 bytes; the property and set
    // element names below follow the same limit.
    const auto length = static_cast<std::uint8_t>(identifier.size() > 255 ? 255 : identifier.size());
    WriteBytes(&length, 1);
    WriteBytes(identifier.data(), length);
}

void TWriter::WriteBinary(const void* data, std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw EWriteError("Stream write error");
    WriteValue(TValueType::vaBinary);
    const auto length = static_cast<std::uint32_t>(size);
    WriteBytes(&length, 4);
    WriteBytes(data, size);
}

// Stores element names rather than bits, so the stream survives a reordering of the enumeration.
// Bits 101 write the names at 0 and 2, and a zero length ends the set.
void TWriter::WriteSet(std::uint32_t bits, const TEnumInfo& elements)
{
    WriteValue(TValueType::vaSet);
    for (std::int32_t i = 0; i < elements.Count && i < 32; ++i) {
        if ((bits & (1u << i)) == 0)
            continue;
        const std::string name = elements.Names[i];
        const auto length = static_cast<std::uint8_t>(name.size() > 255 ? 255 : name.size());
        WriteBytes(&length, 1);
        WriteBytes(name.data(), length);
    }
    const std::uint8_t end = 0;
    WriteBytes(&end, 1);
}

void TWriter::WritePropName(const std::string& name)
{
    const auto length = static_cast<std::uint8_t>(name.size() > 255 ? 255 : name.size());
    WriteBytes(&length, 1);
    WriteBytes(name.data(), length);
}

void TWriter::WriteProperty(const TObject* object, const TPropInfo& info)
{
    // Values left out here are not touched on loading, so the reading side depends on a new object
    // already holding its defaults.
    if (!info.IsStored(object) || info.IsDefaultValue(object))
        return;
    WritePropName(info.Name);
    switch (info.Kind) {
    case TTypeKind::tkBool:
        WriteBoolean(info.GetOrd(object, info) != 0);
        break;
    case TTypeKind::tkInteger:
        WriteInteger(info.GetOrd(object, info));
        break;
    case TTypeKind::tkEnumeration:
        WriteIdent(info.EnumInfo->NameOf(static_cast<std::int32_t>(info.GetOrd(object, info))));
        break;
    case TTypeKind::tkSet:
        WriteSet(static_cast<std::uint32_t>(info.GetOrd(object, info)), *info.EnumInfo);
        break;
    case TTypeKind::tkFloat:
        WriteFloat(info.GetFloat(object, info));
        break;
    case TTypeKind::tkString:
        WriteString(info.GetStr(object, info));
        break;
    case TTypeKind::tkBinary: {
        const std::string bytes = info.GetStr(object, info);
        WriteBinary(bytes.data(), bytes.size());
        break;
    }
    case TTypeKind::tkClass: {
        const auto* value = dynamic_cast<const TPersistent*>(info.GetObj(object, info));
        // A missing object is written as vaNil, so the name just written still has a value after
        // it.
        if (value == nullptr)
            WriteValue(TValueType::vaNil);
        else
            WriteObject(value);
        break;
    }
    }
}

void TWriter::WriteProperties(const TPersistent* object)
{
    for (const TPropInfo* info : GetPropList(object->ClassType()))
        WriteProperty(object, *info);
    // DefineProperties serves both reading and writing and is therefore not const, which is why
    // the cast is needed.
    const_cast<TPersistent*>(object)->DefineProperties(*this);
}

void TWriter::WriteCollection(const TCollection* collection)
{
    // Items are written as unnamed property lists, one after another, and a final list end closes
    // the collection.
    WriteValue(TValueType::vaCollection);
    for (std::int32_t i = 0; i < collection->Count(); ++i) {
        WriteListBegin();
        WriteProperties(collection->Items(i));
        WriteListEnd();
    }
    WriteListEnd();
}

void TWriter::WriteObject(const TPersistent* object)
{
    if (const auto* collection = dynamic_cast<const TCollection*>(object)) {
        WriteCollection(collection);
        const_cast<TCollection*>(collection)->DefineProperties(*this);
        return;
    }
    WriteListBegin();
    WriteProperties(object);
    WriteListEnd();
}

void TWriter::DefineProperty(const std::string& name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& write, bool hasData)
{
    // Only the write callback matters on this side. It must write exactly one value, because the
    // reader expects the next name right after it.
    if (!hasData || !write)
        return;
    WritePropName(name);
    write(*this);
}

void TWriter::DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>&,
                                   const std::function<void(TStream&)>& write, bool hasData)
{
    if (!hasData || !write)
        return;
    // The byte count precedes the data, so the callback first writes to memory, where the size
    // becomes known.
    TMemoryStream bytes;
    write(bytes);
    WritePropName(name);
    WriteBinary(bytes.Memory(), bytes.Bytes().size());
}

// ---- TReader -------------------------------------------------------------------

TReader::~TReader() = default;

// Counts the depth of nested reads for as long as it lives, so that deeply nested input ends in an
// EReadError instead of exhausting the stack.
class TReader::Nesting {
public:
    explicit Nesting(TReader& reader) : m_Reader(reader)
    {
        if (++m_Reader.m_Depth > MAX_NESTING) {
            // A destructor does not run when its constructor throws, so the count has to be taken
            // back here.
            --m_Reader.m_Depth;
            throw EReadError("Stream nesting too deep");
        }
    }
    ~Nesting() { --m_Reader.m_Depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    TReader& m_Reader;
};

// Always throws; callers such as ReadBoolean have no return after it and depend on that.
void TReader::InvalidValue()
{
    throw EReadError("Invalid property value");
}

void TReader::ReadBytes(void* data, std::size_t size)
{
    Stream().ReadBuffer(data, static_cast<std::int64_t>(size));
}

std::uint32_t TReader::ReadLength()
{
    std::uint32_t length = 0;
    ReadBytes(&length, 4);
    // Checking against the bytes left stops a damaged length before the caller allocates a string
    // of that size.
    const std::int64_t left = Stream().Size() - Stream().Position();
    if (static_cast<std::int64_t>(length) > left)
        throw EReadError("Stream read error");
    return length;
}

TValueType TReader::ReadValue()
{
    std::uint8_t byte = 0;
    ReadBytes(&byte, 1);
    // Rejects bytes above vaNil, the highest type accepted, before the cast to the enumeration.
    if (byte > static_cast<std::uint8_t>(TValueType::vaNil))
        InvalidValue();
    return static_cast<TValueType>(byte);
}

TValueType TReader::NextValue()
{
    // Peeks at the type and steps back, so the caller can choose a read method that will consume
    // it again.
    const TValueType value = ReadValue();
    Stream().Seek(-1, TSeekOrigin::soCurrent);
    return value;
}

bool TReader::EndOfList()
{
    // Reads the raw byte instead of calling NextValue, because inside a property list it may be
    // the length of a name, and a long name would be rejected as an invalid type.
    std::uint8_t byte = 0;
    ReadBytes(&byte, 1);
    Stream().Seek(-1, TSeekOrigin::soCurrent);
    return byte == static_cast<std::uint8_t>(TValueType::vaNull);
}

void TReader::ReadListBegin()
{
    if (ReadValue() != TValueType::vaList)
        InvalidValue();
}

void TReader::ReadListEnd()
{
    if (ReadValue() != TValueType::vaNull)
        InvalidValue();
}

bool TReader::ReadBoolean()
{
    switch (ReadValue()) {
    case TValueType::vaTrue: return true;
    case TValueType::vaFalse: return false;
    default: InvalidValue();
    }
}

std::int64_t TReader::ReadInt64()
{
    switch (ReadValue()) {
    case TValueType::vaInt8: {
        std::int8_t v = 0;
        ReadBytes(&v, 1);
        return v;
    }
    case TValueType::vaInt16: {
        std::int16_t v = 0;
        ReadBytes(&v, 2);
        return v;
    }
    case TValueType::vaInt32: {
        std::int32_t v = 0;
        ReadBytes(&v, 4);
        return v;
    }
    case TValueType::vaInt64: {
        std::int64_t v = 0;
        ReadBytes(&v, 8);
        return v;
    }
    default:
        InvalidValue();
    }
}

std::int32_t TReader::ReadInteger()
{
    const std::int64_t value = ReadInt64();
    // A value that does not fit 32 bits is an error rather than being silently cut.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        InvalidValue();
    return static_cast<std::int32_t>(value);
}

double TReader::ReadFloat()
{
    // Integers are accepted too, so a property that changed from integer to float still loads
    // older data.
    if (NextValue() == TValueType::vaDouble) {
        ReadValue();
        double value = 0;
        ReadBytes(&value, 8);
        return value;
    }
    return static_cast<double>(ReadInt64());
}

std::string TReader::ReadString()
{
    if (ReadValue() != TValueType::vaString)
        InvalidValue();
    const std::uint32_t length = ReadLength();
    std::string value(length, '\0');
    ReadBytes(value.data(), length);
    return value;
}

std::string TReader::ReadIdent()
{
    if (ReadValue() != TValueType::vaIdent)
        InvalidValue();
    std::uint8_t length = 0;
    ReadBytes(&length, 1);
    std::string identifier(length, '\0');
    ReadBytes(identifier.data(), length);
    return identifier;
}

std::string TReader::ReadBinary()
{
    if (ReadValue() != TValueType::vaBinary)
        InvalidValue();
    const std::uint32_t length = ReadLength();
    std::string bytes(length, '\0');
    ReadBytes(bytes.data(), length);
    return bytes;
}

std::uint32_t TReader::ReadSet(const TEnumInfo& elements)
{
    if (ReadValue() != TValueType::vaSet)
        InvalidValue();
    std::uint32_t bits = 0;
    for (;;) {
        std::uint8_t length = 0;
        ReadBytes(&length, 1);
        if (length == 0)
            return bits;
        std::string name(length, '\0');
        ReadBytes(name.data(), length);
        const std::int32_t ordinal = elements.ValueOf(name);
        // An unknown element name fails the read; it is not skipped.
        if (ordinal < 0)
            InvalidValue();
        // Ordinals from 32 up have no bit in the result and are dropped, matching the limit in
        // WriteSet.
        if (ordinal < 32)
            bits |= 1u << ordinal;
    }
}

std::string TReader::ReadPropName()
{
    std::uint8_t length = 0;
    ReadBytes(&length, 1);
    std::string name(length, '\0');
    ReadBytes(name.data(), length);
    return name;
}

// Reads the one value that follows the name, with the type the property expects, and stores it
// through the property's setter. Text passes through ReadPropertyText, while binary data is stored
// as read.
void TReader::ReadPropValue(TPersistent* object, const TPropInfo& info)
{
    switch (info.Kind) {
    case TTypeKind::tkBool:
        SetOrdProp(object, info, ReadBoolean() ? 1 : 0);
        break;
    case TTypeKind::tkInteger:
        SetOrdProp(object, info, ReadInteger());
        break;
    case TTypeKind::tkEnumeration: {
        const std::int32_t ordinal = info.EnumInfo->ValueOf(ReadIdent());
        if (ordinal < 0)
            InvalidValue();
        SetOrdProp(object, info, ordinal);
        break;
    }
    case TTypeKind::tkSet:
        SetOrdProp(object, info, ReadSet(*info.EnumInfo));
        break;
    case TTypeKind::tkFloat:
        SetFloatProp(object, info, ReadFloat());
        break;
    case TTypeKind::tkString:
        SetStrProp(object, info, ReadPropertyText(ReadString()));
        break;
    case TTypeKind::tkBinary:
        SetStrProp(object, info, ReadBinary());
        break;
    case TTypeKind::tkClass: {
        const TValueType next = NextValue();
        if (next == TValueType::vaNil) {
            // The vaNil byte is consumed even when there is no setter; otherwise it would be taken
            // for the start of the next name.
            ReadValue();
            if (info.SetObj)
                info.SetObj(object, info, nullptr);
            break;
        }
        // Nested objects are filled in place, never created, so the property must already hold one
        // whose kind matches the stored list or collection.
        auto* target = dynamic_cast<TPersistent*>(GetObjectProp(object, info));
        if (target == nullptr || (next != TValueType::vaList && next != TValueType::vaCollection))
            InvalidValue();
        if (next == TValueType::vaCollection && dynamic_cast<TCollection*>(target) == nullptr)
            InvalidValue();
        ReadObject(target);
        break;
    }
    }
}

void TReader::ReadProperty(TPersistent* object)
{
    const std::string name = ReadPropName();
    const TPropInfo* info = GetPropInfo(object->ClassType(), name);
    // A read-only object property is accepted because its contents are loaded without assigning
    // the property itself.
    if (info != nullptr && (info->Kind == TTypeKind::tkClass || !info->IsReadOnly())) {
        ReadPropValue(object, *info);
        return;
    }
    // The read callback may load further objects and come back into this method, so the outer name
    // and flag are saved and restored around the call.
    const std::string savedName = m_PropName;
    const bool savedHandled = m_PropHandled;
    m_PropName = name;
    m_PropHandled = false;
    object->DefineProperties(*this);
    const bool handled = m_PropHandled;
    m_PropName = savedName;
    m_PropHandled = savedHandled;
    // With no taker the value has not been consumed, and reading on would treat it as a name.
    if (!handled)
        throw EReadError(Format("Error reading %s.%s: Property %s does not exist", object->ClassName().c_str(),
                                name.c_str(), name.c_str()));
}

void TReader::ReadCollection(TCollection* collection)
{
    Nesting nesting(*this);
    if (ReadValue() != TValueType::vaCollection)
        InvalidValue();
    // Updates are suspended for the whole load, and the catch block keeps BeginUpdate and
    // EndUpdate paired when a read fails.
    collection->BeginUpdate();
    try {
        // Loading replaces the items already there; it does not add to them.
        collection->Clear();
        while (!EndOfList()) {
            const TValueType next = NextValue();
            // The index is read only to move past it; items keep the order of the stream.
            if (next == TValueType::vaInt8 || next == TValueType::vaInt16 || next == TValueType::vaInt32)
                ReadInteger();  // an item index, as collections may carry
            ReadListBegin();
            TCollectionItem* item = collection->Add();
            while (!EndOfList())
                ReadProperty(item);
            ReadListEnd();
        }
        ReadListEnd();
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

void TReader::ReadObject(TPersistent* object)
{
    // Collections have their own layout and must be told apart before ReadListBegin, which would
    // reject vaCollection.
    if (auto* collection = dynamic_cast<TCollection*>(object)) {
        ReadCollection(collection);
        return;
    }
    Nesting nesting(*this);
    auto* component = dynamic_cast<TComponent*>(object);
    // The reading flag covers the whole property list and is cleared on failure too.
    if (component != nullptr)
        component->SetReading(true);
    try {
        ReadListBegin();
        while (!EndOfList())
            ReadProperty(object);
        ReadListEnd();
    } catch (...) {
        if (component != nullptr)
            component->SetReading(false);
        throw;
    }
    if (component != nullptr) {
        component->SetReading(false);
        // Loaded runs only after a complete read and with the reading flag already off.
        component->Loaded();
    }
}

// Moves past one value of whatever type without storing it. Lists and collections recurse, so the
// nesting limit applies here as well.
void TReader::SkipValue()
{
    Nesting nesting(*this);
    switch (ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
        break;
    case TValueType::vaList:
        while (!EndOfList()) {
            ReadPropName();
            SkipValue();
        }
        ReadListEnd();
        break;
    case TValueType::vaInt8: Stream().Seek(1, TSeekOrigin::soCurrent); break;
    case TValueType::vaInt16: Stream().Seek(2, TSeekOrigin::soCurrent); break;
    case TValueType::vaInt32: Stream().Seek(4, TSeekOrigin::soCurrent); break;
    case TValueType::vaInt64:
    case TValueType::vaDouble: Stream().Seek(8, TSeekOrigin::soCurrent); break;
    case TValueType::vaString:
    // ReadLength has already checked the size against the rest of the stream.
    case TValueType::vaBinary: Stream().Seek(ReadLength(), TSeekOrigin::soCurrent); break;
    case TValueType::vaIdent: {
        std::uint8_t length = 0;
        ReadBytes(&length, 1);
        Stream().Seek(length, TSeekOrigin::soCurrent);
        break;
    }
    case TValueType::vaSet:
        for (;;) {
            std::uint8_t length = 0;
            ReadBytes(&length, 1);
            if (length == 0)
                break;
            Stream().Seek(length, TSeekOrigin::soCurrent);
        }
        break;
    case TValueType::vaCollection:
        while (!EndOfList()) {
            ReadListBegin();
            while (!EndOfList()) {
                ReadPropName();
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        break;
    }
    // The seeks do not read the bytes they pass, so the position is compared with the size to
    // refuse a payload that runs past the end.
    if (Stream().Position() > Stream().Size())
        throw EReadError("Stream read error");
}

// DefineProperties offers its names here one by one, and only the one matching the current
// property runs its read callback.
void TReader::DefineProperty(const std::string& name, const std::function<void(TReader&)>& read,
                             const std::function<void(TWriter&)>&, bool)
{
    if (m_PropHandled || !read || !SameText(name, m_PropName))
        return;
    // Set before the callback runs, so a second definition under the same name cannot read again.
    m_PropHandled = true;
    Nesting nesting(*this);
    read(*this);
}

void TReader::DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                                   const std::function<void(TStream&)>&, bool)
{
    if (m_PropHandled || !read || !SameText(name, m_PropName))
        return;
    m_PropHandled = true;
    TMemoryStream bytes;
    // The whole block is taken from the main stream first, so a callback that reads too little
    // cannot shift the values that follow.
    const std::string data = ReadBinary();
    bytes.LoadFromBytes(data.data(), data.size());
    read(bytes);
}

} // namespace Pavex
