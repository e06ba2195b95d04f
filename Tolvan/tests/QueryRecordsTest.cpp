// Query expressions, did-you-mean corrections and the query status.

#include "TolvanTestSupport.h"

#include <Tolvan/LoggingFields.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>
#include <Tolvan/QueryExpressions.h>

#include <gtest/gtest.h>

namespace QueryRecordsTests {

using Tolvan::QueryCorrection;
using Tolvan::QueryException;
using Tolvan::WordCorrection;
using Tolvan::WordCorrectionPtr;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;
using Vorsk::Testing::Utf8;

// Covers the records that accompany a query: its field and near expressions, the word corrections
// offered for it, and the exception that carries an error type and label. Corrections are
// reference counted, so the tests follow the counts through lists, copies and destruction as well
// as the bytes. The last test ties each exception type to its message and, through
// LoggingFields::QueryStatus, to its log status, so these two mappings have to change together.
TEST(QueryExpressions, Values)
{
    Tolvan::FieldExpression field{u"author", Tolvan::FieldExpression::LESS, u"m"};
    const Tolvan::FieldExpression copy = field;
    EXPECT_EQ(copy.fieldName, u"author");
    EXPECT_EQ(copy.comparison, 4u);
    const Tolvan::NearExpression near{u"a", u"b", Tolvan::NearExpression::DEFAULT_DISTANCE};
    EXPECT_EQ(near.distance, 10u);
    EXPECT_TRUE(Tolvan::NearExpression().left.empty());
}

TEST(QueryCorrection, DuplicatesByCorrectedWord)
{
    QueryCorrection correction;
    // Asking with an empty list is allowed and gives false. The question alone stores nothing, as
    // "the" can still be added below.
    EXPECT_FALSE(correction.IsCorrectionAlreadyThere(new WordCorrection(u"teh", u"the")));
    // Checks first and stores only a new correction; the result tells whether it was stored.
    const auto add = [&](const char16_t* word, const char16_t* corrected) {
        const WordCorrectionPtr candidate(new WordCorrection(word, corrected));
        if (correction.IsCorrectionAlreadyThere(candidate))
            return false;
        correction.AddCorrectedWord(candidate);
        return true;
    };
    // Only the corrected word decides, with case: "hte" is refused because "the" is already
    // offered, while "The" is accepted. An empty corrected word counts like any other, so the
    // second one is a duplicate. That leaves three: "the", "The" and "".
    EXPECT_TRUE(add(u"teh", u"the"));
    EXPECT_TRUE(add(u"teh", u"The"));
    EXPECT_FALSE(add(u"hte", u"the"));
    EXPECT_TRUE(add(u"x", u""));
    EXPECT_FALSE(add(u"y", u""));
    EXPECT_EQ(correction.GetNumberCorrectedWord(), 3u);
}

TEST(QueryCorrection, StreamFormsAndSharing)
{
    const WordCorrection empty;
    // Two 32-bit values and three empty strings, each just a 16-bit length: 8 + 6 = 14 bytes.
    EXPECT_EQ(Hex(Encode(empty)), Hex(std::string(14, '\0')));
    WordCorrectionPtr first(new WordCorrection(u"a", u"b"));
    first->SetStemmedCorrectedWord(u"c");
    first->SetFirstValue(1);
    first->SetSecondValue(2);
    // The two values come first, then the word, the corrected word and its stemmed form.
    EXPECT_EQ(Hex(Encode(*first)),
              Hex(Bytes({1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 'a', 0, 1, 0, 'b', 0, 1, 0, 'c', 0})));
    const WordCorrection copied(*first);
    // The reference count belongs to the object and is not copied with the other fields. A copy
    // starts at 0 because no pointer holds it yet.
    EXPECT_EQ(copied.NbRef(), 0);
    EXPECT_EQ(copied.GetFirstValue(), 1u);

    QueryCorrection none(u"q", {});
    // The corrected query, the empty stemmed query as a 16-bit 0, then the number of corrections
    // in 32 bits.
    EXPECT_EQ(Hex(Encode(none)), Hex(Bytes({1, 0, 'q', 0, 0, 0, 0, 0, 0, 0})));

    WordCorrectionPtr second(new WordCorrection(u"d", u"e"));
    Tolvan::WordCorrectionList list;
    list.push_back(first);
    list.push_back(second);
    QueryCorrection correction(u"b e", list);
    correction.CorrectedQueryStemmed(u"c e");
    // The three holders are the local pointer, the list and the correction, which keeps its own
    // pointers.
    EXPECT_EQ(first->NbRef(), 3);
    {
        // Copying shares the word corrections and does not clone them: each count goes up by one
        // and the pointer is the same. A change through one copy therefore shows in the other.
        const QueryCorrection copy(correction);
        EXPECT_EQ(first->NbRef(), 4);
        EXPECT_EQ(second->NbRef(), 4);
        EXPECT_EQ(copy.GetCorrectedWordV()[0].Get(), first.Get());
        EXPECT_EQ(copy.NbRef(), 0);
    }
    EXPECT_EQ(first->NbRef(), 3);

    const std::string bytes = Encode(correction);
    QueryCorrection read;
    // Reading replaces both query texts but appends to the list, so "kept" stays at index 0 and
    // the two from the stream follow. Start from an empty object when only the streamed ones are
    // wanted.
    read.AddCorrectedWord(new WordCorrection(u"old", u"kept"));
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    EXPECT_EQ(read.CorrectedQuery(), u"b e");
    EXPECT_EQ(read.CorrectedQueryStemmed(), u"c e");
    ASSERT_EQ(read.GetNumberCorrectedWord(), 3u);
    EXPECT_EQ(read.GetCorrectedWordV()[0]->GetCorrectedWord(), u"kept");
    EXPECT_EQ(read.GetCorrectedWordV()[1]->GetStemmedCorrectedWord(), u"c");
    EXPECT_NE(read.GetCorrectedWordV()[1].Get(), first.Get());

    for (std::size_t size = 0; size < bytes.size(); ++size) {
        QueryCorrection cut;
        Vorsk::ByteStreamBuf cutBuffer(bytes.substr(0, size));
        Vorsk::BinaryStream cutStream(cutBuffer);
        EXPECT_THROW(cutStream >> cut, Vorsk::BinaryStreamGetEOFException) << size;
    }
    // Two empty strings and then a count of 0xFFFFFFFF with nothing behind it. Reading must end
    // for lack of bytes, and not in an allocation for that many entries.
    EXPECT_THROW(Vorsk::Testing::Decode<QueryCorrection>(Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})),
                 Vorsk::BinaryStreamGetEOFException);
}

TEST(QueryException, LabelsAndForms)
{
    // The narrow label is taken as UTF-8: the two bytes C3 A9 become the single character U+00E9,
    // which is why the stream form below has a length of 1.
    const QueryException accent(QueryException::INVALID_TERM, "\xC3\xA9");
    EXPECT_EQ(accent.GetLabel(), u"\u00E9");
    EXPECT_EQ(accent.GetExceptionType(), QueryException::INVALID_TERM);
    EXPECT_EQ(Hex(Encode(accent)), Hex(Bytes({9, 0, 0, 0, 1, 0, 0xE9, 0})));
    const QueryException read = Vorsk::Testing::Decode<QueryException>(Encode(accent));
    EXPECT_EQ(read.GetLabel(), u"\u00E9");
    EXPECT_EQ(read.GetExceptionType(), QueryException::INVALID_TERM);
    const QueryException success;
    EXPECT_EQ(success.GetExceptionType(), QueryException::SUCCESS);
    EXPECT_TRUE(success.GetLabel().empty());
    try {
        throw QueryException(QueryException::INVALID_NEAR, "a NEAR");
    } catch (const QueryException& caught) {
        EXPECT_EQ(caught.GetLabel(), u"a NEAR");
    }
}

TEST(QueryException, TextsAndStatusOfEachType)
{
    // Types without a message of their own, 0, 1 and 12, get the same text as type 3, so the
    // message alone does not identify the type. The texts come back with %1 unfilled, and those of
    // 10 and 11 have no %1 at all.
    const struct {
        std::int32_t type;
        const char* text;
        const char* status;
    } cases[] = {
        {0, "The following field expression is invalid: %1", "UNKNOWN"},
        {1, "The following field expression is invalid: %1", "SUCCESS"},
        {2, "The following query syntax is invalid: %1", "INVALID_SYNTAX"},
        {3, "The following field expression is invalid: %1", "INVALID_CUSTOM_FIELD"},
        {4, "The following date expression is invalid: %1", "INVALID_DATE"},
        {5, "The following exact phrase expression is invalid: %1", "INVALID_EXACT__PHRASE"},
        {6, "The following date with operation is invalid: %1", "INVALID_DATE_OP"},
        {7, "The following Near expression is invalid: %1", "INVALID_NEAR"},
        {8, "The following weighted Near expression is invalid: %1", "INVALID_WEIGHTED_NEAR"},
        {9, "The following term is invalid: %1", "INVALID_TERM"},
        {10, "The query has too many terms and some of them will be ignored.", "TOO_MANY_TERMS"},
        {11,
         "The wildcard expression is too general.  Only the most common terms matching the expression will be used.",
         "WILDCARD_TOO_GENERAL"},
        {12, "The following field expression is invalid: %1", "UNKNOWN"},
    };
    for (const auto& c : cases) {
        const auto type = static_cast<QueryException::ExceptionTypes>(c.type);
        EXPECT_EQ(Utf8(QueryException::GetStringForError(type)), c.text) << c.type;
        EXPECT_EQ(Utf8(Tolvan::LoggingFields::QueryStatus(type)), c.status) << c.type;
    }
}

} // namespace QueryRecordsTests
