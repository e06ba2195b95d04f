// Document information: named fields, defaults and the stream form that
// crosses the conversion module's pipe.

#include "ConvertersTestStreams.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskMem/VorskMemoryPool.h>

#include <gtest/gtest.h>

#include <string>

namespace DocumentInfoTests {

using Vorsk::Variant;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;
using ZorvoConvertersNS::DocumentInfo;
using ZorvoConverters::Testing::DecodeInto;

// No detection results (languages -1, scores 0.0), concepts, summary
// sentences, shingles or warnings.
void ExpectNoPipelineResults(const DocumentInfo& info)
{
    EXPECT_FALSE(info.LanguageHasBeenDetected());
    EXPECT_EQ(info.DetectedLanguage(), -1);
    EXPECT_EQ(info.FirstDetectedLanguageIfUnsure(), -1);
    EXPECT_EQ(info.FirstDetectedScore(), 0.0f);
    EXPECT_EQ(info.SecondDetectedLanguageIfUnsure(), -1);
    EXPECT_EQ(info.SecondDetectedScore(), 0.0f);
    EXPECT_TRUE(info.Concepts().empty());
    EXPECT_TRUE(info.SummarySentences().empty());
    EXPECT_TRUE(info.ShingleBag().Shingles().empty());
    EXPECT_TRUE(info.Warnings().empty());
}

TEST(DocumentInfo, Defaults)
{
    const DocumentInfo info;
    EXPECT_EQ(info.NbRef(), 0);
    EXPECT_EQ(info.FieldBegin(), info.FieldEnd());
    EXPECT_TRUE(info.URI().empty());
    EXPECT_TRUE(info.Title().empty());
    EXPECT_EQ(info.OriginalCharset(), 0);
    EXPECT_EQ(info.Date(), Vorsk::DateTime::minimum);
    EXPECT_FALSE(info.DocumentCopyProtected());
    ExpectNoPipelineResults(info);
}

TEST(DocumentInfo, FieldNamesAreTrimmedOnceAndComparedWithoutCase)
{
    DocumentInfo info;
    info.Field("  Title\t", Variant(std::u16string(u"Report")));
    ASSERT_TRUE(info.FieldExists("Title"));
    EXPECT_EQ(info.FieldBegin()->first, "Title");
    EXPECT_EQ(info.Field("TITLE").AsWString(), u"Report");
    // The getter does not trim.
    EXPECT_FALSE(info.FieldExists(" Title"));
    const Variant& missing = info.Field(" Title");
    EXPECT_EQ(missing.GetType(), Vorsk::DataType::WSTRING);
    EXPECT_EQ(missing.AsWString(), u"");

    // A later spelling replaces the value and keeps the first spelling.
    info.Field("Author", Variant(1));
    info.Field("author", Variant(2));
    ASSERT_TRUE(info.FieldExists("AUTHOR"));
    EXPECT_EQ(info.Field("Author").AsLong(), 2);
    EXPECT_EQ(info.FieldBegin()->first, "Author");

    // A name of blanks only sets nothing.
    info.Field(" \t  ", Variant(3));
    info.Field("", Variant(3));
    int count = 0;
    for (auto it = info.FieldBegin(); it != info.FieldEnd(); ++it)
        ++count;
    EXPECT_EQ(count, 2);

    info.FieldClear();
    EXPECT_FALSE(info.FieldExists("Title"));
    EXPECT_EQ(std::string(DocumentInfo::PAGE_COUNT), "NumberOfPages");
    EXPECT_EQ(std::string(DocumentInfo::LAST_PRINTED_TIME), "LastPrintedDate");
}

// A record with every kind of item: one field, texts, detection results,
// a concept, a summary sentence, two shingles and a warning.
const std::string DETECTED = Bytes({
    1, 0, 0, 0,                                  // one field
    5, 0, 'P', 'a', 'g', 'e', 's', 4, 0, 0, 0, 3, 0, 0, 0, // "Pages" = INT 3
    1, 0, 'u', 0,                                // URI
    1, 0, 'T', 0,                                // Title
    0, 0,                                        // Author
    1, 0, 'x', 0,                                // FileType
    0xE9, 0xFD, 0, 0,                            // OriginalCharset 65001
    0, 0,                                        // Summary
    4, 3, 2, 1,                                  // Date
    1,                                           // copy protected
    0, 0, 0, 0,                                  // Collection, Source
    1,                                           // detected
    1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x3F,       // 1, 2, 0.5
    4, 0, 0, 0, 0, 0, 0x80, 0x3E,                // 4, 0.25
    1, 0, 0, 0, 1, 0, 'k', 0,                    // concepts
    1, 0, 0, 0, 1, 0, 's', 0, 2, 0, 7, 0,        // summary sentences
    2, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0,          // shingles
    3, 0, 0, 0, 7, 0, 0, 0,                      // attachments: 3 levels, 7 documents,
    2, 0, 0, 0, 1, 0, 0, 0, 2,                   // 0x100000002 bytes, count bound reached
    1, 0, 0, 0, 1, 0, 'w', 0,                    // warnings
});
// The bytes of the attachment allowance, after the shingles of every
// record, and of DETECTED's warnings, which end it.
constexpr std::size_t ALLOWANCE_BYTES = 4 + 4 + 8 + 1;
constexpr std::size_t WARNING_BYTES = 8;

// The same without detection, with two other fields, no lists.
const std::string UNDETECTED = Bytes({
    2, 0, 0, 0,
    1, 0, 'a', 0x0B, 0, 0, 0, 9, 0, 0, 0,        // "a" = ULONG 9
    1, 0, 'B', 0x10, 0, 0, 0, 1, 0, 'v', 0,      // "B" = WSTRING "v"
    1, 0, 'w', 0, 0, 0, 0, 0, 0, 0,              // URI, empty Title, Author, FileType
    0xE4, 0x04, 0, 0,                            // OriginalCharset 1252
    2, 0, 'S', 0, 'm', 0,                        // Summary
    0x10, 0, 0, 0,                               // Date
    0,                                           // not copy protected
    1, 0, 'C', 0, 0, 0,                          // Collection, Source
    0,                                           // not detected
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // no concepts, sentences, shingles
    10, 0, 0, 0, 0x10, 0x27, 0, 0,               // the default allowance: 10 levels, 10000 documents,
    0, 0, 0, 0x40, 0, 0, 0, 0, 0,                // 1 GiB, no bound reached
    0, 0, 0, 0,                                  // no warnings
});

TEST(DocumentInfo, StreamFormWithDetectionResults)
{
    DocumentInfo info;
    DecodeInto(DETECTED, info);
    EXPECT_EQ(info.Field("pages").AsLong(), 3);
    EXPECT_EQ(info.URI(), u"u");
    EXPECT_EQ(info.Title(), u"T");
    EXPECT_EQ(info.FileType(), u"x");
    EXPECT_EQ(info.OriginalCharset(), 65001);
    EXPECT_EQ(info.Date().UTCTime(), 0x01020304);
    EXPECT_TRUE(info.DocumentCopyProtected());
    EXPECT_TRUE(info.LanguageHasBeenDetected());
    EXPECT_EQ(info.DetectedLanguage(), 1);
    EXPECT_EQ(info.FirstDetectedLanguageIfUnsure(), 2);
    EXPECT_EQ(info.FirstDetectedScore(), 0.5f);
    EXPECT_EQ(info.SecondDetectedLanguageIfUnsure(), 4);
    EXPECT_EQ(info.SecondDetectedScore(), 0.25f);
    ASSERT_EQ(info.Concepts().size(), 1u);
    EXPECT_EQ(info.Concepts()[0], u"k");
    ASSERT_EQ(info.SummarySentences().size(), 1u);
    EXPECT_EQ(info.SummarySentences()[0]->Sentence(), u"s");
    EXPECT_EQ(info.SummarySentences()[0]->WordCount(), 2);
    EXPECT_EQ(info.SummarySentences()[0]->Score(), 7);
    EXPECT_EQ(info.SummarySentences()[0]->NbRef(), 1);
    ASSERT_EQ(info.ShingleBag().Shingles().size(), 2u);
    EXPECT_EQ(info.ShingleBag().Shingles()[1], 9u);
    EXPECT_EQ(info.Attachments().Depth, 3u);
    EXPECT_EQ(info.Attachments().Count, 7u);
    EXPECT_EQ(info.Attachments().Bytes, 0x100000002u);
    EXPECT_EQ(info.Attachments().Reached, ZorvoConvertersNS::AttachmentAllowance::COUNT_BOUND);
    EXPECT_EQ(info.Warnings(), DocumentInfo::WarningList{u"w"});
    EXPECT_EQ(Hex(Encode(info)), Hex(DETECTED));

    // A bound the reader does not know reads as none.
    std::string unknown = DETECTED;
    unknown[DETECTED.size() - WARNING_BYTES - 1] = 9;
    DecodeInto(unknown, info);
    EXPECT_EQ(info.Attachments().Reached, ZorvoConvertersNS::AttachmentAllowance::NO_BOUND);
}

TEST(DocumentInfo, StreamFormWithoutDetectionResults)
{
    DocumentInfo info;
    info.Field("B", Variant(std::u16string(u"v")));
    info.Field("a", Variant::ULong(9));
    info.URI(u"w");
    info.OriginalCharset(1252);
    info.Summary(u"Sm");
    info.Date(Vorsk::DateTime(0x10));
    info.Collection(u"C");
    EXPECT_EQ(Hex(Encode(info)), Hex(UNDETECTED));
}

TEST(DocumentInfo, ReadingReplacesAFilledRecord)
{
    // Filled from the record with everything, then read again from the
    // one without detection results or lists.
    DocumentInfo info;
    DecodeInto(DETECTED, info);
    info.Concepts().push_back(u"extra");
    info.AddWarning(u"extra");
    info.Author(u"someone");
    DecodeInto(UNDETECTED, info);

    EXPECT_FALSE(info.FieldExists("Pages"));
    EXPECT_EQ(info.Field("A").AsULong(), 9u);
    EXPECT_EQ(info.Field("b").AsWString(), u"v");
    EXPECT_EQ(info.Title(), u"");
    EXPECT_EQ(info.Author(), u"");
    EXPECT_FALSE(info.DocumentCopyProtected());
    ExpectNoPipelineResults(info);
    EXPECT_EQ(Hex(Encode(info)), Hex(UNDETECTED));
}

TEST(DocumentInfo, RepeatedFieldNamesKeepTheFirst)
{
    DocumentInfo info;
    std::string bytes = Bytes({2, 0, 0, 0, 1, 0, 'k', 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 'K', 4, 0, 0, 0, 2, 0, 0, 0});
    bytes += UNDETECTED.substr(4 + 11 + 11);
    DecodeInto(bytes, info);
    ASSERT_TRUE(info.FieldExists("k"));
    EXPECT_EQ(info.FieldBegin()->first, "k");
    EXPECT_EQ(info.Field("K").AsLong(), 1);
}

TEST(DocumentInfo, LongFieldNameTakesTheLongLengthForm)
{
    DocumentInfo info;
    const std::string name(65535, 'n');
    info.Field(name, Variant(5));
    const std::string bytes = Encode(info);
    EXPECT_EQ(Hex(bytes.substr(0, 10)), "01 00 00 00 FF FF FF FF 00 00");
    EXPECT_EQ(bytes.substr(10, 65535), name);

    DocumentInfo read;
    DecodeInto(bytes, read);
    EXPECT_EQ(read.Field(name).AsLong(), 5);
    EXPECT_EQ(Encode(read), bytes);
}

TEST(DocumentInfo, ShortStreamKeepsWhatWasRead)
{
    // The data ends inside the Author: the fields, URI and Title are read,
    // the Author keeps its value.
    DocumentInfo info;
    info.Author(u"kept");
    const std::string cut = DETECTED.substr(0, 4 + 15 + 4 + 4 + 1);
    EXPECT_THROW(DecodeInto(cut, info), Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(info.Field("Pages").AsLong(), 3);
    EXPECT_EQ(info.URI(), u"u");
    EXPECT_EQ(info.Title(), u"T");
    EXPECT_EQ(info.Author(), u"kept");

    // The data ends inside the second of two announced concepts.
    std::string twoConcepts = DETECTED.substr(0, DETECTED.size() - WARNING_BYTES - ALLOWANCE_BYTES - 32);
    twoConcepts += Bytes({2, 0, 0, 0, 1, 0, 'k', 0, 3, 0, 'a'});
    DocumentInfo partial;
    EXPECT_THROW(DecodeInto(twoConcepts, partial), Vorsk::BinaryStreamGetEOFException);
    ASSERT_EQ(partial.Concepts().size(), 1u);
    EXPECT_EQ(partial.Concepts()[0], u"k");
    EXPECT_EQ(partial.DetectedLanguage(), 1);

    // The data ends inside the second of two announced warnings.
    std::string twoWarnings = DETECTED.substr(0, DETECTED.size() - WARNING_BYTES);
    twoWarnings += Bytes({2, 0, 0, 0, 1, 0, 'w', 0, 4, 0, 'c'});
    DocumentInfo warned;
    EXPECT_THROW(DecodeInto(twoWarnings, warned), Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(warned.Warnings(), DocumentInfo::WarningList{u"w"});
    EXPECT_EQ(warned.ShingleBag().Shingles().size(), 2u);
}

TEST(DocumentInfo, HugeCountsWithoutDataAllocateNothing)
{
    if (!Vorsk::Testing::PoolCountsAllocations())
        GTEST_SKIP() << "the memory pool does not see this build's allocations";
    const std::size_t lists = DETECTED.size() - WARNING_BYTES - ALLOWANCE_BYTES;
    const std::string untilConcepts = DETECTED.substr(0, lists - 32);
    const std::string untilSentences = DETECTED.substr(0, lists - 24);
    const std::string untilShingles = DETECTED.substr(0, lists - 12);
    const std::string untilWarnings = DETECTED.substr(0, DETECTED.size() - WARNING_BYTES);
    const std::string cases[] = {
        Bytes({0xFF, 0xFF, 0xFF, 0xFF}),                     // fields
        Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'n'}), // a field name
        untilConcepts + Bytes({0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 'k', 0}),
        untilConcepts + Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'k', 0}),
        untilSentences + Bytes({0xFF, 0xFF, 0xFF, 0xFF}),
        untilShingles + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}),
        untilWarnings + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 'w', 0}),
        untilWarnings + Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'w', 0}),
    };
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    VorskMem::VorskGetMemoryAllocated(current, peakBefore);
    for (const std::string& bytes : cases) {
        DocumentInfo info;
        EXPECT_THROW(DecodeInto(bytes, info), Vorsk::BinaryStreamGetEOFException) << Hex(bytes.substr(0, 12));
    }
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    EXPECT_LT(peakAfter - peakBefore, 1u << 20);
}

} // namespace DocumentInfoTests
