/*
 * Builds property set streams in memory, sound and damaged ones, and checks what PropertyStorage
 * extracts from them. The streams come from the PropertySetWriter, or from raw U16 and U32 pieces
 * where a test needs a layout of its own. Extract runs a stream through a buffer and a storage
 * into two maps, one keyed by known property and one by user-defined name. ExtractInto fills maps
 * that may already hold entries, which is how precedence between streams is tested.
 */
#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEPropertyStorage.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskDateTime.h>

#include <Platform/OleTime.h>

#include "OLETestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

namespace {

using VorskFile::OLE::CorruptedPropertyStorageOLEException;
using VorskFile::OLE::NotAPropertyStorageOLEException;
using VorskFile::OLE::PropertyStorage;
using VorskFile::Testing::PutU16;
using VorskFile::Testing::PutU32;
using VorskFile::Testing::U16;
using VorskFile::Testing::U32;
using W = VorskFile::Testing::PropertySetWriter;
using Vorsk::Testing::Utf8;

// These ids are what the streams store; results are looked up by PropertyStorage::PROPERTY_ENUM
// instead. An id has a meaning only together with the format id of its section: 2 is the title in
// a summary section and the category in a document summary section.
constexpr std::uint32_t TITLE = 2;
constexpr std::uint32_t SUBJECT = 3;
constexpr std::uint32_t AUTHOR = 4;
constexpr std::uint32_t EDIT_TIME = 10;
constexpr std::uint32_t LAST_PRINTED = 11;
constexpr std::uint32_t CREATED = 12;
constexpr std::uint32_t PAGES = 14;
constexpr std::uint32_t COMPANY = 15;
constexpr std::uint32_t CODE_PAGE = 1;

// Both maps of one extraction, with lookups that turn a value into UTF-8 text for comparison.
struct Extracted {
    PropertyStorage::PropertyMap known;
    PropertyStorage::NamedPropertyMap named;

    std::string Known(PropertyStorage::PROPERTY_ENUM property) const
    {
        const auto found = known.find(property);
        return found == known.end() ? "<none>" : Utf8(found->second.AsWString());
    }
    std::string Named(const std::string& name) const
    {
        const auto found = named.find(name);
        return found == named.end() ? "<none>" : Utf8(found->second.AsWString());
    }
};

// Adds the properties of a stream to `into`.
void ExtractInto(const std::string& stream, Extracted& into)
{
    // Declared before the storage, so the buffer is destroyed after it.
    Vorsk::ByteStreamBuf buffer(stream);
    const PropertyStorage storage(buffer);
    storage.ExtractPropertiesFromBuffer(into.known, into.named);
}

Extracted Extract(const std::string& stream)
{
    Extracted result;
    ExtractInto(stream, result);
    return result;
}

Extracted ExtractSummary(const std::vector<W::Property>& properties)
{
    return Extract(W::Build({{W::SummaryId(), properties}}));
}

// A FILETIME counts steps of 100 nanoseconds, so the seconds are multiplied by 10,000,000 before
// the distance between the two epochs is added.
std::uint64_t FileTimeOf(const Vorsk::DateTime& date)
{
    return std::uint64_t(date.UTCTime()) * 10000000 + Platform::FILETIME_UNIX_EPOCH;
}

// The flag 0x1000 marks a vector: element type 30 is written as 0x101E, followed by the count. The
// caller passes the elements as raw bytes, without a type before each one when the element type is
// fixed.
std::string Vector(std::uint32_t elementType, std::uint32_t count, const std::string& elements)
{
    return U32(0x1000 | elementType) + U32(count) + elements;
}

TEST(PropertySetTest, RefusesABadHeader)
{
    const std::string sound = W::Build({{W::SummaryId(), {{TITLE, W::LpStr("T")}}}});
    struct Case {
        std::size_t offset;
        std::uint32_t value;
        bool wide;
    };
    // Each case damages a fresh copy in one field: the byte order mark at 0, the version at 2 or
    // the section count at 24. The count is four bytes wide, the other two fields are two.
    for (const Case& damage : {Case{0, 0xFEFF, false}, Case{2, 1, false}, Case{24, 0, true}}) {
        std::string bytes = sound;
        if (damage.wide)
            PutU32(bytes, damage.offset, damage.value);
        else
            PutU16(bytes, damage.offset, static_cast<std::uint16_t>(damage.value));
        EXPECT_THROW(Extract(bytes), NotAPropertyStorageOLEException) << damage.offset;
    }
    // The header takes 28 bytes and a section entry 20 more. The first cut falls inside the
    // header, the second inside the entry, and both count as corruption rather than as a foreign
    // format.
    EXPECT_THROW(Extract(sound.substr(0, 20)), CorruptedPropertyStorageOLEException);
    EXPECT_THROW(Extract(sound.substr(0, 40)), CorruptedPropertyStorageOLEException);

    Vorsk::ByteStreamBuf buffer(sound);
    EXPECT_TRUE(PropertyStorage(buffer).GetID() == PropertyStorage::SUMMARY_INFORMATION_ID);
}

TEST(PropertySetTest, DecodesTheSummaryValues)
{
    const Vorsk::DateTime created(2004, 11, 10, 9, 30, 0, true);
    const Extracted result = ExtractSummary({
        {TITLE, W::LpStr("Budget")},
        {PAGES, W::I4(12)},
        {CREATED, W::FileTime(FileTimeOf(created))},
        {EDIT_TIME, W::FileTime(FileTimeOf(created))},
        {LAST_PRINTED, W::FileTime(0)},
        {SUBJECT, W::LpWStr(u"Wide subject")},
        {AUTHOR, W::LpWStr(u"")},
    });
    // Seven properties go in and four come out. The empty author and the zero print date are left
    // out, and so is the edit time, although it holds the same value as the accepted creation
    // date: there the id decides, not the value.
    EXPECT_EQ(result.known.size(), 4u);
    EXPECT_EQ(result.Known(PropertyStorage::TITLE), "Budget");
    EXPECT_EQ(result.known.at(PropertyStorage::TITLE).GetType(), Vorsk::DataType::WSTRING);
    EXPECT_EQ(result.known.at(PropertyStorage::NUMBER_OF_PAGES).AsLong(), 12);
    const Vorsk::Variant& date = result.known.at(PropertyStorage::CREATION_DATE);
    ASSERT_EQ(date.GetType(), Vorsk::DataType::DATETIME);
    EXPECT_EQ(date.AsDateTime(), created);
    EXPECT_EQ(result.known.count(PropertyStorage::LAST_PRINTED_DATE), 0u);
    EXPECT_EQ(result.Known(PropertyStorage::SUBJECT), "Wide subject");
    EXPECT_EQ(result.known.count(PropertyStorage::AUTHOR), 0u);

    EXPECT_EQ(PropertyStorage::PropertyName(PropertyStorage::NUMBER_OF_MULTIMEDIA_CLIPS), "NumberOfMultimediaClips");
    // A number without a property name gives an empty string.
    EXPECT_EQ(PropertyStorage::PropertyName(static_cast<PropertyStorage::PROPERTY_ENUM>(28)), "");
}

TEST(PropertySetTest, DecodesTextsInTheCodePageInForce)
{
    struct Case {
        const char* label;
        std::vector<W::Property> properties;
        const char* title;
    };
    // Texts with embedded zeros are built with an explicit length, since a plain literal would end
    // at the first zero. The byte 0xE9 is an accented e in code page 1252 but a different letter
    // in 850, so the case with the late code page can tell which of the two was used.
    const std::vector<Case> cases = {
        {"trailing zeros removed", {{TITLE, W::LpStr(std::string("Budget\0\0\0\0", 10))}}, "Budget"},
        {"only zeros", {{TITLE, W::LpStr(std::string(4, '\0'))}}, "<none>"},
        {"empty", {{TITLE, W::LpStr("")}}, "<none>"},
        {"1252 by default", {{TITLE, W::LpStr("Caf\xE9")}}, "Caf\xC3\xA9"},
        {"850", {{CODE_PAGE, W::CodePage(850)}, {TITLE, W::LpStr("Caf\x82")}}, "Caf\xC3\xA9"},
        {"a code page after the text does not apply to it",
         {{TITLE, W::LpStr("Caf\xE9")}, {CODE_PAGE, W::CodePage(850)}},
         "Caf\xC3\xA9"},
        {"UTF-8", {{CODE_PAGE, W::CodePage(65001)}, {TITLE, W::LpStr("Caf\xC3\xA9")}}, "Caf\xC3\xA9"},
        {"UTF-16", {{CODE_PAGE, W::CodePage(1200)}, {TITLE, W::LpStr(std::string("C\0a\0f\0\xE9\0\0\0", 10))}},
         "Caf\xC3\xA9"},
        {"1251", {{CODE_PAGE, W::CodePage(1251)}, {TITLE, W::LpStr("\xCF\xF0\xE8\xE2\xE5\xF2")}},
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"not converted", {{CODE_PAGE, W::CodePage(932)}, {TITLE, W::LpStr("Title")}}, "<none>"},
    };
    for (const Case& test : cases) {
        std::vector<W::Property> properties = test.properties;
        // The number stands behind the text, so it also shows that a dropped text does not end the
        // extraction.
        properties.push_back({PAGES, W::I4(3)});
        const Extracted result = ExtractSummary(properties);
        EXPECT_EQ(result.Known(PropertyStorage::TITLE), test.title) << test.label;
        // Numbers come whatever the code page.
        EXPECT_EQ(result.Known(PropertyStorage::NUMBER_OF_PAGES), "3") << test.label;
    }
}

TEST(PropertySetTest, JoinsVectorsAndBoundsNesting)
{
    std::string thousands;
    for (int i = 0; i < 2000; ++i)
        thousands += U32(static_cast<std::uint32_t>(i));
    // A VT_VARIANT inside VT_VARIANT four times, then a number: too deep.
    std::string nested = U32(3) + U32(7);
    // Each turn puts one more VT_VARIANT tag in front, giving five tags before the number. The
    // last author below has two such tags and is still decoded.
    for (int i = 0; i < 5; ++i)
        nested = U32(12) + nested;

    const Extracted result = ExtractSummary({
        {TITLE, Vector(30, 2, U32(1) + "A" + U32(2) + std::string("B\0", 2))},
        {SUBJECT, Vector(3, 2000, thousands)},
        {AUTHOR, nested},
        {8, U32(12) + U32(12) + W::LpStr("Last")},
    });
    // The first element is one byte long and the next length follows it directly, so strings in a
    // vector are read without padding to four bytes. The zero that ends the second one is dropped.
    EXPECT_EQ(result.Known(PropertyStorage::TITLE), "A\r\nB");
    const std::string subject = result.Known(PropertyStorage::SUBJECT);
    EXPECT_TRUE(subject.starts_with("0\r\n1\r\n2\r\n")) << subject.substr(0, 20);
    // Of the 2000 numbers the first 1024 are joined, 0 to 1023; the value is kept in its shortened
    // form.
    EXPECT_TRUE(subject.ends_with("\r\n1022\r\n1023")) << subject.substr(subject.size() - 20);
    EXPECT_EQ(result.known.count(PropertyStorage::AUTHOR), 0u);
    EXPECT_EQ(result.Known(PropertyStorage::LAST_AUTHOR), "Last");
}

TEST(PropertySetTest, ReadsEverySectionUpToTheFirstOne)
{
    // The header says one section, but two entries come before the first.
    std::string stream = W::Build({{W::SummaryId(), {{TITLE, W::LpStr("First")}}},
                                   {W::SummaryId(), {{SUBJECT, W::LpStr("Second")}}}},
                                  1);
    Extracted result = Extract(stream);
    EXPECT_EQ(result.Known(PropertyStorage::TITLE), "First");
    EXPECT_EQ(result.Known(PropertyStorage::SUBJECT), "Second");

    // A nameless id 15 of the user-defined section of a document summary
    // stream is the company: the first section decides.
    result = Extract(W::Build({{W::DocSummaryId(), {{2, W::LpStr("Category")}}},
                               {W::UserDefinedId(), {{COMPANY, W::LpStr("Firm")}}}}));
    EXPECT_EQ(result.Known(PropertyStorage::CATEGORY), "Category");
    EXPECT_EQ(result.Known(PropertyStorage::COMPANY), "Firm");

    // The first value of a property wins, also across streams.
    ExtractInto(W::Build({{W::SummaryId(), {{TITLE, W::LpStr("First stream")}}}}), result);
    // The document summary stream held no title, so the stream before this one supplied the first.
    ExtractInto(W::Build({{W::SummaryId(), {{TITLE, W::LpStr("Second stream")}}}}), result);
    EXPECT_EQ(result.Known(PropertyStorage::TITLE), "First stream");

    // A section that points past the data is skipped; the others are read.
    stream = W::Build({{W::SummaryId(), {{TITLE, W::LpStr("Kept")}}}, {W::SummaryId(), {}}});
    // Past the 28-byte header and the first 20-byte entry, the second entry has a 16-byte format
    // id before its offset. Byte 64 is therefore the offset of the second section.
    PutU32(stream, 28 + 20 + 16, 0x7FFFFFF0);
    EXPECT_EQ(Extract(stream).Known(PropertyStorage::TITLE), "Kept");
}

TEST(PropertySetTest, NamesUserDefinedPropertiesThroughTheDictionary)
{
    std::string longName(200, 'n');
    const Extracted result = Extract(W::Build({{W::UserDefinedId(),
                                                {{0, W::Dictionary({{2, "Project"}, {3, "PROJECT"}, {4, longName},
                                                                    {5, "After"}, {6, "Title"}})},
                                                 {2, W::LpStr("first")},
                                                 {3, W::LpStr("second")},
                                                 {4, W::I4(4)},
                                                 {5, W::Bool(true)},
                                                 {6, W::LpStr("user title")},
                                                 {20, W::LpStr("nameless")}}}}));
    // Names that differ only in case are one key, and the first value stays.
    EXPECT_EQ(result.Named("project"), "first");
    // The name of 200 characters is cut to 127.
    EXPECT_EQ(result.Named(std::string(127, 'n')), "4");
    // This name follows the long one in the dictionary, so finding it shows that the reader steps
    // over all 200 characters and not just the 127 it keeps.
    EXPECT_EQ(result.Named("After"), "true");
    // Five of the values have names, but two of those share a key.
    EXPECT_EQ(result.named.size(), 4u);
    // Id 20 has no name and is no known property of the set.
    EXPECT_TRUE(result.known.empty());

    // A user-defined "Title" follows the summary title once merged.
    PropertyStorage::PropertyMap known;
    known.emplace(PropertyStorage::TITLE, Vorsk::Variant(std::u16string(u"summary title")));
    PropertyStorage::PropertyMultiMap merged;
    PropertyStorage::MergePropertyMap(known, result.named, merged);
    // The upper-case key finds both entries, as the merged map ignores case too. Their order
    // within the range is what puts the summary title first.
    const auto [first, last] = merged.equal_range("TITLE");
    ASSERT_EQ(std::distance(first, last), 2);
    EXPECT_EQ(Utf8(first->second.AsWString()), "summary title");
    EXPECT_EQ(Utf8(std::next(first)->second.AsWString()), "user title");
}

TEST(PropertySetTest, ReadsDictionariesInTheirCodePage)
{
    // UTF-16 names, each padded to four bytes.
    std::string wide = U32(2);
    for (const auto& [id, name] : {std::pair{2u, std::u16string(u"Ab")}, std::pair{3u, std::u16string(u"Cde")}}) {
        // The length counts UTF-16 units with the closing zero, not bytes: "Ab" is written as 3.
        wide += U32(id) + U32(static_cast<std::uint32_t>(name.size() + 1));
        for (char16_t unit : name)
            wide += U16(unit);
        wide += U16(0);
        // After the first name there are 4 + 8 + 6 = 18 bytes, which are filled up to 20. Without
        // the two extra bytes the id of the next entry would not be where the reader expects it.
        // The second name ends at 36 and needs none.
        wide.resize((wide.size() + 3) & ~std::size_t(3), '\0');
    }
    Extracted result = Extract(W::Build({{W::UserDefinedId(),
                                          {{CODE_PAGE, W::CodePage(1200)},
                                           {0, wide},
                                           {2, W::LpWStr(u"one")},
                                           {3, W::LpWStr(u"two")}}}}));
    EXPECT_EQ(result.Named("Ab"), "one");
    EXPECT_EQ(result.Named("Cde"), "two");

    // A code page the character-set library does not convert drops the
    // dictionary, and with it the names.
    result = Extract(W::Build({{W::UserDefinedId(),
                                {{CODE_PAGE, W::CodePage(932)}, {0, W::Dictionary({{2, "Name"}})}, {2, W::I4(1)}}}}));
    // The value is a number, which needs no code page, so only the lost name can keep it out.
    EXPECT_TRUE(result.named.empty());
}

TEST(PropertySetTest, BoundsTheValueDataOneExtractionReads)
{
    // A hundred names for one large text: the text is not decoded a hundred
    // times over.
    std::vector<std::pair<std::uint32_t, std::string>> names;
    for (std::uint32_t id = 2; id < 102; ++id)
        names.emplace_back(id, "name" + std::to_string(id));
    const std::string dictionary = W::Dictionary(names);
    const std::string text = W::LpStr(std::string(PropertyStorage::MAX_TEXT_LENGTH, 'x'));
    const std::uint32_t count = 101;
    // The section starts with its size and count, 8 bytes, and then has 8 bytes per property: 8 +
    // 8 * 101 = 816. The dictionary begins there, and offsets are counted from the start of the
    // section.
    const std::uint32_t tableEnd = 8 + 8 * count;
    std::string table = U32(0) + U32(tableEnd);
    // All hundred ids point to the same offset, just behind the dictionary, so a small stream asks
    // for the same large text again and again.
    for (std::uint32_t id = 2; id < 102; ++id)
        table += U32(id) + U32(tableEnd + static_cast<std::uint32_t>(dictionary.size()));
    const std::string section =
        U32(static_cast<std::uint32_t>(tableEnd + dictionary.size() + text.size())) + U32(count) + table +
        dictionary + text;
    // The section follows the 28-byte header and one 20-byte entry, hence the offset 48.
    const std::string stream =
        U16(0xFFFE) + U16(0) + U32(0) + std::string(16, '\0') + U32(1) + W::UserDefinedId() + U32(48) + section;

    const Extracted result = Extract(stream);
    // Each decoded text uses up part of the allowance, even though the bytes are the same ones,
    // and names left over get no value. The quotient must not exceed 100, the number of names
    // offered here.
    EXPECT_EQ(result.named.size(), PropertyStorage::MAX_EXTRACTION_BYTES / PropertyStorage::MAX_TEXT_LENGTH);
    // A text of exactly the maximum length comes through uncut.
    EXPECT_EQ(result.Named("name2").size(), PropertyStorage::MAX_TEXT_LENGTH);
}

} // namespace
