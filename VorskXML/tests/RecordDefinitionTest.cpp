// Record definitions, meta-field formats and their binary forms; records
// and the record stream.

#include "VorskTestSupport.h"

#include <VorskXML/VorskXMLDefinition.h>
#include <VorskXML/VorskXMLRecord.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

namespace RecordDefinitionTests {

using namespace VorskXML;
using Vorsk::Testing::Utf8;

// Returns the names in the order and number ExtractElements gives them, so repeats show up. They
// are narrowed to UTF-8 to make a failed comparison readable.
std::vector<std::string> Names(const std::u16string& format)
{
    std::vector<std::u16string> names;
    XMLMetaFieldDefinition(format).ExtractElements(names);
    std::vector<std::string> narrow;
    for (const std::u16string& name : names)
        narrow.push_back(Utf8(name));
    return narrow;
}

TEST(RecordDefinition, RecordPaths)
{
    // Empty steps are accepted in the middle and at the end of a path, but a path may be neither
    // empty nor begin with a slash.
    for (const char16_t* valid : {u"catalog/book", u"catalog//book", u"catalog/", u"a@b", u"x"})
        EXPECT_TRUE(XMLDefinition::RecordXMLPathIsValid(valid)) << Utf8(valid);
    for (const char16_t* invalid : {u"", u"/catalog", u"catalog book", u"a<b", u"a>b", u"a\\b"})
        EXPECT_FALSE(XMLDefinition::RecordXMLPathIsValid(invalid)) << Utf8(invalid);
}

TEST(RecordDefinition, ElementNames)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(u"Title: %[title]"), V{"title"});
    EXPECT_EQ(Names(u"%[a]%[b]"), (V{"a", "b"}));
    // An opening "%[" without its "]" is plain text and gives no name.
    EXPECT_EQ(Names(u"100%["), V{});
    EXPECT_EQ(Names(u"%[open"), V{});
    EXPECT_EQ(Names(u"%[]"), V{""});
    EXPECT_EQ(Names(u"%[a]x%[a]"), (V{"a", "a"}));
    // A name runs to the first "]", so the inner "%[" becomes part of it: "%[a%[b]]" gives "a%[b"
    // and leaves a "]" as text.
    EXPECT_EQ(Names(u"%[a%[b]]"), V{"a%[b"});
    EXPECT_EQ(Names(u"%[a]%["), V{"a"});
    EXPECT_EQ(Names(u"constant"), V{});
}

TEST(RecordDefinition, FormatValidity)
{
    // References are more lenient than record paths in two cases: the empty name and the lone "/"
    // are both valid.
    for (const char16_t* valid : {u"%[/]", u"%[]", u"%[x@id]", u"no references", u"%[a/b] and %[@id]"})
        EXPECT_TRUE(XMLMetaFieldDefinition::FormatStringIsValid(valid)) << Utf8(valid);
    // A leading slash is refused once a name follows it, and one bad reference spoils a format
    // whose other references are good.
    for (const char16_t* invalid : {u"%[/title]", u"%[a b]", u"%[a<b]", u"%[ok] %[a\\b]"})
        EXPECT_FALSE(XMLMetaFieldDefinition::FormatStringIsValid(invalid)) << Utf8(invalid);
}

// The result starts as "old", so each expectation also shows that CreateFinalValue replaces the
// string and does not append to it.
std::string Final(const std::u16string& format, const XMLMetaFieldDefinition::Values& values)
{
    std::u16string result = u"old";
    XMLMetaFieldDefinition(format).CreateFinalValue(values, result);
    return Utf8(result);
}

TEST(RecordDefinition, FinalValues)
{
    EXPECT_EQ(Final(u"%[a] and %[a]", {{u"a", u"x"}}), "x and x");
    // A reference without a value stays as it was written.
    EXPECT_EQ(Final(u"%[a] and %[a]", {}), "%[a] and %[a]");
    // Inserted values are expanded in turn: each "%[a]" becomes "%[b]" and then "y".
    EXPECT_EQ(Final(u"%[a] and %[a]", {{u"a", u"%[b]"}, {u"b", u"y"}}), "y and y");
    // The outcome doesn't depend on the order of references: b is replaced where the format names
    // it and again where a's value brings it in.
    EXPECT_EQ(Final(u"%[b] %[a]", {{u"a", u"%[b]"}, {u"b", u"y"}}), "y y");
    EXPECT_EQ(Final(u"constant", {{u"a", u"x"}}), "constant");
    EXPECT_EQ(Final(u"%[] / %[/]", {{u"", u"direct"}, {u"/", u"all"}}), "direct / all");
    // A value that refers to itself is inserted once per occurrence.
    EXPECT_EQ(Final(u"%[a]", {{u"a", u"<%[a]>"}}), "<%[a]>");
}

TEST(RecordDefinition, CollectedTextCannotAmplify)
{
    // b's text holds many references to c: each would insert c's long text.
    const std::u16string many = u"%[c]%[c]%[c]%[c]%[c]%[c]%[c]%[c]";
    const std::u16string longText(1000, u'x');
    std::u16string result;
    // The format names only b, so c's text can come in only by way of b's value.
    XMLMetaFieldDefinition(u"%[b]").CreateFinalValue({{u"b", many}, {u"c", longText}}, result);
    // The bound is the format (4) plus the values (32 + 1000): one
    // replacement fits, the others stay as written.
    EXPECT_LE(result.size(), 4U + many.size() + longText.size());
    // After b is inserted the result has 32 characters. Replacing one "%[c]" gives 1000 + 7 * 4 =
    // 1028, within the bound of 1036; a second would give 2000 + 6 * 4 = 2024, so expansion stops
    // there.
    EXPECT_EQ(result, longText + u"%[c]%[c]%[c]%[c]%[c]%[c]%[c]");
}

TEST(RecordDefinition, EmptyRecordDefinitionIs13Bytes)
{
    const XMLRecordDefinition empty(true);
    const std::string bytes = Vorsk::Testing::Encode(empty);
    // The leading 1 is the flag given to the constructor. Everything after it is zero, since no
    // field, date format or meta field is set.
    EXPECT_EQ(Vorsk::Testing::Hex(bytes), Vorsk::Testing::Hex(Vorsk::Testing::Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                                      0, 0, 0})));
}

// The new object is handed straight to the returned pointer, so no raw pointer reaches the
// callers.
XMLMetaFieldDefinitionPtr Field(const char16_t* format) { return new XMLMetaFieldDefinition(format); }

TEST(RecordDefinition, DefinitionSetRoundTrip)
{
    XMLDefinition definitions(true);
    XMLRecordDefinitionPtr book(new XMLRecordDefinition(false));
    // Only some of the fields are set, so that the round trip covers both present and null ones.
    book->UID(Field(u"%[@id]"));
    book->Title(Field(u"Title: %[title]"));
    book->Date(Field(u"%[date]"));
    book->AddMetaField(u"author", Field(u"%[author/name]"));
    // This name differs from the one above only in case, and both must survive as separate meta
    // fields.
    book->AddMetaField(u"Author", Field(u"%[author]"));
    book->DateTimeFormat("%Y-%m-%d");
    definitions.AddRecordDefinition(u"catalog/book", book);
    XMLRecordDefinitionPtr chapter(new XMLRecordDefinition(true));
    chapter->Body(Field(u"%[/]"));
    definitions.AddRecordDefinition(u"catalog/book/chapter", chapter);

    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << definitions;
    // The copy starts with the opposite flag, so the true found below can only have come from the
    // stream.
    XMLDefinition copy(false);
    stream >> copy;
    // Reading must consume exactly what writing produced; leftover bytes would mean the two sides
    // disagree on the layout.
    EXPECT_TRUE(buffer.EndOfFile());
    EXPECT_TRUE(copy.IncludeExternalEntities());
    ASSERT_EQ(copy.GetRecordDefinitions().size(), 2U);
    const XMLRecordDefinitionPtr readBook = copy.GetRecordDefinition(u"catalog/book");
    ASSERT_FALSE(readBook.IsNull());
    EXPECT_FALSE(readBook->UnescapeXMLEntities());
    EXPECT_EQ(Utf8(readBook->UID()->Format()), "%[@id]");
    EXPECT_EQ(Utf8(readBook->Title()->Format()), "Title: %[title]");
    EXPECT_EQ(Utf8(readBook->Date()->Format()), "%[date]");
    // Fields that were never set come back as null pointers, not as empty formats.
    EXPECT_TRUE(readBook->Body().IsNull());
    EXPECT_TRUE(readBook->URI().IsNull());
    EXPECT_TRUE(readBook->Excerpt().IsNull());
    EXPECT_EQ(readBook->DateTimeFormat(), "%Y-%m-%d");
    ASSERT_EQ(std::distance(readBook->MetaFieldBegin(), readBook->MetaFieldEnd()), 2);
    // Meta fields are iterated in the order of their names by character code, where "Author" comes
    // before "author".
    EXPECT_EQ(Utf8(readBook->MetaFieldBegin()->first), "Author");
    EXPECT_EQ(Utf8(readBook->MetaFieldBegin()->second->Format()), "%[author]");
    const XMLRecordDefinitionPtr readChapter = copy.GetRecordDefinition(u"catalog/book/chapter");
    EXPECT_TRUE(readChapter->UnescapeXMLEntities());
    EXPECT_EQ(Utf8(readChapter->Body()->Format()), "%[/]");
    // Lookup needs the exact path: neither a leading part of a stored path nor another spelling in
    // case finds anything.
    EXPECT_TRUE(copy.GetRecordDefinition(u"catalog").IsNull());
    EXPECT_TRUE(copy.GetRecordDefinition(u"Catalog/book").IsNull());

    // Every cut of the form ends in the stream's end-of-data exception.
    const std::string bytes = buffer.Bytes();
    // The loop begins with no bytes at all and stops one short of the full form, so no trailing
    // part may be treated as optional.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        Vorsk::ByteStreamBuf cut(bytes.substr(0, size));
        Vorsk::BinaryStream cutStream(cut);
        XMLDefinition partial(false);
        EXPECT_THROW(cutStream >> partial, Vorsk::BinaryStreamGetEOFException) << size;
    }
}

TEST(RecordDefinition, HugeCountsAllocateNothing)
{
    // One flag byte is followed by a count of 4294967295 entries and no data. The reader has to
    // meet the end of data at the first entry; reserving room for the stated count beforehand
    // could fail with a different exception.
    Vorsk::ByteStreamBuf buffer(std::string("\x01\xFF\xFF\xFF\xFF", 5));
    Vorsk::BinaryStream stream(buffer);
    XMLDefinition definitions(false);
    EXPECT_THROW(stream >> definitions, Vorsk::BinaryStreamGetEOFException);
}

// ---- Records --------------------------------------------------------------------------

TEST(RecordStream, DefaultRecordIs48Bytes)
{
    const std::string bytes = Vorsk::Testing::Encode(Record());
    ASSERT_EQ(bytes.size(), 48U);
    // The 24-character header names the format and its version, and the reader decides by it how
    // to go on.
    EXPECT_EQ(bytes.substr(0, 24), "{- ZorvoRecord v:1.01 -}");
    // Of these 24 bytes, 12 are the two-byte counts of six empty strings. The original size, the
    // date and the field count take four each.
    EXPECT_EQ(bytes.substr(24), std::string(24, '\0'));
}

// The fields are set out of order and "alpha" twice: SetField overwrites, and "alpha" comes first
// on iteration, which the round trip relies on.
Record Sample()
{
    Record record(u"books.xml", u"catalog/book[7]", 1234, u"body text", u"The title", u"http://x/7",
                  Vorsk::DateTime(1100000000), u"excerpt");
    record.SetField(u"zeta", u"last");
    record.SetField(u"alpha", u"first");
    record.SetField(u"alpha", u"replaced");
    return record;
}

// Pass false for withDate when the data comes from version 1.00, which stores no date.
void ExpectSame(const Record& a, const Record& b, bool withDate = true)
{
    EXPECT_EQ(a.XMLFileName(), b.XMLFileName());
    EXPECT_EQ(a.Path(), b.Path());
    EXPECT_EQ(a.OriginalSize(), b.OriginalSize());
    EXPECT_EQ(a.Body(), b.Body());
    EXPECT_EQ(a.Title(), b.Title());
    EXPECT_EQ(a.URI(), b.URI());
    if (withDate) {
        EXPECT_EQ(a.Date().UTCTime(), b.Date().UTCTime());
    }
    EXPECT_EQ(a.Excerpt(), b.Excerpt());
    // The form with both end iterators also fails when one record has more fields than the other.
    EXPECT_TRUE(std::equal(a.FieldBegin(), a.FieldEnd(), b.FieldBegin(), b.FieldEnd()));
}

TEST(RecordStream, RoundTripAndOlderVersion)
{
    const Record sample = Sample();
    const std::string bytes = Vorsk::Testing::Encode(sample);
    const Record read = Vorsk::Testing::Decode<Record>(bytes);
    ExpectSame(read, sample);
    EXPECT_EQ(Utf8(read.FieldBegin()->second), "replaced");

    // Version 1.00: the same without the date.
    std::string old = bytes;
    // The two headers are equally long, so the offsets after them don't move.
    old.replace(0, 24, "{- ZorvoRecord v:1.00 -}");
    // Each string takes a two-byte count plus two bytes per character, and the original size takes
    // four bytes. The sum is 24 + 20 + 32 + 4 + 20 + 22 + 20 = 142. Changing the text lengths in
    // Sample means changing this sum.
    const std::size_t dateAt = 24 + (2 + 2 * 9) + (2 + 2 * 15) + 4 + (2 + 2 * 9) + (2 + 2 * 10) + (2 + 2 * 9);
    old.erase(dateAt, 4);
    const Record older = Vorsk::Testing::Decode<Record>(old);
    ExpectSame(older, sample, false);
    EXPECT_EQ(older.Date().UTCTime(), 0);

    // A name repeated in a stream keeps its first value.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << Record();
    std::string twice = buffer.Bytes();
    // An empty record ends in its four-byte field count. Cutting that off lets the count of 2 and
    // the two pairs below take its place.
    twice.erase(twice.size() - 4);
    Vorsk::ByteStreamBuf extra;
    Vorsk::BinaryStream extraStream(extra);
    extraStream << std::uint32_t{2} << std::u16string(u"n") << std::u16string(u"one") << std::u16string(u"n")
                << std::u16string(u"two");
    const Record repeated = Vorsk::Testing::Decode<Record>(twice + extra.Bytes());
    ASSERT_EQ(std::distance(repeated.FieldBegin(), repeated.FieldEnd()), 1);
    // Reading differs here from SetField, where the last value set for a name wins.
    EXPECT_EQ(Utf8(repeated.FieldBegin()->second), "one");
}

TEST(RecordStream, OtherDataLeavesTheRecordAlone)
{
    // The inputs are an unknown version, two that are far too short, and a header lacking just its
    // last character.
    for (const std::string& bytes : {std::string("{- ZorvoRecord v:2.00 -}rest"), std::string("short"),
                                     std::string(), std::string("{- ZorvoRecord v:1.01 -")}) {
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        Record record = Sample();
        stream >> record;
        // A header that isn't recognised raises nothing and leaves the earlier contents of the
        // record in place.
        ExpectSame(record, Sample());
        // The reader takes up to 24 bytes before it decides, and does not put them back: 24 for
        // the first input, then 5, 0 and 23.
        EXPECT_EQ(buffer.TellG(), std::min<std::uint32_t>(24, static_cast<std::uint32_t>(bytes.size())));
    }
}

TEST(RecordStream, TruncatedStreamsEndWithEndOfData)
{
    const std::string bytes = Vorsk::Testing::Encode(Sample());
    // Cuts start at 24 because a shorter stream has no full header and counts as other data, which
    // doesn't throw.
    for (std::size_t size = 24; size < bytes.size(); ++size) {
        Vorsk::ByteStreamBuf buffer(bytes.substr(0, size));
        Vorsk::BinaryStream stream(buffer);
        Record record;
        EXPECT_THROW(stream >> record, Vorsk::BinaryStreamGetEOFException) << size;
    }
}

} // namespace RecordDefinitionTests
