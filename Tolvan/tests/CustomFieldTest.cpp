// Custom fields: the system-field table, the state rule, order and the
// stream form.

#include "TolvanTestSupport.h"

#include <Tolvan/CustomField.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace CustomFieldTests {

using Tolvan::CustomField;
using Tolvan::CustomFieldValue;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Decode;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// Checks custom fields against a hand-written table of the system fields, then checks the fields
// themselves: construction, state byte, order and stream bytes. The rows stand in the order in
// which the name list and the field list return them, so both are compared by index. A field is a
// system field by its name alone, and that decides which state bits its setters accept. Stream
// tests encode a field, compare bytes or size, and decode it again, since equality looks only at
// name and value.
const struct SystemRow {
    CustomField::SYSTEM_FIELD_ID id;
    const char* name;
    std::uint8_t type;
    bool merge;
} SYSTEM_ROWS[] = {
    {CustomField::SYSURI, "sysuri", 0, true},
    {CustomField::SYSPRINTABLEURI, "sysprintableuri", 0, true},
    {CustomField::SYSCLICKABLEURI, "sysclickableuri", 0, true},
    {CustomField::SYSTITLE, "systitle", 0, true},
    {CustomField::SYSISATTACHMENT, "sysisattachment", 0, false},
    {CustomField::SYSISRECORD, "sysisrecord", 0, false},
    {CustomField::SYSISREFERENCE, "sysisreference", 0, false},
    {CustomField::SYSSITE, "syssite", 0, true},
    {CustomField::SYSFILETYPE, "sysfiletype", 0, true},
    {CustomField::SYSLANGUAGE, "syslanguage", 0, true},
    {CustomField::SYSDATE, "sysdate", 2, false},
    {CustomField::SYSINDEXEDDATE, "sysindexeddate", 2, false},
    {CustomField::SYSSIZE, "syssize", 3, false},
    {CustomField::SYSCOLLECTION, "syscollection", 0, true},
    {CustomField::SYSSOURCE, "syssource", 0, true},
    {CustomField::SYSLINKS, "syslinks", 0, true},
    {CustomField::SYSFILENAME, "sysfilename", 0, true},
    {CustomField::SYSFILEEXTENSION, "sysfileextension", 0, true},
    {CustomField::SYSAUTHOR, "sysauthor", 0, true},
    {CustomField::SYSCONCEPTS, "sysconcepts", 0, true},
    {CustomField::SYSINTERNAL_EMAIL_WITH_ATTACHMENTS, "sysinternal_email_with_attachments", 0, true},
    {CustomField::SYSDOCID, "sysdocid", 4, false},
    {CustomField::SYSEXCERPT, "sysexcerpt", 0, true},
};

TEST(SystemFields, Table)
{
    // Stops here on a mismatch, because a field added to the enumeration without a row would
    // otherwise go untested.
    ASSERT_EQ(std::size(SYSTEM_ROWS), CustomField::SYSTEM_FIELD_COUNT);
    for (const SystemRow& row : SYSTEM_ROWS) {
        EXPECT_EQ(CustomField::GetCustomFieldName(row.id), row.name);
        EXPECT_EQ(CustomField::GetCustomFieldID(row.name), row.id);
        EXPECT_EQ(CustomField::GetCustomFieldType(row.name), row.type) << row.name;
        EXPECT_TRUE(CustomField::GetIsSystemField(row.name));
        // The rows before syssite, sysuri to sysisreference, may not be included in results; from
        // identifier 7 on they may.
        EXPECT_EQ(CustomField::GetCanIncludeInResults(row.name), row.id >= 7) << row.name;
        EXPECT_EQ(CustomField::GetCanBeMergedWithLexicon(row.name), row.merge) << row.name;
    }
    // The old entries must go: 23 names afterwards, not 25, show that the call replaces the
    // vector's content.
    std::vector<std::string> names = {"old", "names"};
    CustomField::GetCustomFieldNames(names);
    ASSERT_EQ(names.size(), 23u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], SYSTEM_ROWS[i].name);
}

TEST(SystemFields, OutsideTheTable)
{
    // 20 is a gap inside the identifier range, 24 lies just past its end, and the other two are
    // far outside. Each must give an empty name instead of a neighbour's.
    for (auto id : {20, 24, -1, 1000})
        EXPECT_EQ(CustomField::GetCustomFieldName(static_cast<CustomField::SYSTEM_FIELD_ID>(id)), "") << id;
    // An identifier without a name still constructs a field; both its names are then empty.
    const CustomField none(static_cast<CustomField::SYSTEM_FIELD_ID>(20), std::string("x"));
    EXPECT_EQ(none.GetFieldName(), "");
    EXPECT_EQ(none.GetIdxFieldName(), "");

    // Lookup is exact: case, a trailing space or a mere prefix makes a name unknown. Unknown names
    // count as user fields, which have type 0 and are allowed in results and in the lexicon.
    for (const char* name : {"Sysuri", "SYSURI", "sysuri ", "sys", "author", ""}) {
        EXPECT_FALSE(CustomField::GetIsSystemField(name)) << name;
        EXPECT_EQ(CustomField::GetCustomFieldID(name), CustomField::NOT_A_SYSTEM_FIELD) << name;
        EXPECT_EQ(CustomField::GetCustomFieldType(name), 0) << name;
        EXPECT_TRUE(CustomField::GetCanIncludeInResults(name)) << name;
        EXPECT_TRUE(CustomField::GetCanBeMergedWithLexicon(name)) << name;
    }
}

TEST(SystemFields, FirstUseFromManyThreads)
{
    // The table is built once on first use; every thread sees it whole.
    std::vector<std::thread> threads;
    // Atomic because eight threads may add to it; the check itself is made once, on the main
    // thread.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&wrong] {
            for (const SystemRow& row : SYSTEM_ROWS)
                if (CustomField::GetCustomFieldID(row.name) != row.id)
                    ++wrong;
        });
    // Joining comes before the count is read, so no lookup is still running, and a thread object
    // destroyed unjoined would end the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SystemFields, AvailableFieldsList)
{
    // Unlike the name list, this call appends: the one field already there stays at index 0 and
    // the 23 system fields follow, which makes 24.
    std::vector<CustomField> fields{CustomField("kept", "kept", std::string("v"))};
    CustomField::GetAvailableCustomFieldsList(fields);
    ASSERT_EQ(fields.size(), 24u);
    EXPECT_EQ(fields[0].GetFieldName(), "kept");
    for (std::size_t i = 0; i < 23; ++i) {
        // Row i sits one place later because of the field kept in front.
        const CustomField& field = fields[i + 1];
        const SystemRow& row = SYSTEM_ROWS[i];
        EXPECT_EQ(field.GetFieldName(), row.name);
        EXPECT_EQ(field.GetIdxFieldName(), row.name);
        EXPECT_EQ(field.GetType(), row.type);
        EXPECT_EQ(field.GetDateFormatW(), "");
        // Type 4 is the unsigned kind, which gets no value here, so the empty bit 0x08 stays set.
        // The other types get a default value and state 0.
        EXPECT_EQ(field.GetState(), row.type == 4 ? 0x08 : 0x00) << row.name;
    }
    std::string title;
    // The default text is one space, not an empty string.
    fields[1 + CustomField::SYSTITLE].GetValue(title);
    EXPECT_EQ(title, " ");
    // Starts at -1 so that a reader that left its argument alone would not pass for a stored 0.
    // The date below starts at 5 for the same reason.
    std::int32_t size = -1;
    fields[1 + CustomField::SYSSIZE].GetValue(size);
    EXPECT_EQ(size, 0);
    Vorsk::DateTime date(5);
    fields[1 + CustomField::SYSDATE].GetValue(date);
    EXPECT_EQ(date.UTCTime(), 0);
    // No 1 is added here: sysdocid is row 21 and sits at index 22, which is also its identifier,
    // because the gap at 20 moves the later identifiers up by one.
    EXPECT_TRUE(fields[CustomField::SYSDOCID].IsEmpty());
}

TEST(CustomField, Constructors)
{
    // A field without a value has the empty bit 0x08 set and no other.
    const CustomField empty;
    EXPECT_EQ(empty.GetType(), CustomFieldValue::TYPE_UNDEFINED);
    EXPECT_EQ(empty.GetState(), 0x08);

    // Giving a type and a format is not giving a value, so this field is empty too. The index
    // field name is taken from the same table entry as the name.
    const CustomField typed(CustomField::SYSDATE, CustomFieldValue::TYPE_DATE, "%Y");
    EXPECT_EQ(typed.GetFieldName(), "sysdate");
    EXPECT_EQ(typed.GetIdxFieldName(), "sysdate");
    EXPECT_EQ(typed.GetType(), CustomFieldValue::TYPE_DATE);
    EXPECT_EQ(typed.GetDateFormatW(), "%Y");
    EXPECT_EQ(typed.GetState(), 0x08);

    // With a value passed in, the type follows from it and the empty bit is clear.
    const CustomField dated(CustomField::SYSDATE, Vorsk::DateTime(99), "%d");
    EXPECT_EQ(dated.GetType(), CustomFieldValue::TYPE_DATE);
    EXPECT_EQ(dated.GetDateFormatW(), "%d");
    EXPECT_EQ(dated.GetState(), 0);

    // Wide text is stored as UTF-8: the single unit 00E9 reads back as the two bytes C3 A9.
    const CustomField wide("f", "idx", std::u16string(u"\u00E9"));
    std::string narrow;
    wide.GetValue(narrow);
    EXPECT_EQ(Hex(narrow), Hex(Bytes({0xC3, 0xA9})));
    EXPECT_EQ(wide.GetIdxFieldName(), "idx");

    // The format is kept for a number as well, although the value is not a date.
    const CustomField fromValue("f", "g", CustomFieldValue(2.5), "fmt");
    double d = 0;
    fromValue.GetValue(d);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(fromValue.GetDateFormatW(), "fmt");
    EXPECT_EQ(fromValue.GetState(), 0);

    // The source-defined fields apply the state rule.
    EXPECT_EQ(CustomField("systitle", "systitle", std::string("t"), 0xFF).GetState(), 0xFB);
    // "title" is not in the system table, so bit 0x04 survives; "systitle" above loses it, 0xFF
    // becoming 0xFB.
    EXPECT_EQ(CustomField("title", "title", std::int32_t{1}, 0xFF).GetState(), 0xFF);
    // Only bit 0x04 was asked for, and sysuri may not have it, so nothing is left.
    EXPECT_EQ(CustomField("sysuri", "u", 1.0, 0x04).GetState(), 0x00);
    EXPECT_EQ(CustomField("d", "d", Vorsk::DateTime(1), "f", 0x05).GetState(), 0x05);

    // The by-identifier constructors do not apply the rule, nor does SetValue
    // change the type.
    CustomField value(CustomField::SYSSIZE, CustomFieldValue::TYPE_LONG, "");
    EXPECT_TRUE(value.IsEmpty());
    // Storing a value clears the empty bit, so a field built from a type alone counts as filled
    // from here on.
    value.SetValue(std::int32_t{12});
    EXPECT_FALSE(value.IsEmpty());
    EXPECT_EQ(value.GetType(), CustomFieldValue::TYPE_LONG);
}

TEST(CustomField, StateRule)
{
    CustomField title(CustomField::SYSTITLE, std::string("t"));
    // The setter masks out 0x04 for a system field that may not appear in results: 0xFF turns into
    // 0xFB.
    title.SetState(0xFF);
    EXPECT_EQ(title.GetState(), 0xFB);
    // The single-flag setter obeys the same rule, so asking for true has no effect and raises no
    // error.
    title.IncludeInResults(true);
    EXPECT_FALSE(title.IncludeInResults());

    CustomField user("title", "title", std::string("t"));
    user.SetState(0xFF);
    EXPECT_EQ(user.GetState(), 0xFF);
    // For a user field the flag moves freely, and only bit 0x04 changes.
    user.IncludeInResults(false);
    EXPECT_EQ(user.GetState(), 0xFB);
    user.IncludeInResults(true);
    EXPECT_TRUE(user.IncludeInResults());

    CustomField flags("f", "f", std::string("v"));
    // Four setters on a state of 0 give 0x1B, which is 0x01 + 0x02 + 0x08 + 0x10. Bit 0x04,
    // inclusion in results, was not touched.
    flags.MergeWithLexicon(true);
    flags.CreateCustomField(true);
    flags.IsIgnoredRanking(true);
    flags.IsEmpty(true);
    EXPECT_EQ(flags.GetState(), 0x1B);
    // A new value takes away just the empty bit: 0x1B less 0x08 is 0x13.
    flags.SetValue(std::string("w"));
    EXPECT_EQ(flags.GetState(), 0x13);
    // Clearing one flag must leave its neighbours in the byte as they were.
    flags.MergeWithLexicon(false);
    EXPECT_FALSE(flags.MergeWithLexicon());
    EXPECT_TRUE(flags.CreateCustomField());
    EXPECT_TRUE(flags.IsIgnoredRanking());

    // A field named like a system field is one for every rule, whatever its
    // index field name.
    CustomField size("syssize", "mysize", std::int32_t{4});
    EXPECT_FALSE(size.IsUserField());
    EXPECT_FALSE(size.CanModify());
    // The reverse case: a system name used only as the index field name leaves this a user field.
    EXPECT_TRUE(CustomField("size", "syssize", std::int32_t{4}).IsUserField());
}

TEST(CustomField, CanBeMergedWithLexicon)
{
    // Two conditions must hold: the value is text and the name permits merging. Here the name
    // would permit it, but the number does not.
    EXPECT_FALSE(CustomField("n", "n", std::int32_t{1}).CanBeMergedWithLexicon());
    EXPECT_TRUE(CustomField("n", "n", std::string("s")).CanBeMergedWithLexicon());
    EXPECT_FALSE(CustomField(CustomField::SYSDATE, Vorsk::DateTime(1), "").CanBeMergedWithLexicon());
    // The value is text this time, and the table's entry for the name refuses.
    EXPECT_FALSE(CustomField(CustomField::SYSISATTACHMENT, std::string("y")).CanBeMergedWithLexicon());
    EXPECT_TRUE(CustomField(CustomField::SYSTITLE, std::string("t")).CanBeMergedWithLexicon());
}

TEST(CustomField, OrderAndEquality)
{
    // Index name and format are the same in each field built here, so a difference in outcome can
    // come only from name or value.
    const auto field = [](const char* name, CustomFieldValue value) {
        return CustomField(name, "idx", value, "");
    };
    // The name decides first, so "a" with value "z" sorts before "b" with value "a"; the values
    // count only under equal names. Text "1" and number 1 under one name are neither less, greater
    // nor equal, since values of different kinds do not compare.
    const struct {
        CustomField a;
        CustomField b;
        bool less;
        bool greater;
        bool equal;
    } cases[] = {
        {field("a", CustomFieldValue(std::string("z"))), field("b", CustomFieldValue(std::string("a"))), true, false,
         false},
        {field("a", CustomFieldValue(std::int32_t{9})), field("b", CustomFieldValue(std::string("a"))), true, false,
         false},
        {field("a", CustomFieldValue(std::string("x"))), field("a", CustomFieldValue(std::string("y"))), true, false,
         false},
        {field("a", CustomFieldValue(std::string("1"))), field("a", CustomFieldValue(std::int32_t{1})), false, false,
         false},
        {field("ab", CustomFieldValue(1.0)), field("abc", CustomFieldValue(1.0)), true, false, false},
        {field("a", CustomFieldValue(1.0)), field("a", CustomFieldValue(1.0)), false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less);
        // Greater is tested by swapping the operands of the less-than operator.
        EXPECT_EQ(c.b < c.a, c.greater);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
    // Index name, date format and state take no part.
    CustomField x("a", "one", std::string("v"));
    CustomField y("a", "two", std::string("v"));
    // Sets several state bits on one side only, so a comparison that included the state would
    // fail.
    y.SetState(0x1F);
    EXPECT_TRUE(x == y);
}

TEST(CustomField, StreamForm)
{
    CustomField field("a", "b", std::string("x"));
    field.SetState(0x05);
    // Each text is a two-byte length, low byte first, and its characters. In order: name "a",
    // index name "b", type 0, value "x", an empty date format and the state 05, so 3 + 3 + 1 + 3 +
    // 2 + 1 = 13 bytes.
    const std::string bytes =
        Bytes({0x01, 0x00, 0x61, 0x01, 0x00, 0x62, 0x00, 0x01, 0x00, 0x78, 0x00, 0x00, 0x05});
    EXPECT_EQ(Hex(Encode(field)), Hex(bytes));
    EXPECT_EQ(field.StreamedSize(), 13u);
    const CustomField read = Decode<CustomField>(bytes);
    EXPECT_TRUE(read == field);
    // Equality ignores the index name and the state, so the line above says nothing about them and
    // they are checked one by one.
    EXPECT_EQ(read.GetIdxFieldName(), "b");
    EXPECT_EQ(read.GetState(), 0x05);
    // Cuts the form at each possible length, from nothing to one byte short; every cut must end in
    // the end-of-stream exception, not in a half-read field.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_THROW(Decode<CustomField>(bytes.substr(0, size)), Vorsk::BinaryStreamGetEOFException) << size;

    // The stream does not apply the state rule.
    CustomField uri("sysuri", "sysuri", std::string("u"));
    const std::string uriBytes = Encode(uri);
    std::string withState = uriBytes;
    // The state is the last byte of the form, so it can be replaced without moving anything.
    // SetState would have dropped 0x04 for this name.
    withState.back() = 0x04;
    EXPECT_EQ(Decode<CustomField>(withState).GetState(), 0x04);

    // The unsigned kind carries no payload.
    const CustomField docId(CustomField::SYSDOCID, CustomFieldValue::TYPE_UNSIGNED, "");
    EXPECT_EQ(Encode(docId).size(), docId.StreamedSize());
    // The two names of eight characters with their lengths, the type code, the empty format's
    // length and the state: 24 bytes, with none for a value.
    EXPECT_EQ(docId.StreamedSize(), 2u + 8 + 2u + 8 + 1 + 2 + 1);
}

TEST(CustomField, StreamedSizeOfRandomFields)
{
    // The fixed seed lets a failing field be produced again.
    std::mt19937 random(6060);
    std::uniform_int_distribution<int> kind(0, 4);
    // The lengths lie on both sides of 65535, where the length prefix changes from two bytes to
    // the longer form.
    const std::size_t lengths[] = {0, 1, 65534, 65535, 70000};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(lengths) - 1);
    for (int i = 0; i < 60; ++i) {
        const std::string name(lengths[pick(random)], 'n');
        const std::string idx(lengths[pick(random)], 'i');
        CustomField field;
        switch (kind(random)) {
        case 0: field = CustomField(name, idx, std::string(lengths[pick(random)], 'v')); break;
        case 1: field = CustomField(name, idx, 0.25); break;
        case 2: field = CustomField(name, idx, Vorsk::DateTime(1), std::string(lengths[pick(random)], 'f')); break;
        case 3: field = CustomField(name, idx, std::int32_t{-7}); break;
        default: field = CustomField(name, idx, CustomFieldValue::TYPE_UNSIGNED, ""); break;
        }
        // Any byte may be set, because names made only of 'n' are not system names and the rule
        // masks nothing.
        field.SetState(static_cast<std::uint8_t>(random()));
        const std::string bytes = Encode(field);
        ASSERT_EQ(bytes.size(), field.StreamedSize());
        const CustomField read = Decode<CustomField>(bytes);
        // Compares encodings instead of fields: the unsigned kind does not equal even itself, and
        // equality would miss the index name, format and state.
        ASSERT_EQ(Encode(read), bytes);
    }
}

} // namespace CustomFieldTests
