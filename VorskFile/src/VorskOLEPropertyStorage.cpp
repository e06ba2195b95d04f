#include <VorskFile/VorskOLEPropertyStorage.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskOLEExceptions.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskDateTime.h>
#include "VorskOLEBytes.h"

#include <Platform/OleTime.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace VorskFile::OLE {

const Platform::GUID PropertyStorage::SUMMARY_INFORMATION_ID = {
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
const Platform::GUID PropertyStorage::DOC_SUMMARY_INFORMATION_ID = {
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
const Platform::GUID PropertyStorage::USER_DEFINED_PROPERTIES_ID = {
    0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};

namespace {

using Bytes::BYTE_ORDER_MARK;
using Bytes::LoadU16;
using Bytes::LoadU32;

constexpr std::uint32_t HEADER_SIZE = 28;
constexpr std::uint32_t SECTION_ENTRY_SIZE = 20;

constexpr std::uint32_t ID_DICTIONARY = 0;
constexpr std::uint32_t ID_CODE_PAGE = 1;
constexpr std::uint32_t ID_LOCALE = 0x80000000;

constexpr Vorsk::CHARSET DEFAULT_CODE_PAGE = Vorsk::CHARSET_CP1252;

// Value types of the property set format.
enum : std::uint32_t {
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_VECTOR = 0x1000,
    VT_ELEMENT_MASK = 0x0FFF,
};

// Which set a known property comes from.
enum class Set { SUMMARY, DOCUMENT_SUMMARY };

struct KnownProperty {
    const char* name;
    Set set;
    std::uint32_t id;
};

// Indexed by PROPERTY_ENUM.
constexpr std::array<KnownProperty, PropertyStorage::PROPERTY_COUNT> KNOWN_PROPERTIES = {{
    {"Title", Set::SUMMARY, 2},
    {"Author", Set::SUMMARY, 4},
    {"Application", Set::SUMMARY, 18},
    {"Category", Set::DOCUMENT_SUMMARY, 2},
    {"Comments", Set::SUMMARY, 6},
    {"Company", Set::DOCUMENT_SUMMARY, 15},
    {"Keywords", Set::SUMMARY, 5},
    {"LastAuthor", Set::SUMMARY, 8},
    {"Manager", Set::DOCUMENT_SUMMARY, 14},
    {"PresentationTarget", Set::DOCUMENT_SUMMARY, 3},
    {"Subject", Set::SUMMARY, 3},
    {"TemplateDocument", Set::SUMMARY, 7},
    {"TitleOfParts", Set::DOCUMENT_SUMMARY, 13},
    {"NumberOfBytes", Set::DOCUMENT_SUMMARY, 4},
    {"NumberOfCharacters", Set::SUMMARY, 16},
    {"DocumentSecurity", Set::SUMMARY, 19},
    {"NumberOfHiddenSlides", Set::DOCUMENT_SUMMARY, 9},
    {"NumberOfLines", Set::DOCUMENT_SUMMARY, 5},
    {"NumberOfMultimediaClips", Set::DOCUMENT_SUMMARY, 10},
    {"NumberOfNotes", Set::DOCUMENT_SUMMARY, 8},
    {"NumberOfPages", Set::SUMMARY, 14},
    {"NumberOfParagraphs", Set::DOCUMENT_SUMMARY, 6},
    {"RevisionNumber", Set::SUMMARY, 9},
    {"NumberOfSlides", Set::DOCUMENT_SUMMARY, 7},
    {"NumberOfWords", Set::SUMMARY, 15},
    {"CreationDate", Set::SUMMARY, 12},
    {"LastPrintedDate", Set::SUMMARY, 11},
    {"ModificationDate", Set::SUMMARY, 13},
}};

const std::array<std::string, PropertyStorage::PROPERTY_COUNT>& PropertyNames()
{
    static const std::array<std::string, PropertyStorage::PROPERTY_COUNT> names = [] {
        std::array<std::string, PropertyStorage::PROPERTY_COUNT> built;
        for (std::size_t i = 0; i < built.size(); ++i)
            built[i] = KNOWN_PROPERTIES[i].name;
        return built;
    }();
    return names;
}

// The known property that a nameless id of a set stands for; false when
// there is none.
bool FindKnown(const Platform::GUID& set, std::uint32_t id, PropertyStorage::PROPERTY_ENUM& property)
{
    Set kind;
    if (set == PropertyStorage::SUMMARY_INFORMATION_ID)
        kind = Set::SUMMARY;
    else if (set == PropertyStorage::DOC_SUMMARY_INFORMATION_ID || set == PropertyStorage::USER_DEFINED_PROPERTIES_ID)
        kind = Set::DOCUMENT_SUMMARY;
    else
        return false;
    for (std::size_t i = 0; i < KNOWN_PROPERTIES.size(); ++i) {
        if (KNOWN_PROPERTIES[i].set == kind && KNOWN_PROPERTIES[i].id == id) {
            property = static_cast<PropertyStorage::PROPERTY_ENUM>(i);
            return true;
        }
    }
    return false;
}

Platform::GUID LoadGUID(const std::uint8_t* bytes)
{
    Platform::GUID id{};
    id.Data1 = LoadU32(bytes);
    id.Data2 = LoadU16(bytes + 4);
    id.Data3 = LoadU16(bytes + 6);
    std::memcpy(id.Data4, bytes + 8, 8);
    return id;
}

// UTF-16 code units from little-endian byte pairs (an odd last byte is
// dropped).
std::u16string UnitsFromBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::u16string text(count / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(LoadU16(bytes + 2 * i));
    return text;
}

// Text in a code page as UTF-16: 1200 is taken as UTF-16 code units as they
// stand, every other code page goes through the character-set library.
std::u16string ToWide(Vorsk::CHARSET codePage, const std::uint8_t* bytes, std::size_t count)
{
    if (codePage == Vorsk::CHARSET_UCS2)
        return UnitsFromBytes(bytes, count);
    std::u16string text;
    VorskCharset::Conv::Convert(codePage, Vorsk::CHARSET_UCS2LE,
                                std::string(reinterpret_cast<const char*>(bytes), count), text);
    return text;
}

} // namespace

// The state of one ExtractPropertiesFromBuffer call.
struct PropertyStorage::Extraction {
    PropertyMap& known;
    NamedPropertyMap& named;
    // Bytes of value data that may still be read.
    std::uint32_t budget = MAX_EXTRACTION_BYTES;

    // Takes `bytes` from the budget; false when it does not hold them.
    bool Spend(std::uint64_t bytes)
    {
        if (bytes > budget)
            return false;
        budget -= static_cast<std::uint32_t>(bytes);
        return true;
    }
};

// ---- Construction ---------------------------------------------------------------------------

PropertyStorage::PropertyStorage(Vorsk::BinaryStreamBuf& source) : m_Source(source)
{
    try {
        std::uint8_t header[HEADER_SIZE];
        ReadBytes(header, HEADER_SIZE);
        if (LoadU16(header) != BYTE_ORDER_MARK || LoadU16(header + 2) != 0 || LoadU32(header + 24) == 0)
            throw NotAPropertyStorageOLEException();

        std::uint8_t entry[SECTION_ENTRY_SIZE];
        ReadBytes(entry, SECTION_ENTRY_SIZE);
        m_ID = LoadGUID(entry);
        std::uint32_t smallest = LoadU32(entry + 16);
        m_SectionOffsets.push_back(smallest);
        // The list runs up to the first section; the count in the header is
        // not trusted to say how long it is.
        while (m_SectionOffsets.size() < MAX_SECTIONS &&
               std::uint64_t(m_Source.TellG()) + SECTION_ENTRY_SIZE <= smallest) {
            ReadBytes(entry, SECTION_ENTRY_SIZE);
            const std::uint32_t offset = LoadU32(entry + 16);
            m_SectionOffsets.push_back(offset);
            smallest = std::min(smallest, offset);
        }
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        throw CorruptedPropertyStorageOLEException();
    }
}

PropertyStorage::~PropertyStorage() = default;

// ---- Reading helpers ------------------------------------------------------------------------

void PropertyStorage::ReadBytes(void* destination, std::uint32_t count) const
{
    if (count != 0)
        m_Source.Read(destination, count);
}

std::uint16_t PropertyStorage::ReadU16() const
{
    std::uint8_t bytes[2];
    ReadBytes(bytes, 2);
    return LoadU16(bytes);
}

std::uint32_t PropertyStorage::ReadU32() const
{
    std::uint8_t bytes[4];
    ReadBytes(bytes, 4);
    return LoadU32(bytes);
}

std::uint32_t PropertyStorage::Remaining() const
{
    const std::uint32_t size = m_Source.Size();
    const std::uint32_t position = m_Source.TellG();
    return position < size ? size - position : 0;
}

void PropertyStorage::SeekTo(std::uint64_t offset) const
{
    if (offset > m_Source.Size())
        throw Vorsk::BinaryStreamGetEOFException();
    m_Source.SeekG(static_cast<std::uint32_t>(offset));
}

// ---- Properties -----------------------------------------------------------------------------

void PropertyStorage::Properties(PropertyMap& known, NamedPropertyMap& named) const
{
    ExtractPropertiesFromBuffer(known, named);
}

void PropertyStorage::Properties(PropertyMultiMap& properties) const
{
    PropertyMap known;
    NamedPropertyMap named;
    ExtractPropertiesFromBuffer(known, named);
    MergePropertyMap(known, named, properties);
}

void PropertyStorage::ExtractPropertiesFromBuffer(PropertyMap& known, NamedPropertyMap& named) const
{
    Extraction extraction{known, named};
    for (const std::uint32_t offset : m_SectionOffsets) {
        try {
            ExtractPropertiesFromSection(offset, extraction);
        } catch (const Vorsk::BinaryStreamGetEOFException&) {
        } catch (const SeekOutOfRangeException&) {
        }
    }
}

void PropertyStorage::MergePropertyMap(const PropertyMap& known, const NamedPropertyMap& named,
                                       PropertyMultiMap& properties)
{
    for (const auto& [property, value] : known)
        properties.emplace(PropertyName(property), value);
    for (const auto& [name, value] : named)
        properties.emplace(name, value);
}

const std::string& PropertyStorage::PropertyName(PROPERTY_ENUM property)
{
    static const std::string none;
    if (property < 0 || property >= PROPERTY_COUNT)
        return none;
    return PropertyNames()[static_cast<std::size_t>(property)];
}

void PropertyStorage::ExtractPropertiesFromSection(std::uint32_t sectionOffset, Extraction& extraction) const
{
    SeekTo(sectionOffset);
    ReadU32(); // the section size, which the offsets make useless
    std::uint32_t count = ReadU32();
    if (count == 0)
        return;
    count = std::min(count, MAX_PROPERTIES_PER_SECTION);
    // The table must be there before it is allocated.
    const std::uint64_t tableSize = std::uint64_t(count) * 8;
    if (tableSize > Remaining())
        return;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(tableSize));
    ReadBytes(table.data(), static_cast<std::uint32_t>(tableSize));

    Vorsk::CHARSET codePage = DEFAULT_CODE_PAGE;
    std::map<std::uint32_t, std::u16string> dictionary;
    bool dictionaryPending = false;
    std::uint64_t dictionaryOffset = 0;

    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = LoadU32(table.data() + 8 * i);
        const std::uint64_t offset = std::uint64_t(sectionOffset) + LoadU32(table.data() + 8 * i + 4);
        try {
            switch (id) {
            case ID_DICTIONARY:
                dictionaryOffset = offset;
                dictionaryPending = true;
                break;
            case ID_CODE_PAGE:
                // The number follows the type word, whatever type it names.
                SeekTo(offset + 4);
                codePage = ReadU16();
                break;
            case ID_LOCALE:
                break;
            default: {
                // The dictionary is read with the code page in force at the
                // first ordinary property after it.
                if (dictionaryPending) {
                    dictionaryPending = false;
                    dictionary.clear();
                    SeekTo(dictionaryOffset);
                    if (VorskCharset::Conv::IsImplemented(codePage))
                        GetPropertyNameDictionnary(codePage, dictionary);
                }
                const auto named = dictionary.find(id);
                const std::u16string& name = named != dictionary.end() ? named->second : std::u16string();
                if (!IsWanted(id, name, extraction))
                    break;
                SeekTo(offset);
                const std::uint32_t type = ReadU32();
                Vorsk::Variant value;
                if (GetPropertyValueFromBuffer(codePage, type, value, extraction, 0))
                    AddPropertyToMap(id, name, value, extraction);
                break;
            }
            }
        } catch (const Vorsk::BinaryStreamGetEOFException&) {
        } catch (const SeekOutOfRangeException&) {
        }
    }
}

void PropertyStorage::GetPropertyNameDictionnary(Vorsk::CHARSET codePage,
                                                 std::map<std::uint32_t, std::u16string>& names) const
{
    const bool wide = VorskCharset::Conv::IsWCCS(codePage);
    const std::uint32_t unit = wide ? 2 : 1;
    std::uint8_t text[2 * MAX_DICTIONARY_NAME_LENGTH];
    try {
        const std::uint32_t count = ReadU32();
        // Every entry takes at least 8 bytes, so the data bounds the loop.
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t id = ReadU32();
            const std::uint32_t length = ReadU32();
            if (length == 0)
                continue;
            const std::uint32_t kept = std::min(length, MAX_DICTIONARY_NAME_LENGTH);
            ReadBytes(text, kept * unit);
            std::uint64_t position = m_Source.TellG() + std::uint64_t(length - kept) * unit;
            if (wide)
                position = (position + 3) & ~std::uint64_t(3);
            SeekTo(position);

            // The last character read stands for the terminator. Wide names
            // are UTF-16 code units, whichever wide code page is named.
            const std::size_t size = std::size_t(kept - 1) * unit;
            const std::u16string name = wide ? UnitsFromBytes(text, size) : ToWide(codePage, text, size);
            if (!name.empty())
                names[id] = name;
        }
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        // A dictionary cut short keeps the names read so far.
    } catch (const SeekOutOfRangeException&) {
    }
}

bool PropertyStorage::ReadCodePageText(Vorsk::CHARSET codePage, std::u16string& text, Extraction& extraction) const
{
    if (!VorskCharset::Conv::IsImplemented(codePage))
        return false;
    std::uint32_t count = ReadU32();
    if (count == 0)
        return false;
    count = std::min(count, MAX_TEXT_LENGTH);
    if (count > Remaining())
        throw Vorsk::BinaryStreamGetEOFException();
    if (!extraction.Spend(count))
        return false;

    std::unique_ptr<std::uint8_t[]> heap;
    std::uint8_t* bytes = m_Scratch;
    if (count >= sizeof m_Scratch) {
        heap = std::make_unique_for_overwrite<std::uint8_t[]>(count);
        bytes = heap.get();
    }
    ReadBytes(bytes, count);

    std::uint32_t length = count;
    if (VorskCharset::Conv::IsWCCS(codePage)) {
        length &= ~1u;
        while (length >= 2 && bytes[length - 1] == 0 && bytes[length - 2] == 0)
            length -= 2;
    } else {
        while (length >= 1 && bytes[length - 1] == 0)
            --length;
    }
    if (length == 0)
        return false;
    text = ToWide(codePage, bytes, length);
    return !text.empty();
}

bool PropertyStorage::ReadWideText(std::u16string& text, Extraction& extraction) const
{
    std::uint32_t count = ReadU32();
    if (count == 0)
        return false;
    count = std::min(count, MAX_TEXT_LENGTH);
    const std::uint32_t bytes = 2 * count;
    if (bytes > Remaining())
        throw Vorsk::BinaryStreamGetEOFException();
    if (!extraction.Spend(bytes))
        return false;
    std::u16string units;
    units.reserve(count);
    std::uint8_t block[512];
    for (std::uint32_t done = 0; done < bytes;) {
        const std::uint32_t step = std::min<std::uint32_t>(sizeof block, bytes - done);
        ReadBytes(block, step);
        units += UnitsFromBytes(block, step);
        done += step;
    }
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();
    if (units.empty())
        return false;
    text = std::move(units);
    return true;
}

bool PropertyStorage::GetPropertyValueFromBuffer(Vorsk::CHARSET codePage, std::uint32_t type, Vorsk::Variant& value,
                                                 Extraction& extraction, std::uint32_t depth) const
{
    std::uint8_t bytes[8];
    switch (type) {
    case VT_I2:
        value = static_cast<short>(ReadU16());
        return true;
    case VT_I4:
    case VT_ERROR:
        value = static_cast<int>(ReadU32());
        return true;
    case VT_R4: {
        const std::uint32_t bits = ReadU32();
        float number;
        std::memcpy(&number, &bits, sizeof number);
        value = number;
        return true;
    }
    case VT_R8: {
        ReadBytes(bytes, 8);
        const std::uint64_t bits = LoadU32(bytes) | (std::uint64_t(LoadU32(bytes + 4)) << 32);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        value = number;
        return true;
    }
    case VT_BOOL:
        value = ReadU16() != 0;
        return true;
    case VT_VARIANT: {
        if (depth >= MAX_VALUE_DEPTH)
            return false;
        const std::uint32_t inner = ReadU32();
        return GetPropertyValueFromBuffer(codePage, inner, value, extraction, depth + 1);
    }
    case VT_UI1:
        ReadBytes(bytes, 1);
        value = static_cast<unsigned char>(bytes[0]);
        return true;
    case VT_UI2:
        value = static_cast<unsigned short>(ReadU16());
        return true;
    case VT_UI4:
        value = static_cast<unsigned int>(ReadU32());
        return true;
    case VT_LPSTR: {
        std::u16string text;
        if (!ReadCodePageText(codePage, text, extraction))
            return false;
        value = text;
        return true;
    }
    case VT_LPWSTR: {
        std::u16string text;
        if (!ReadWideText(text, extraction))
            return false;
        value = text;
        return true;
    }
    case VT_FILETIME: {
        ReadBytes(bytes, 8);
        const std::uint64_t fileTime = LoadU32(bytes) | (std::uint64_t(LoadU32(bytes + 4)) << 32);
        // A date outside the DateTime range (a zero FILETIME, anything before
        // 1970 or after 2038) gives no value.
        if (fileTime < Platform::FILETIME_UNIX_EPOCH)
            return false;
        const std::uint64_t seconds = (fileTime - Platform::FILETIME_UNIX_EPOCH) / 10000000;
        if (seconds > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            return false;
        value = Vorsk::DateTime(static_cast<std::int32_t>(seconds));
        return true;
    }
    default:
        break;
    }

    if ((type & ~VT_ELEMENT_MASK) != VT_VECTOR || depth >= MAX_VALUE_DEPTH)
        return false;
    const std::uint32_t elementType = type & VT_ELEMENT_MASK;
    const std::uint32_t count = std::min(ReadU32(), MAX_VECTOR_ELEMENTS);
    std::u16string joined;
    for (std::uint32_t i = 0; i < count; ++i) {
        Vorsk::Variant element;
        if (!GetPropertyValueFromBuffer(codePage, elementType, element, extraction, depth + 1))
            continue;
        const std::u16string text = element.AsWString();
        // The joined text counts against the budget too, so that a vector of
        // small numbers cannot grow into a large text many times over.
        if (!extraction.Spend(2 * (text.size() + 2)))
            break;
        if (!joined.empty())
            joined += u"\r\n";
        joined += text;
    }
    if (joined.empty())
        return false;
    value = joined;
    return true;
}

bool PropertyStorage::IsWanted(std::uint32_t id, const std::u16string& name, const Extraction& extraction) const
{
    if (!name.empty()) {
        std::string utf8;
        VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, name, utf8);
        return extraction.named.find(utf8) == extraction.named.end();
    }
    PROPERTY_ENUM property;
    return FindKnown(m_ID, id, property) && extraction.known.find(property) == extraction.known.end();
}

void PropertyStorage::AddPropertyToMap(std::uint32_t id, const std::u16string& name, const Vorsk::Variant& value,
                                       Extraction& extraction) const
{
    if (!name.empty()) {
        std::string utf8;
        VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, name, utf8);
        extraction.named.emplace(utf8, value);
        return;
    }
    PROPERTY_ENUM property;
    if (FindKnown(m_ID, id, property))
        extraction.known.emplace(property, value);
}

} // namespace VorskFile::OLE
