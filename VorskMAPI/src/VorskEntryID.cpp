#include <VorskMAPI/VorskEntryID.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskEncoding/VorskHexEncoding.h>

#include <algorithm>
#include <cstring>

namespace VorskMAPI {

namespace {

std::unique_ptr<std::uint8_t[]> CopyOfBytes(const void* bytes, std::uint32_t size)
{
    if (size == 0 || bytes == nullptr)
        return nullptr;
    auto copy = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(copy.get(), bytes, size);
    return copy;
}

// Bytes compared as unsigned numbers, a prefix first, nothing before an
// empty string.
bool BytesLess(const std::uint8_t* a, std::uint32_t aSize, const std::uint8_t* b, std::uint32_t bSize)
{
    if (bSize == 0)
        return false;
    if (aSize == 0)
        return true;
    const int compared = std::memcmp(a, b, std::min(aSize, bSize));
    return compared != 0 ? compared < 0 : aSize < bSize;
}

void BytesAsText(const std::uint8_t* bytes, std::uint32_t size, std::u16string& text)
{
    text.clear();
    if (size == 0)
        return;
    Vorsk::ByteStreamBuf input(std::string_view(reinterpret_cast<const char*>(bytes), size));
    Vorsk::ByteStreamBuf output;
    VorskEncoding::HexEncoding().Encode(input, output);
    text.assign(output.Bytes().begin(), output.Bytes().end());
}

// The bytes of the first length / 2 digit pairs of the text form.
std::string BytesOfText(const std::u16string& text)
{
    std::string digits;
    digits.reserve(text.size() & ~std::size_t{1});
    for (std::size_t index = 0; index + 1 < text.size(); index += 2)
        for (const char16_t unit : {text[index], text[index + 1]})
            // A unit outside ASCII is no digit: the decoder refuses it.
            digits.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    Vorsk::ByteStreamBuf input(digits);
    Vorsk::ByteStreamBuf output;
    VorskEncoding::HexEncoding().Decode(input, output);
    return output.Bytes();
}

const Platform::SBinary* BinaryOf(const Platform::SPropValue& value)
{
    return Platform::PROP_TYPE(value.ulPropTag) == Platform::PT_BINARY ? &value.Value.bin : nullptr;
}

} // namespace

// ---- EntryID ------------------------------------------------------------------

EntryID::EntryID(const EntryID& other)
    : Vorsk::RefCounted(), m_Size(other.m_Size), m_Bytes(CopyOfBytes(other.m_Bytes.get(), other.m_Size))
{
}

EntryID::EntryID(std::uint32_t size, const Platform::ENTRYID* bytes) { SetEntryID(size, bytes); }

EntryID::EntryID(const Platform::SPropValue& value) { SetEntryID(value); }

EntryID::EntryID(const std::u16string& text) { SetEntryID(text); }

EntryID::~EntryID() = default;

EntryID& EntryID::operator=(const EntryID& other)
{
    if (this != &other)
        SetEntryID(other.m_Size, other.GetEntryID());
    return *this;
}

void EntryID::SetEntryID(std::uint32_t size, const Platform::ENTRYID* bytes)
{
    m_Bytes = CopyOfBytes(bytes, size);
    m_Size = m_Bytes ? size : 0;
}

void EntryID::SetEntryID(const Platform::SPropValue& value)
{
    const Platform::SBinary* binary = BinaryOf(value);
    if (binary == nullptr)
        SetEntryID(0, nullptr);
    else
        SetEntryID(binary->cb, reinterpret_cast<const Platform::ENTRYID*>(binary->lpb));
}

void EntryID::SetEntryID(const std::u16string& text)
{
    const std::string bytes = BytesOfText(text);
    SetEntryID(static_cast<std::uint32_t>(bytes.size()), reinterpret_cast<const Platform::ENTRYID*>(bytes.data()));
}

bool EntryID::LongTerm() const
{
    constexpr std::uint8_t temporary = Platform::MAPI_SHORTTERM | Platform::MAPI_NOTRECIP |
                                       Platform::MAPI_THISSESSION | Platform::MAPI_NOW | Platform::MAPI_NOTRESERVED;
    return m_Size != 0 && (m_Bytes[0] & temporary) == 0;
}

void EntryID::AsString(std::u16string& text) const { BytesAsText(m_Bytes.get(), m_Size, text); }

bool EntryID::operator<(const EntryID& other) const
{
    return this != &other && BytesLess(m_Bytes.get(), m_Size, other.m_Bytes.get(), other.m_Size);
}

// ---- RecordKey ----------------------------------------------------------------

RecordKey::RecordKey(RecordKey& other) noexcept
    : Vorsk::RefCounted(), m_Size(std::exchange(other.m_Size, 0)), m_Bytes(std::move(other.m_Bytes))
{
}

RecordKey& RecordKey::operator=(RecordKey& other) noexcept
{
    if (this != &other) {
        m_Size = std::exchange(other.m_Size, 0);
        m_Bytes = std::move(other.m_Bytes);
    }
    return *this;
}

RecordKey::~RecordKey() = default;

void RecordKey::SetRecordKey(const Platform::SPropValue& value)
{
    const Platform::SBinary* binary = BinaryOf(value);
    m_Bytes = binary != nullptr ? CopyOfBytes(binary->lpb, binary->cb) : nullptr;
    m_Size = m_Bytes ? binary->cb : 0;
}

void RecordKey::AsString(std::u16string& text) const { BytesAsText(m_Bytes.get(), m_Size, text); }

bool RecordKey::operator<(const RecordKey& other) const
{
    return this != &other && BytesLess(m_Bytes.get(), m_Size, other.m_Bytes.get(), other.m_Size);
}

} // namespace VorskMAPI
