// The slice lexicon's custom fields: the comparison scans over each value
// type, field names that prefix others, string values as terms, the
// document-id term, the registry and its errors, aliases, the bit sets and
// the records of the value files.

#include "../support/KeywordIndexEngineLexiconTestSupport.h"

#include <KeywordIndexEngine/KIEException.h>

#include <Tolvan/CustomField.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskDateTime.h>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>

namespace {

using SliceLexiconTesting::CommitLexicon;
using SliceLexiconTesting::Counted;
using SliceLexiconTesting::DocumentOperations;
using SliceLexiconTesting::LittleEndian;
using Tolvan::CustomField;
using Tolvan::Lexicon;

// Turns a bit set into the ascending list of its document ids, which is easier to compare. The
// reference must not be null; Select checks that before it calls.
std::vector<std::uint32_t> FieldDocuments(const Vorsk::RefCountToConst<Vorsk::BitVector>& bits)
{
    std::vector<std::uint32_t> documents;
    for (std::uint32_t d = 0; d < bits->size(); ++d) {
        if (bits->at(d))
            documents.push_back(d);
    }
    return documents;
}

// Gives each test its own folder with an open lexicon. Tests that need other options or want to
// read the files release the lexicon first.
class FieldLexicon : public testing::Test {
protected:
    // The end matters for date fields, where the field holds the start of a range and this
    // argument its end. Other types can leave it out.
    std::vector<std::uint32_t> Select(const CustomField& field, Lexicon::CustomFieldOperator op,
                                      const Vorsk::DateTime& end = Vorsk::DateTime(0))
    {
        Vorsk::RefCountToConst<Vorsk::BitVector> bits;
        m_Lexicon->GetDocumentsListForCustomField(field, end, op, bits);
        // An expectation does not stop the function, so the next line still has to guard against a
        // null set. A missing set is then reported as a failure and not as a crash.
        EXPECT_TRUE(bits);
        return bits ? FieldDocuments(bits) : std::vector<std::uint32_t>{};
    }

    // Must stay above the lexicon: the folder is needed to open it, and members are destroyed in
    // reverse order, so the lexicon goes before its folder.
    SliceLexiconTesting::LexiconFolder m_Folder;
    Vorsk::SmartPtr<Lexicon> m_Lexicon = m_Folder.Open();
};

using Docs = std::vector<std::uint32_t>;

TEST_F(FieldLexicon, TheSixOperatorsOverLongsAndDoubles)
{
    // Documents 1 and 2 hold 10, 3 holds 5, 4 holds 20; a neighbouring
    // field's records lie on both sides.
    for (const auto& [document, value] : std::vector<std::pair<std::uint32_t, std::int32_t>>{{1, 10}, {3, 5}, {2, 10}, {4, 20}}) {
        // The values are added out of order, so the scans cannot rely on the order of insertion.
        m_Lexicon->AddCustomField(CustomField("@n", "@n", value), document);
        // Halving keeps the order of the values, so 5.0 divides the doubles just as 10 divides the
        // longs, and one table of expectations serves both fields.
        m_Lexicon->AddCustomField(CustomField("@d", "@d", value / 2.0), document);
        // @m sorts just before @n and @o just after it. A scan that ran past either edge of @n
        // would pick up their records.
        m_Lexicon->AddCustomField(CustomField("@m", "@m", value), document + 10);
        m_Lexicon->AddCustomField(CustomField("@o", "@o", value), document + 20);
    }
    struct Case {
        Lexicon::CustomFieldOperator op;
        Docs expected;
    };
    // The last row uses 6, which is no operator. It must give an empty set, but still a set, since
    // Select expects one.
    const std::vector<Case> cases = {{Lexicon::OPERATOR_EQUAL, {1, 2}},     {Lexicon::OPERATOR_NOTEQUAL, {3, 4}},
                                     {Lexicon::OPERATOR_LESS, {3}},         {Lexicon::OPERATOR_LESSEQUAL, {1, 2, 3}},
                                     {Lexicon::OPERATOR_GREATER, {4}},      {Lexicon::OPERATOR_GREATEREQUAL, {1, 2, 4}},
                                     {static_cast<Lexicon::CustomFieldOperator>(6), {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        EXPECT_EQ(Select(CustomField("@n", "@n", std::int32_t{10}), c.op), c.expected);
        EXPECT_EQ(Select(CustomField("@d", "@d", 5.0), c.op), c.expected);
    }
    // Values absent from the field.
    EXPECT_EQ(Select(CustomField("@n", "@n", std::int32_t{7}), Lexicon::OPERATOR_EQUAL), Docs{});
    // No record holds 7, so the scan has to start at the next larger value, 10, and not depend on
    // an exact hit.
    EXPECT_EQ(Select(CustomField("@n", "@n", std::int32_t{7}), Lexicon::OPERATOR_GREATER), (Docs{1, 2, 4}));
    EXPECT_EQ(Select(CustomField("@d", "@d", -1e300), Lexicon::OPERATOR_GREATER), (Docs{1, 2, 3, 4}));
    // The set spans the largest document id + 2.
    Vorsk::RefCountToConst<Vorsk::BitVector> bits;
    m_Lexicon->GetDocumentsListForCustomField(CustomField("@n", "@n", std::int32_t{10}), Lexicon::OPERATOR_EQUAL, bits);
    // The largest document of @n is 4, so the set has 4 + 2 = 6 bits. Documents 21 to 24 of the
    // neighbouring @o do not widen it.
    EXPECT_EQ(bits->size(), 6u);
}

TEST_F(FieldLexicon, ExtremeValuesAndInfinities)
{
    m_Lexicon->AddCustomField(CustomField("@n", "@n", std::numeric_limits<std::int32_t>::min()), 1);
    m_Lexicon->AddCustomField(CustomField("@n", "@n", std::numeric_limits<std::int32_t>::max()), 2);
    m_Lexicon->AddCustomField(CustomField("@n", "@n", std::int32_t{0}), 3);
    EXPECT_EQ(Select(CustomField("@n", "@n", std::int32_t{0}), Lexicon::OPERATOR_NOTEQUAL), (Docs{1, 2}));
    // Longs compare as signed numbers. Read as unsigned, -1 would be the largest value and all
    // three documents would match.
    EXPECT_EQ(Select(CustomField("@n", "@n", std::int32_t{-1}), Lexicon::OPERATOR_LESSEQUAL), (Docs{1}));
    // The largest long has no successor, so a scan that ended at value + 1 would overflow here.
    EXPECT_EQ(Select(CustomField("@n", "@n", std::numeric_limits<std::int32_t>::max()), Lexicon::OPERATOR_EQUAL), (Docs{2}));

    const double infinity = std::numeric_limits<double>::infinity();
    m_Lexicon->AddCustomField(CustomField("@x", "@x", infinity), 1);
    m_Lexicon->AddCustomField(CustomField("@x", "@x", -infinity), 2);
    m_Lexicon->AddCustomField(CustomField("@x", "@x", std::numeric_limits<double>::quiet_NaN()), 3);
    m_Lexicon->AddCustomField(CustomField("@x", "@x", 0.0), 4);
    // Infinity counts as an ordinary large value, while the NaN of document 3 must not slip in at
    // the end of the order.
    EXPECT_EQ(Select(CustomField("@x", "@x", 1.0), Lexicon::OPERATOR_GREATER), (Docs{1}));
    EXPECT_EQ(Select(CustomField("@x", "@x", 0.0), Lexicon::OPERATOR_NOTEQUAL), (Docs{1, 2})) << "NaN compares to nothing";
    // Negative and positive zero have different bits but are equal as numbers, so the comparison
    // cannot be one of bytes.
    EXPECT_EQ(Select(CustomField("@x", "@x", -0.0), Lexicon::OPERATOR_EQUAL), (Docs{4}));
}

TEST_F(FieldLexicon, ADaysDateRange)
{
    const Vorsk::DateTime dayStart(2024, 3, 5, 0, 0, 0, true);
    // The end belongs to the range: document 4 sits exactly on it and counts as part of the day.
    const Vorsk::DateTime dayEnd(2024, 3, 5, 23, 59, 59, true);
    // Documents 1 and 5 miss the day by one second on either side. Document 6 lies past 2038,
    // where signed 32-bit seconds since 1970 run out, and must still sort last.
    const std::vector<std::pair<std::uint32_t, Vorsk::DateTime>> dated = {
        {1, Vorsk::DateTime(2024, 3, 4, 23, 59, 59, true)}, {2, dayStart},
        {3, Vorsk::DateTime(2024, 3, 5, 12, 30, 0, true)},  {4, dayEnd},
        {5, Vorsk::DateTime(2024, 3, 6, 0, 0, 0, true)},    {6, Vorsk::DateTime(2061, 1, 1, 0, 0, 0, true)}};
    for (const auto& [document, date] : dated)
        m_Lexicon->AddCustomField(CustomField("@when", "@when", date, std::string()), document);
    const CustomField day("@when", "@when", dayStart, std::string());
    // With a range, equal means from start to end, both included. Less looks at the start and
    // greater at the end, while the forms with equal add the whole day: LESSEQUAL reaches to the
    // end and GREATEREQUAL begins at the start.
    EXPECT_EQ(Select(day, Lexicon::OPERATOR_EQUAL, dayEnd), (Docs{2, 3, 4}));
    EXPECT_EQ(Select(day, Lexicon::OPERATOR_NOTEQUAL, dayEnd), (Docs{1, 5, 6}));
    EXPECT_EQ(Select(day, Lexicon::OPERATOR_LESS, dayEnd), (Docs{1}));
    EXPECT_EQ(Select(day, Lexicon::OPERATOR_LESSEQUAL, dayEnd), (Docs{1, 2, 3, 4}));
    EXPECT_EQ(Select(day, Lexicon::OPERATOR_GREATER, dayEnd), (Docs{5, 6}));
    EXPECT_EQ(Select(day, Lexicon::OPERATOR_GREATEREQUAL, dayEnd), (Docs{2, 3, 4, 5, 6}));
    // An end before the start matches nothing.
    EXPECT_EQ(Select(day, Lexicon::OPERATOR_EQUAL, Vorsk::DateTime(2024, 3, 4, 0, 0, 0, true)), Docs{});
}

TEST_F(FieldLexicon, ANameThatPrefixesAnotherNeverSeesItsRecords)
{
    // The values are chosen so that matching names by prefix would give wrong answers at both
    // ends: @abc has one value below and one above those of @ab.
    m_Lexicon->AddCustomField(CustomField("@ab", "@ab", std::int32_t{1}), 1);
    m_Lexicon->AddCustomField(CustomField("@ab", "@ab", std::int32_t{2}), 2);
    m_Lexicon->AddCustomField(CustomField("@abc", "@abc", std::int32_t{0}), 3);
    m_Lexicon->AddCustomField(CustomField("@abc", "@abc", std::int32_t{5}), 4);
    m_Lexicon->AddCustomField(CustomField("@a", "@a", std::int32_t{9}), 5);
    // If @abc were taken for @ab, its value 5 would add document 4 here.
    EXPECT_EQ(Select(CustomField("@ab", "@ab", std::int32_t{1}), Lexicon::OPERATOR_GREATER), (Docs{2}));
    EXPECT_EQ(Select(CustomField("@ab", "@ab", std::int32_t{0}), Lexicon::OPERATOR_GREATEREQUAL), (Docs{1, 2}));
    // The same from below: the 0 of @abc would add document 3.
    EXPECT_EQ(Select(CustomField("@ab", "@ab", std::int32_t{3}), Lexicon::OPERATOR_LESS), (Docs{1, 2}));
    EXPECT_EQ(Select(CustomField("@ab", "@ab", std::int32_t{1}), Lexicon::OPERATOR_NOTEQUAL), (Docs{2}));
    EXPECT_EQ(Select(CustomField("@abc", "@abc", std::int32_t{1}), Lexicon::OPERATOR_LESSEQUAL), (Docs{3}));
    // The shortest name is a prefix of both others and must still see just its own record.
    EXPECT_EQ(Select(CustomField("@a", "@a", std::int32_t{0}), Lexicon::OPERATOR_GREATER), (Docs{5}));
}

TEST_F(FieldLexicon, StringValuesAreTermsSharingTheTermCounter)
{
    bool added = false;
    EXPECT_EQ(m_Lexicon->AddTerm("word", 0, false, added), 0u);
    // NO_DOCUMENT stores the value without tying it to a document. It still takes the next id, 1,
    // after the 0 of the plain term.
    EXPECT_EQ(m_Lexicon->AddCustomField(CustomField("@tag", "@tag", std::string("red")), Lexicon::NO_DOCUMENT), 1u);
    EXPECT_EQ(m_Lexicon->AddTerm("other", 0, false, added), 2u);
    EXPECT_EQ(m_Lexicon->AddCustomField(CustomField("@tag", "@tag", std::string("red")), 4), 1u) << "same value";
    EXPECT_EQ(m_Lexicon->AddCustomField(CustomField("@tag", "@tag", std::string("blue")), 3), 3u);
    // The id belongs to the pair of field and value, so the same text under another field gets a
    // new one.
    EXPECT_EQ(m_Lexicon->AddCustomField(CustomField("@hue", "@hue", std::string("red")), 3), 4u) << "another field";
    EXPECT_EQ(m_Lexicon->AddTerm("red", 0, false, added), 5u) << "a term is not a value";
    // Other types answer no term.
    EXPECT_EQ(m_Lexicon->AddCustomField(CustomField("@n", "@n", std::int32_t{3}), 3), Lexicon::NO_TERM_ID);
    // Ids 0 to 5 went to three terms and three string values. The long value in between took none.
    EXPECT_EQ(m_Lexicon->GetNextTermID(), 6u);
    const Lexicon::CustomFieldRegistry registry = m_Lexicon->GetCustomFieldRegistry();
    // The pair holds the type, 0 for strings, and the largest document seen. Document 3 came after
    // 4 and did not lower it.
    EXPECT_EQ(registry.at("@tag"), (Lexicon::CustomFieldInfo{0, 4}));
    EXPECT_EQ(registry.at("@hue"), (Lexicon::CustomFieldInfo{0, 3}));
    // A string field's scan: a clear set of M + 2 bits.
    Vorsk::RefCountToConst<Vorsk::BitVector> bits;
    // The scan does not look up string values, so no bit is set although document 4 holds red.
    // Documents of a string value are found through its term instead, as the next test does.
    m_Lexicon->GetDocumentsListForCustomField(CustomField("@tag", "@tag", std::string("red")), Lexicon::OPERATOR_EQUAL, bits);
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->size(), 6u);
    EXPECT_EQ(FieldDocuments(bits), Docs{});
}

TEST_F(FieldLexicon, StringValuesLoadTheirPostingsThroughAliases)
{
    // Released first, because a direct assignment would open the second lexicon while the first
    // still held the same folder.
    m_Lexicon = nullptr;
    m_Lexicon = m_Folder.Open({.Postings = true});
    CommitLexicon(*m_Lexicon, [](Lexicon& l) {
        const std::uint32_t id = l.AddCustomField(CustomField("@tag", "@tag", std::string("red")), Lexicon::NO_DOCUMENT);
        // The id alone says which value gets the documents, so the term text can stay empty.
        l.AddDocumentsForTerm("", DocumentOperations({2, 7}), id);
    });
    const auto red = m_Lexicon->LoadCustomField("@tag", "red", false);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->GetNumberOfDocuments(), 2u);
    EXPECT_FALSE(m_Lexicon->LoadCustomField("@tag", "blue", false));
    // The value red exists, but under @tag, and a value is found under its own field alone.
    EXPECT_FALSE(m_Lexicon->LoadCustomField("@hue", "red", false));
    // Aliases are registered without the leading @ and looked up with it.
    m_Lexicon->AddCustomFieldAlias("colour", "tag");
    // A second field for the same alias is ignored without an error, so @colour goes on leading to
    // @tag.
    m_Lexicon->AddCustomFieldAlias("colour", "hue");
    const auto aliased = m_Lexicon->LoadCustomField("@colour", "red", false);
    ASSERT_TRUE(aliased);
    EXPECT_EQ(aliased->GetTermID(), red->GetTermID());
    EXPECT_EQ(m_Lexicon->GetCustomFieldType("@colour"), 0u);
    // 255 is the answer for a name that is neither a field nor an alias.
    EXPECT_EQ(m_Lexicon->GetCustomFieldType("@none"), 255u);
    std::string field;
    EXPECT_TRUE(m_Lexicon->GetFieldForAlias("@colour", field));
    EXPECT_EQ(field, "@tag") << "the first field stays";
    // The lookup answers for aliases, not for real fields, even one that an alias points to.
    EXPECT_FALSE(m_Lexicon->GetFieldForAlias("@tag", field));
    std::set<std::string> names;
    m_Lexicon->GetCustomFieldsNameList(names);
    // Each count on a set is 0 or 1, so the sum is 3 exactly when the alias, the field and the
    // built-in document-id field are all listed.
    EXPECT_EQ(names.count("@colour") + names.count("@tag") + names.count("@sysdocid"), 3u);
    Lexicon::AliasMap aliases;
    m_Lexicon->GetCustomFieldAliases(aliases);
    EXPECT_EQ(aliases, (Lexicon::AliasMap{{"@colour", "@tag"}}));
    m_Lexicon->ClearCustomFieldAliases();
    EXPECT_FALSE(m_Lexicon->LoadCustomField("@colour", "red", false));
}

TEST_F(FieldLexicon, TheDocumentIDTermOfThisSlice)
{
    m_Lexicon = nullptr;
    // These three numbers are the first three parts of a document id that this slice accepts:
    // 1+0+2 and then the document.
    m_Folder.Config() = Tolvan::KeywordIndexEngineConfig(1, 0, 2);
    // The new config replaced the old one as a whole, so the folder has to be set again before the
    // lexicon is opened.
    m_Folder.Config().SetIndexFilesPath(std::u16string(m_Folder.Path().begin(), m_Folder.Path().end()));
    // 400 records: documents 0 to 399 are valid.
    std::ofstream(m_Folder.File("Documents.dix"), std::ios::binary) << std::string(400 * 27, '\0');
    m_Lexicon = m_Folder.Open({.Documents = true});
    for (const char* name : {"docid", "sysdocid"}) {
        SCOPED_TRACE(name);
        const auto term = m_Lexicon->LoadCustomField(name, "1+0+2+345", true);
        ASSERT_TRUE(term);
        // The term is made up for the request and is not stored in the lexicon, so it has no id.
        EXPECT_EQ(term->GetTermID(), Tolvan::Term::NO_TERM_ID);
        ASSERT_EQ(term->GetNumberOfDocuments(), 1u);
        EXPECT_EQ(term->GetDocumentWeights()[0].DocID, 345u);
        EXPECT_EQ(term->GetDocumentWeights()[0].Flags, 0u);
        EXPECT_EQ(term->GetDocumentWeights()[0].Weight, 0u);
        EXPECT_EQ(term->GetDocumentPositions().size(), 1u);
        // One position is present even though the document has no real one; 0xFFFFFFFF stands in
        // its place.
        EXPECT_EQ(term->GetDocumentPositions()[0], 0xFFFFFFFFu);
    }
    // The first three miss this slice in one part each, and 400 is one past the last document.
    // Then come too few or too many parts, empty parts and characters that are not digits. 65537
    // would wrap to 1 in 16 bits and 4294967296 to 0 in 32 bits, so a parser that cut numbers
    // short would accept them.
    for (const char* value : {"1+0+3+345", "2+0+2+345", "1+1+2+345", "1+0+2+400", "1+0+2", "1+0+2+3+4", "1+0+2+",
                              "+1+0+2", "1+0+2+x", "1+0+2+-1", "65537+0+2+3", "1+0+2+4294967296", "", "1 +0+2+3"}) {
        EXPECT_FALSE(m_Lexicon->LoadCustomField("docid", value, false)) << value;
    }
    // Document 0 is the lower edge of the valid range.
    EXPECT_TRUE(m_Lexicon->LoadCustomField("docid", "1+0+2+0", false));
    // Other names take the string path.
    EXPECT_FALSE(m_Lexicon->LoadCustomField("@docid", "1+0+2+345", false));
    EXPECT_FALSE(m_Lexicon->LoadCustomField("@sysdocid", "1+0+2+345", false));
    // The registered document-id field: a clear set of 2 bits.
    Vorsk::RefCountToConst<Vorsk::BitVector> bits;
    m_Lexicon->GetDocumentsListForCustomField(CustomField("@sysdocid", "@sysdocid", std::uint8_t{4}, std::string()),
                                              Lexicon::OPERATOR_GREATER, bits);
    ASSERT_TRUE(bits);
    // No document was recorded for this field, so the rule of largest id + 2 gives 0 + 2.
    EXPECT_EQ(bits->size(), 2u);
    EXPECT_EQ(FieldDocuments(bits), Docs{});
    // Without the documents file no document is valid.
    m_Lexicon = nullptr;
    m_Lexicon = m_Folder.Open();
    // Document 1 would lie well within the 400 records, so the refusal comes from opening without
    // the documents file.
    EXPECT_FALSE(m_Lexicon->LoadCustomField("docid", "1+0+2+1", false));
}

TEST_F(FieldLexicon, RegistryErrorsNameTheFieldWithoutItsFirstCharacter)
{
    m_Lexicon->AddCustomField(CustomField("@pages", "@pages", std::int32_t{3}), 5);
    // Runs the call and compares the whole message, including the one parameter, which is the
    // field name without its @.
    const auto expectError = [](const auto& call, std::int32_t message, std::int32_t line, const std::string& parameter) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Tolvan::KIEInvalidCustomField& error) {
            // Leaves just this lambda when it fails, which keeps the next line from using a null
            // reference.
            ASSERT_TRUE(error.GetMessageInfo());
            const Vorsk::MessageInfo& info = *error.GetMessageInfo();
            EXPECT_EQ(info.GetMessageId(), message);
            EXPECT_STREQ(info.GetModule(), "KEYWORDINDEXENGINE");
            EXPECT_STREQ(info.GetContextFile(), "KeywordIndexEngine\\src\\KeywordIndexEngineLexicon");
            // The line is a fixed part of the message, 589 for a type conflict and 837 for an
            // unknown field. It is compared as a plain number and has nothing to do with lines of
            // this test.
            EXPECT_EQ(info.GetContextLine(), line);
            ASSERT_EQ(info.GetParameters().size(), 1u);
            EXPECT_EQ(info.GetParameters()[0], std::u16string(parameter.begin(), parameter.end()));
        }
    };
    expectError([&] { m_Lexicon->AddCustomField(CustomField("@pages", "@pages", 2.5), 9); },
                Tolvan::KIEMessages::FIELD_TYPE_CONFLICT, 589, "pages");
    expectError([&] { m_Lexicon->AddCustomField(CustomField("@pages", "@pages", std::string("x")), 9); },
                Tolvan::KIEMessages::FIELD_TYPE_CONFLICT, 589, "pages");
    // The string value was refused before it could take a term id, so the counter is still at 0.
    EXPECT_EQ(m_Lexicon->GetNextTermID(), 0u) << "nothing stored";
    // The largest document is still 5, not the 9 of the refused calls: the type is checked before
    // the registry is updated.
    EXPECT_EQ(m_Lexicon->GetCustomFieldRegistry().at("@pages"), (Lexicon::CustomFieldInfo{3, 5}));
    EXPECT_EQ(Select(CustomField("@pages", "@pages", std::int32_t{0}), Lexicon::OPERATOR_GREATER), (Docs{5}));
    expectError(
        [&] {
            Vorsk::RefCountToConst<Vorsk::BitVector> bits;
            // An unknown field is an error, unlike a known field without matches, which gives an
            // empty set.
            m_Lexicon->GetDocumentsListForCustomField(CustomField("@unknown", "@unknown", std::int32_t{0}),
                                                      Lexicon::OPERATOR_EQUAL, bits);
        },
        Tolvan::KIEMessages::INVALID_FIELD, 837, "unknown");
    // An empty name is accepted as a field. It has no first character to drop, so the error below
    // needs its own expected text.
    m_Lexicon->AddCustomField(CustomField("", "", std::int32_t{1}), 1);
    // An empty name shows as the catalogue shows an empty parameter.
    const auto empty = Vorsk::MakeMessageInfo("KEYWORDINDEXENGINE", 14, "", 0, std::string());
    const std::u16string& shown = empty->GetParameters().at(0);
    expectError([&] { m_Lexicon->AddCustomField(CustomField("", "", 1.0), 1); }, Tolvan::KIEMessages::FIELD_TYPE_CONFLICT,
                589, std::string(shown.begin(), shown.end()));
    // Document ids are 24-bit.
    EXPECT_THROW(m_Lexicon->AddCustomField(CustomField("@pages", "@pages", std::int32_t{3}), 0x1000000), std::out_of_range);
}

TEST_F(FieldLexicon, BitSetLayoutAndTheFieldsList)
{
    m_Lexicon->AddCustomField(CustomField("@n", "@n", std::int32_t{1}), 0);
    m_Lexicon->AddCustomField(CustomField("@n", "@n", std::int32_t{1}), 9);
    Vorsk::RefCountToConst<Vorsk::BitVector> bits;
    m_Lexicon->GetDocumentsListForCustomField(CustomField("@n", "@n", std::int32_t{1}), Lexicon::OPERATOR_EQUAL, bits);
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->size(), 11u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(bits->getPtr());
    // Bits fill each byte from the top, so document 0 is 0x80 in the first byte.
    EXPECT_EQ(bytes[0], 0x80);
    // Document 9 is the second bit from the top of the second byte, 0x40. The mask keeps the bits
    // of documents 8 and 9 and ignores the rest of the byte.
    EXPECT_EQ(bytes[1] & 0xC0, 0x40);

    m_Lexicon->AddCustomField(CustomField("@when", "@when", Vorsk::DateTime(1000), std::string()), 2);
    m_Lexicon->AddCustomField(CustomField("@b", "@b", std::string("text")), Lexicon::NO_DOCUMENT);
    // The list starts with one element to show that the call appends: that one plus three fields
    // makes 4.
    std::vector<CustomField> fields(1);
    m_Lexicon->GetCustomFieldsList(fields);
    ASSERT_EQ(fields.size(), 4u) << "appended; no document-id field";
    // The fields come in the order of their names, not in the order in which they were added. @b
    // is listed although it has no document.
    EXPECT_EQ(fields[1].GetIdxFieldName(), "@b");
    EXPECT_EQ(fields[1].GetFieldName(), "@b");
    EXPECT_EQ(fields[1].GetType(), 0u);
    std::string text;
    fields[1].GetValue(text);
    // The entries describe fields and carry a placeholder value: a single space for strings, zero
    // for numbers and dates.
    EXPECT_EQ(text, " ");
    EXPECT_EQ(fields[1].GetState(), 0u);
    EXPECT_EQ(fields[2].GetIdxFieldName(), "@n");
    // Starts at 5 so that a getter that left it alone would not pass for a zero. The date below
    // does the same.
    std::int32_t number = 5;
    fields[2].GetValue(number);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(fields[3].GetIdxFieldName(), "@when");
    EXPECT_EQ(fields[3].GetType(), 2u);
    EXPECT_TRUE(fields[3].GetDateFormatW().empty());
    std::uint32_t date = 5;
    fields[3].GetValue(date);
    EXPECT_EQ(date, 0u);
}

TEST_F(FieldLexicon, ValueRecordsByteForByte)
{
    m_Lexicon->AddCustomField(CustomField("@s", "@s", std::string("v1")), Lexicon::NO_DOCUMENT);
    m_Lexicon->AddCustomField(CustomField("@r", "@r", std::string("zz")), 3);
    m_Lexicon->AddCustomField(CustomField("@d", "@d", -2.5), 7);
    // The same value for the same document is added twice on purpose; both records are kept.
    m_Lexicon->AddCustomField(CustomField("@d", "@d", -2.5), 7);
    m_Lexicon->AddCustomField(CustomField("@c", "@c", 4.0), 1);
    m_Lexicon->AddCustomField(CustomField("@l", "@l", std::int32_t{-3}), 2);
    m_Lexicon->AddCustomField(CustomField("@l", "@l", std::int32_t{4}), 1);
    m_Lexicon->AddCustomField(CustomField("@t", "@t", Vorsk::DateTime(0x01020304), std::string()), 0xFFFFFE);
    // Nothing is added here; the call commits the values from above. The lexicon is then released
    // before its files are read.
    CommitLexicon(*m_Lexicon, [](Lexicon&) {});
    m_Lexicon = nullptr;

    using SliceLexiconTesting::RawRecords;
    using SliceLexiconTesting::ReadRawRecords;
    // Encodes a 32-bit id with the low byte first. For string values the number is a term id, for
    // the other types a document id.
    const auto document = [](std::uint32_t id) { return LittleEndian(id); };
    // The records are sorted by field name, so @r comes first although it was added second and has
    // term id 1. Its document 3 does not appear in this file.
    EXPECT_EQ(ReadRawRecords<Tolvan::Detail::StringValueTree>(m_Folder.File("LexiconCFS.lcf")),
              (RawRecords{{Counted("@r") + Counted("zz"), document(1)}, {Counted("@s") + Counted("v1"), document(0)}}));
    // The value stands before the name in the bytes, but the records are ordered by name first:
    // 4.0 of @c comes before -2.5 of @d.
    EXPECT_EQ(ReadRawRecords<Tolvan::Detail::DoubleValueTree>(m_Folder.File("LexiconCFD.lcf")),
              (RawRecords{{LittleEndian(4.0) + Counted("@c"), document(1)},
                          {LittleEndian(-2.5) + Counted("@d"), document(7)},
                          {LittleEndian(-2.5) + Counted("@d"), document(7)}}));
    // Within one field the values decide, as signed numbers, so -3 comes before 4 although it was
    // added first for a higher document.
    EXPECT_EQ(ReadRawRecords<Tolvan::Detail::LongValueTree>(m_Folder.File("LexiconCFL.lcf")),
              (RawRecords{{LittleEndian(std::int32_t{-3}) + Counted("@l"), document(2)},
                          {LittleEndian(std::int32_t{4}) + Counted("@l"), document(1)}}));
    // The date is stored as a 32-bit number with the low byte first, so 0x01020304 becomes 04 03
    // 02 01.
    EXPECT_EQ(ReadRawRecords<Tolvan::Detail::DateValueTree>(m_Folder.File("LexiconCFT.lcf")),
              (RawRecords{{std::string("\x04\x03\x02\x01", 4) + Counted("@t"), document(0xFFFFFE)}}));
}

} // namespace
