// The global conversion configuration: defaults, per-source records, stop
// words and its stream form.

#include "ConverterTestSupport.h"

#include <Converter/ConvertersConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Tolvan {
namespace {

using Testing::Bytes;

// Checks a configuration mainly through its bytes: Write encodes it, Read decodes into an object
// that may already hold values, and two configurations count as equal when they encode the same.
// Populated supplies the filled object for the round-trip, copy and truncation tests, while the
// defaults test pins the layout byte by byte. Per-source records are reference counted and shared
// between configurations, so some tests follow NbRef to see who still holds one. Looking up an
// absent entry gives a null record or an empty stop-word list, which is how the tests show that
// old entries are gone.
std::string Write(const ConvertersConfig& config)
{
    return Vorsk::Testing::Encode(config);
}

// Takes its target by reference so that a test can decode over existing values. The end-of-file
// check catches a reader that stops early and leaves bytes behind, which comparing the decoded
// values alone could miss.
void Read(const std::string& bytes, ConvertersConfig& config)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> config;
    EXPECT_TRUE(buffer.EndOfFile());
}

// Two sources (one bare, one carrying every object), a script, a folder,
// every limit and switch off its default, two fields and two stop-word
// lists (one of its own, one the built-in list).
ConvertersConfig Populated()
{
    ConvertersConfig config;
    const ConverterConfigPtr bare(new ConverterConfig());
    bare->Timeout(60);
    config.AddConverterConfig(SourceKey(1, 2, 3), Testing::FullRecord());
    // Added second although (0, 7, 1) sorts before (1, 2, 3), so insertion order and key order
    // differ in this object.
    config.AddConverterConfig(SourceKey(0, 7, 1), bare);
    // The script is built by decoding its own stream form, three strings in the order code,
    // language, path.
    config.GetPostConversionScript() = Vorsk::Testing::Decode<VorskCOM::ScriptFile>(
        Bytes().Str(u"if (Document.Title == \"\") Reject();").Str(u"JScript").Str(u"/etc/kyto/post.js").Get());
    config.SetTemporaryPath("/var/tmp/kyto");
    config.SetLangToleranceSize(0xFFFFFFFF);
    // Zero has to survive as a value of its own: the default here is 4096, so a reader that took 0
    // for "not set" would be noticed.
    config.SetMaximumNumberOfPositions(0);
    config.SetSummarySize(1000);
    config.SetMaximumWordLength(64);
    config.SetGenerateNextWords(true);
    config.GetStemmingIgnoredField().insert("@sku");
    config.GetStemmingIgnoredField().insert("@isbn");
    config.SetGenerateWordCorrectorLexicon(true);
    config.SetRejectWordWithTooManyDigits(false);
    config.SetRejectWordWithConsonantsStretch(false);
    config.SetRejectWordWithVoyelsStretch(false);
    config.SetUseLanguageSpecificRules(false);
    config.SetMaximumIdleTime(300);
    config.SetConversionDeadline(45);
    config.SetStopWordsForPhysical(4, Testing::OwnStopWords({u"le", u"la", u"les"}));
    // StopWords(true) stands for the built-in list; its stream form is the flag alone, without
    // words.
    config.SetStopWordsForPhysical(2, VorskLanguage::StopWords(true));
    return config;
}

TEST(ConvertersConfigTest, DefaultsStreamAs50Bytes)
{
    const ConvertersConfig config;
    // Equal begin and end iterators mean that no source has a record.
    EXPECT_EQ(config.ConverterConfigBegin(), config.ConverterConfigEnd());
    EXPECT_EQ(config.GetPostConversionScript(), VorskCOM::ScriptFile());
    EXPECT_EQ(config.GetTemporaryPath(), "");
    EXPECT_EQ(config.GetLangToleranceSize(), 0u);
    EXPECT_EQ(config.GetMaximumNumberOfPositions(), 4096u);
    EXPECT_EQ(config.GetSummarySize(), 2500u);
    EXPECT_EQ(config.GetMaximumWordLength(), 25u);
    EXPECT_FALSE(config.GetGenerateNextWords());
    EXPECT_TRUE(config.GetStemmingIgnoredField().empty());
    EXPECT_FALSE(config.GetGenerateWordCorrectorLexicon());
    EXPECT_TRUE(config.GetRejectWordWithTooManyDigits());
    EXPECT_TRUE(config.GetRejectWordWithConsonantsStretch());
    EXPECT_TRUE(config.GetRejectWordWithVoyelsStretch());
    EXPECT_TRUE(config.GetUseLanguageSpecificRules());
    EXPECT_EQ(config.GetMaximumIdleTime(), 0u);
    EXPECT_EQ(config.GetConversionDeadline(), 600u);

    // Numbers are little-endian: 0x00 0x10 0x00 0x00 is 4096, 0xC4 0x09 is 2500, 0x19 is 25 and
    // 0x58 0x02 is 600. An empty string or an empty collection still writes its length or count,
    // so the parts add up to 4 + 6 + 2 + 8 + 8 + 1 + 4 + 5 + 4 + 4 + 4 = 50 bytes.
    const std::string expected = Vorsk::Testing::Bytes({
        0x00, 0x00, 0x00, 0x00,                         // no source
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // script code, language, path
        0x00, 0x00,                                     // TemporaryPath
        0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, // LangToleranceSize, MaximumNumberOfPositions
        0xC4, 0x09, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, // SummarySize, MaximumWordLength
        0x00,                                           // GenerateNextWords
        0x00, 0x00, 0x00, 0x00,                         // no StemmingIgnoredField
        0x00, 0x01, 0x01, 0x01, 0x01,                   // lexicon and the four rejection switches
        0x00, 0x00, 0x00, 0x00,                         // MaximumIdleTime
        0x58, 0x02, 0x00, 0x00,                         // ConversionDeadline
        0x00, 0x00, 0x00, 0x00,                         // no stop-word list
    });
    // Guards the table above: a byte dropped or added while editing it stops the test here, before
    // the comparison with the encoded object.
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(Write(config), expected) << Vorsk::Testing::Hex(Write(config));

    // Decoding the defaults over a filled object must replace its contents, not merge with them:
    // the two sources, the ignored fields and the stop-word lists all have to disappear. Encoding
    // the result again covers the members that are not checked one by one.
    ConvertersConfig read = Populated();
    Read(expected, read);
    EXPECT_EQ(read.ConverterConfigBegin(), read.ConverterConfigEnd());
    EXPECT_TRUE(read.GetStemmingIgnoredField().empty());
    EXPECT_TRUE(read.GetStopWordsForPhysical(4).Words().empty());
    EXPECT_EQ(Write(read), expected);
}

// The records in key order, each after its 6-byte key; the lists in id
// order, each after its 2-byte id.
TEST(ConvertersConfigTest, SourcesAndStopWordsStreamInKeyOrder)
{
    ConvertersConfig config;
    const ConverterConfigPtr first(new ConverterConfig());
    first->Timeout(1);
    const ConverterConfigPtr second(new ConverterConfig());
    second->Timeout(2);
    // The higher key goes in first, and likewise id 9 before id 3 below, so writing in insertion
    // order would give different bytes.
    config.AddConverterConfig(SourceKey(1, 0, 0), second);
    config.AddConverterConfig(SourceKey(0, 5, 9), first);
    // The words are given as b, a and expected as a, b: a list's own words are written in sorted
    // order too.
    config.SetStopWordsForPhysical(9, Testing::OwnStopWords({u"b", u"a"}));
    config.SetStopWordsForPhysical(3, VorskLanguage::StopWords(true));

    const std::string bytes = Write(config);
    // Count 2, then key (0, 5, 9) with the record whose time-out is 1, then key (1, 0, 0) with the
    // other. Each key is three 16-bit numbers, hence 6 bytes.
    const std::string sources = Bytes()
                                    .U32(2)
                                    .U16(0)
                                    .U16(5)
                                    .U16(9)
                                    .Get() +
                                Vorsk::Testing::Encode(*first) + Bytes().U16(1).U16(0).U16(0).Get() +
                                Vorsk::Testing::Encode(*second);
    // After the count, id 3 has flag 1 for the built-in list and nothing more, while id 9 has flag
    // 0, its word count and its words.
    const std::string lists = Bytes().U32(2).U16(3).U8(1).U16(9).U8(0).U32(2).Str(u"a").Str(u"b").Get();
    // The 42 bytes in between are the default object's 50 less its two 4-byte counts, which belong
    // to the sources and lists strings here. A new member in the stream changes this number as
    // well as the 50 of the defaults test.
    ASSERT_EQ(bytes.size(), sources.size() + 42 + lists.size());
    EXPECT_EQ(bytes.substr(0, sources.size()), sources);
    EXPECT_EQ(bytes.substr(bytes.size() - lists.size()), lists);
}

TEST(ConvertersConfigTest, RoundTripGivesEqualValuesWithNewRecords)
{
    const ConvertersConfig written = Populated();
    const std::string bytes = Write(written);
    ConvertersConfig read;
    // The target starts with a source, a field and a list that the bytes do not contain. The
    // re-encoding would differ if one of them outlived the read.
    read.AddConverterConfig(SourceKey(9, 9, 9), new ConverterConfig());
    read.GetStemmingIgnoredField().insert("@old");
    read.SetStopWordsForPhysical(7, Testing::OwnStopWords({u"old"}));
    Read(bytes, read);
    EXPECT_EQ(Write(read), bytes);

    EXPECT_FALSE(read.GetConverterConfig(SourceKey(9, 9, 9)));
    std::size_t sources = 0;
    for (auto it = read.ConverterConfigBegin(); it != read.ConverterConfigEnd(); ++it, ++sources) {
        const ConverterConfigPtr original = written.GetConverterConfig(it->first);
        // Stops the test on a key that the written object lacks, since the record is dereferenced
        // just below.
        ASSERT_TRUE(original);
        // A different pointer with equal bytes shows that decoding created a new record. The count
        // of 1 means the decoded configuration is its sole owner and that the reader kept no extra
        // reference.
        EXPECT_NE(it->second.Get(), original.Get());
        EXPECT_EQ(it->second->NbRef(), 1);
        EXPECT_EQ(Vorsk::Testing::Encode(*it->second), Vorsk::Testing::Encode(*original));
    }
    // Without this count the loop above would also pass on an empty configuration.
    EXPECT_EQ(sources, 2u);
    EXPECT_EQ(read.GetConverterConfig(SourceKey(0, 7, 1))->Timeout(), 60u);
    const ConverterConfigPtr full = read.GetConverterConfig(SourceKey(1, 2, 3));
    // The filter must work after decoding and not merely be present: of two addresses that differ
    // in their extension, one is allowed and the other refused.
    ASSERT_TRUE(full->AddrFilter());
    EXPECT_TRUE(full->AddrFilter()->IsURIAllowed(u"http://intra/docs/a.html"));
    EXPECT_FALSE(full->AddrFilter()->IsURIAllowed(u"http://intra/docs/a.bak"));

    EXPECT_EQ(read.GetPostConversionScript(), written.GetPostConversionScript());
    EXPECT_EQ(read.GetTemporaryPath(), "/var/tmp/kyto");
    EXPECT_EQ(read.GetLangToleranceSize(), 0xFFFFFFFFu);
    EXPECT_EQ(read.GetMaximumNumberOfPositions(), 0u);
    EXPECT_EQ(read.GetSummarySize(), 1000u);
    EXPECT_EQ(read.GetMaximumWordLength(), 64u);
    EXPECT_TRUE(read.GetGenerateNextWords());
    EXPECT_EQ(read.GetStemmingIgnoredField(), (ConvertersConfig::FieldSet{"@isbn", "@sku"}));
    EXPECT_TRUE(read.GetGenerateWordCorrectorLexicon());
    EXPECT_FALSE(read.GetRejectWordWithTooManyDigits());
    EXPECT_FALSE(read.GetRejectWordWithConsonantsStretch());
    EXPECT_FALSE(read.GetRejectWordWithVoyelsStretch());
    EXPECT_FALSE(read.GetUseLanguageSpecificRules());
    EXPECT_EQ(read.GetMaximumIdleTime(), 300u);
    EXPECT_EQ(read.GetConversionDeadline(), 45u);
    EXPECT_EQ(read.GetStopWordsForPhysical(4), written.GetStopWordsForPhysical(4));
    EXPECT_TRUE(read.GetStopWordsForPhysical(4).IsStopWord(u"les"));
    // The built-in choice comes back as a choice, not as a list of words copied into the stream.
    EXPECT_TRUE(read.GetStopWordsForPhysical(2).UsesDefaultList());
    EXPECT_TRUE(read.GetStopWordsForPhysical(7).Words().empty());
}

TEST(ConvertersConfigTest, PerSourceRecordsKeepTheFirstAndAnswerNullWhenAbsent)
{
    ConvertersConfig config;
    const ConverterConfigPtr first(new ConverterConfig());
    const ConverterConfigPtr second(new ConverterConfig());
    const SourceKey key(1, 1, 1);
    EXPECT_TRUE(config.AddConverterConfig(key, first));
    EXPECT_FALSE(config.AddConverterConfig(key, second));
    EXPECT_EQ(config.GetConverterConfig(key).Get(), first.Get());
    // A refused record is not retained: the test's own pointer stays its one reference.
    EXPECT_EQ(second->NbRef(), 1);
    EXPECT_FALSE(config.GetConverterConfig(SourceKey(1, 1, 2)));
    EXPECT_FALSE(config.GetConverterConfig(SourceKey()));

    // Removing a key that has no record changes nothing. The count of 2 is the local pointer plus
    // the configuration, and it drops to 1 once the real key is removed.
    config.RemoveConverterConfig(SourceKey(1, 1, 2));
    EXPECT_EQ(first->NbRef(), 2);
    config.RemoveConverterConfig(key);
    EXPECT_EQ(first->NbRef(), 1);
    EXPECT_FALSE(config.GetConverterConfig(key));
    // Removal frees the key, so the record refused earlier is now accepted.
    EXPECT_TRUE(config.AddConverterConfig(key, second));
}

// Copies share the per-source records and copy everything else.
TEST(ConvertersConfigTest, CopiesShareTheRecords)
{
    const ConvertersConfig original = Populated();
    const ConverterConfigPtr record = original.GetConverterConfig(SourceKey(1, 2, 3));
    // One reference is the local pointer, the other the original configuration. The copy raises
    // the count to 3 and the assignment to 4; both end with the inner block, which brings it back
    // to 2.
    EXPECT_EQ(record->NbRef(), 2);
    {
        ConvertersConfig copy(original);
        EXPECT_EQ(copy.GetConverterConfig(SourceKey(1, 2, 3)).Get(), record.Get());
        EXPECT_EQ(record->NbRef(), 3);
        ConvertersConfig assigned;
        assigned = original;
        EXPECT_EQ(record->NbRef(), 4);
        EXPECT_EQ(Write(copy), Write(original));
        EXPECT_EQ(Write(assigned), Write(original));

        // Changes one plain value, one set and one list in the copy. The original must keep its
        // 1000, its two fields and its words, so none of these may be held by shared reference.
        copy.SetSummarySize(1);
        copy.GetStemmingIgnoredField().clear();
        copy.SetStopWordsForPhysical(4, VorskLanguage::StopWords(false));
        EXPECT_EQ(original.GetSummarySize(), 1000u);
        EXPECT_EQ(original.GetStemmingIgnoredField().size(), 2u);
        EXPECT_TRUE(original.GetStopWordsForPhysical(4).IsStopWord(u"le"));
    }
    EXPECT_EQ(record->NbRef(), 2);
}

TEST(ConvertersConfigTest, StopWordsPerPhysicalIndex)
{
    ConvertersConfig config;
    // An index without a list answers with an empty list that is not the built-in one, so even
    // "the" is no stop word there.
    EXPECT_FALSE(config.GetStopWordsForPhysical(0).UsesDefaultList());
    EXPECT_TRUE(config.GetStopWordsForPhysical(0).Words().empty());
    EXPECT_FALSE(config.GetStopWordsForPhysical(0).IsStopWord(u"the"));

    VorskLanguage::StopWords list = Testing::OwnStopWords({u"der", u"die"});
    config.SetStopWordsForPhysical(5, list);
    // Reassigning the local list leaves the stored one alone, as "die" shows. Setting index 5
    // again then replaces the whole list: "das" is in and "die" is out, not both.
    list = Testing::OwnStopWords({u"das"});
    EXPECT_TRUE(config.GetStopWordsForPhysical(5).IsStopWord(u"die"));
    config.SetStopWordsForPhysical(5, list);
    EXPECT_FALSE(config.GetStopWordsForPhysical(5).IsStopWord(u"die"));
    EXPECT_TRUE(config.GetStopWordsForPhysical(5).IsStopWord(u"das"));
    EXPECT_TRUE(config.GetStopWordsForPhysical(6).Words().empty());
}

// Every cut ends in the end-of-data error with what came before it read;
// a count the data cannot back allocates nothing ahead.
TEST(ConvertersConfigTest, ShortStreamRaisesEndOfData)
{
    const std::string bytes = Write(Populated());
    // Tries each proper prefix of the stream, from no bytes to all but the last, so a cut falls
    // inside every member and between members. The size in the message tells which cut failed.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        ConvertersConfig read;
        Vorsk::ByteStreamBuf buffer(bytes.substr(0, size));
        Vorsk::BinaryStream stream(buffer);
        EXPECT_THROW(stream >> read, Vorsk::BinaryStreamGetEOFException) << size;
    }

    // With just the last byte missing, the read fails inside the final stop-word list, so the
    // sources, the idle time and the switches are already set. A caller that catches the error
    // therefore holds a partly filled object.
    ConvertersConfig read;
    const std::string cut = bytes.substr(0, bytes.size() - 1);
    Vorsk::ByteStreamBuf buffer(cut);
    Vorsk::BinaryStream stream(buffer);
    EXPECT_THROW(stream >> read, Vorsk::BinaryStreamGetEOFException);
    EXPECT_TRUE(read.GetConverterConfig(SourceKey(1, 2, 3)));
    EXPECT_EQ(read.GetMaximumIdleTime(), 300u);
    EXPECT_FALSE(read.GetUseLanguageSpecificRules());

    // The first claim announces 0xFFFFFFFF sources with nothing behind the count, the second adds
    // a single key without its record. The third gets past empty sources, script and path, four
    // numbers and a switch, then makes the same claim for the ignored fields.
    for (const std::string& claim : {Bytes().U32(0xFFFFFFFF).Get(),
                                     Bytes().U32(0xFFFFFFFF).U16(1).U16(1).U16(1).Get(),
                                     Bytes().U32(0).Str(u"").Str(u"").Str(u"").Narrow("").U32(0).U32(0).U32(0)
                                         .U32(0).U8(0).U32(0xFFFFFFFF).Get()}) {
        ConvertersConfig claimed;
        Vorsk::ByteStreamBuf claimBuffer(claim);
        Vorsk::BinaryStream claimStream(claimBuffer);
        EXPECT_THROW(claimStream >> claimed, Vorsk::BinaryStreamGetEOFException);
    }
}

} // namespace
} // namespace Tolvan
