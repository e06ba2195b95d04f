// The slice settings: defaults, bounds, refusals, priorities, comparisons,
// the stream form and the shared counted record.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include "VorskTestSupport.h"

#include <VorskBase/VorskMessages.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Tolvan::KeywordIndexEngineConfig;
using Tolvan::KeywordIndexEngineInternalConfig;
using Priority = VorskThread::ThreadPriority::Priority;

// One size of the record with its accessors and rules.
struct SliceSizeCase {
    // Shown in failure traces and also compared as text: the tests single out
    // SecurityInfoCacheSize and QueryCacheSize by name, so a renamed entry loses its special
    // treatment.
    const char* name;
    // The getter answers in bytes while the setter takes KiB, so setting 300 reads back as 307200.
    std::uint32_t (KeywordIndexEngineConfig::*get)() const;
    void (KeywordIndexEngineConfig::*set)(std::uint32_t);
    // Default of the constructor without arguments, in KiB.
    std::uint32_t defaultKiB;
    // Largest value the record keeps, in bytes; larger settings are lowered to it.
    std::uint32_t boundBytes;
    // Whether the setter takes 0 without throwing.
    bool zeroAllowed;
};

constexpr std::uint32_t GIB = 1073741824;
// 25 MiB, the bound shared by the grow sizes.
constexpr std::uint32_t GROW = 26214400;
constexpr std::uint32_t MIB5 = 5242880;
constexpr std::uint32_t MIB20 = 20971520;
constexpr std::uint32_t MIB256 = 268435456;

// In stream order.
const std::vector<SliceSizeCase>& SliceSizeCases()
{
    using C = KeywordIndexEngineConfig;
    // Built on the first call and shared by the tests. The order of the 22 entries matters: the
    // stream test gives entry i the value i + 1 and expects it at that place, with single flag
    // bytes after the 15th and the 18th size.
    static const std::vector<SliceSizeCase> cases = {
        {"LexiconFreqCacheSize", &C::GetLexiconFreqCacheSize, &C::SetLexiconFreqCacheSize, 64, GIB, false},
        {"LexiconNonFreqCacheSize", &C::GetLexiconNonFreqCacheSize, &C::SetLexiconNonFreqCacheSize, 64, GIB, false},
        {"LexiconStringCFCacheSize", &C::GetLexiconStringCFCacheSize, &C::SetLexiconStringCFCacheSize, 64, GIB,
         false},
        {"LexiconDoubleCFCacheSize", &C::GetLexiconDoubleCFCacheSize, &C::SetLexiconDoubleCFCacheSize, 64, GIB,
         false},
        {"LexiconLongCFCacheSize", &C::GetLexiconLongCFCacheSize, &C::SetLexiconLongCFCacheSize, 64, GIB, false},
        {"LexiconDateCFCacheSize", &C::GetLexiconDateCFCacheSize, &C::SetLexiconDateCFCacheSize, 64, GIB, false},
        {"WCLexiconCacheSize", &C::GetWCLexiconCacheSize, &C::SetWCLexiconCacheSize, 64, GIB, false},
        {"WCLexiconGrowSize", &C::GetWCLexiconGrowSize, &C::SetWCLexiconGrowSize, 64, GROW, false},
        {"DocumentsIndexGrowSize", &C::GetDocumentsIndexGrowSize, &C::SetDocumentsIndexGrowSize, 256, GROW, false},
        {"DocumentsInfoGrowSize", &C::GetDocumentsInfoGrowSize, &C::SetDocumentsInfoGrowSize, 256, GROW, false},
        {"TermsIndexGrowSize", &C::GetTermsIndexGrowSize, &C::SetTermsIndexGrowSize, 256, GROW, false},
        {"TermsPositionsGrowSize", &C::GetTermsPositionsGrowSize, &C::SetTermsPositionsGrowSize, 256, GROW, false},
        {"TermsInfoGrowSize", &C::GetTermsInfoGrowSize, &C::SetTermsInfoGrowSize, 256, GROW, false},
        {"SmallTermsCacheSize", &C::GetSmallTermsCacheSize, &C::SetSmallTermsCacheSize, 512, MIB5, false},
        {"SmallTermsIndexGrowSize", &C::GetSmallTermsIndexGrowSize, &C::SetSmallTermsIndexGrowSize, 256, GROW,
         false},
        {"DocIdIndexIdCacheSize", &C::GetDocIdIndexIdCacheSize, &C::SetDocIdIndexIdCacheSize, 64, MIB5, false},
        {"CollectionsInfoGrowSize", &C::GetCollectionsInfoGrowSize, &C::SetCollectionsInfoGrowSize, 256, GROW,
         false},
        {"CollectionsCacheSize", &C::GetCollectionsCacheSize, &C::SetCollectionsCacheSize, 1024, MIB20, true},
        {"SecurityIndexCacheSize", &C::GetSecurityIndexCacheSize, &C::SetSecurityIndexCacheSize, 64, MIB5, false},
        {"SecurityInfoGrowSize", &C::GetSecurityInfoGrowSize, &C::SetSecurityInfoGrowSize, 256, GROW, false},
        {"SecurityInfoCacheSize", &C::GetSecurityInfoCacheSize, &C::SetSecurityInfoCacheSize, 1024, MIB20, false},
        {"QueryCacheSize", &C::GetQueryCacheSize, &C::SetQueryCacheSize, 2048, MIB256, true},
    };
    return cases;
}

std::u16string InvalidConfigurationText()
{
    // Read from the message store, so the tests compare with the text the library itself uses
    // instead of a copy.
    return Vorsk::VorskMessages::ReadMessage(Tolvan::KIEMessages::MODULE, 12);
}

// Little-endian pieces of an expected stream form.
struct SliceFormBuilder {
    std::string bytes;
    SliceFormBuilder& U8(std::uint8_t v)
    {
        // Each method returns the builder, so a form can be written as one chain in stream order.
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    // The low byte goes first: 0x1234 becomes 34 12. U32 does the same with its two halves.
    SliceFormBuilder& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    SliceFormBuilder& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    SliceFormBuilder& Wide(const std::u16string& text)
    {
        // The length counts 16-bit units, not bytes: "le" becomes 02 00 6C 00 65 00.
        U16(static_cast<std::uint16_t>(text.size()));
        for (char16_t c : text)
            U16(c);
        return *this;
    }
    SliceFormBuilder& Narrow(const std::string& text)
    {
        // The same length prefix, followed by one byte per character: "a" becomes 01 00 61.
        U16(static_cast<std::uint16_t>(text.size()));
        bytes += text;
        return *this;
    }
};

TEST(SliceSettings, DefaultsOfBothConstructors)
{
    const KeywordIndexEngineConfig plain;
    // Three different ids, so a constructor that mixes up its arguments is noticed.
    const KeywordIndexEngineConfig slice(3, 4, 5);
    EXPECT_EQ(plain.GetPhysicalID(), 0);
    EXPECT_EQ(plain.GetMirrorID(), 0);
    EXPECT_EQ(plain.GetSliceID(), 0);
    EXPECT_EQ(slice.GetPhysicalID(), 3);
    EXPECT_EQ(slice.GetMirrorID(), 4);
    EXPECT_EQ(slice.GetSliceID(), 5);
    for (const SliceSizeCase& c : SliceSizeCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((plain.*c.get)(), c.defaultKiB * 1024);
        // The two constructors differ in this one size: 256 KiB with ids given, 1024 KiB without.
        const std::uint32_t sliceDefault = std::string(c.name) == "SecurityInfoCacheSize" ? 256 : c.defaultKiB;
        EXPECT_EQ((slice.*c.get)(), sliceDefault * 1024);
    }
    EXPECT_EQ(plain.GetIndexingPriority(), VorskThread::ThreadPriority::NORMAL);
    EXPECT_EQ(plain.GetQueryPriority(), VorskThread::ThreadPriority::HIGHEST);
    EXPECT_EQ(plain.GetDocumentDuplicateFactor(), 85u);
    EXPECT_FALSE(plain.GetTransactionsKeep());
    EXPECT_TRUE(plain.GetDocumentLevelSecurity());
    EXPECT_TRUE(plain.GetIndexFilesPath().empty());
    EXPECT_TRUE(plain.GetIDString().empty());
    EXPECT_FALSE(plain.GetEnableWordCorrectorLexicon());
    EXPECT_FALSE(plain.GetEnableWildcards());
    EXPECT_EQ(static_cast<std::int32_t>(plain.GetStemmingType()), 4);
    EXPECT_TRUE(plain.GetStopWords().UsesDefaultList());
    EXPECT_TRUE(plain.GetHighlightStopWords());
    EXPECT_TRUE(plain.GetRankingIgnoredField().empty());
    EXPECT_TRUE(plain.GetStemmingIgnoredField().empty());
    EXPECT_TRUE(plain.GetFixedResults().empty());
    EXPECT_EQ(plain.GetMaximumTermsPerQuery(), 16u);
    EXPECT_EQ(plain.GetWildcardsNumberOfTerms(), 16u);
    // The security information caches differ, so the records do too.
    EXPECT_FALSE(KeywordIndexEngineConfig(0, 0, 0) == plain);
}

TEST(SliceSettings, SizesAreClampedAndZerosRefusedWhereNotAllowed)
{
    for (const SliceSizeCase& c : SliceSizeCases()) {
        SCOPED_TRACE(c.name);
        // Each size starts from a fresh record, because a refused 0 stays stored and would make
        // later setters throw.
        KeywordIndexEngineConfig config;
        (config.*c.set)(300);
        // 300 KiB is 307200 bytes, below the smallest bound of 5 MiB, so the value must come back
        // unchanged.
        EXPECT_EQ((config.*c.get)(), std::min<std::uint32_t>(300 * 1024, c.boundBytes));
        // 2 GiB: every bound is below it.
        (config.*c.set)(2097152);
        // 2097152 KiB are 2147483648 bytes, which still fit 32 bits; this is the ordinary lowering
        // to the bound.
        EXPECT_EQ((config.*c.get)(), c.boundBytes);
        // Values whose byte count does not fit 32 bits reach the bound too.
        for (std::uint32_t huge : {4194304u, 4194305u, 0xFFFFFFFFu}) {
            (config.*c.set)(huge);
            // In 32-bit arithmetic 4194304 * 1024 wraps to 0 and 4194305 * 1024 to 1024. The first
            // would look like a forbidden zero and the second like a small valid size, so the
            // limit has to be applied without wrapping.
            EXPECT_EQ((config.*c.get)(), c.boundBytes) << huge;
        }
        if (c.zeroAllowed) {
            EXPECT_NO_THROW((config.*c.set)(0));
        } else {
            try {
                (config.*c.set)(0);
                // Reached only when the setter returned normally for a size that must not be 0.
                ADD_FAILURE() << "0 accepted";
            } catch (const Tolvan::KIEInvalidConfiguration& error) {
                EXPECT_EQ(error.What(), InvalidConfigurationText());
            }
        }
        // The refused value stays in the record.
        EXPECT_EQ((config.*c.get)(), 0u);
    }
}

TEST(SliceSettings, DuplicateFactorAndQueryLimits)
{
    KeywordIndexEngineConfig config;
    config.SetDocumentDuplicateFactor(150);
    // A factor above 100 is lowered to 100 without an exception, and 0 is a valid factor.
    EXPECT_EQ(config.GetDocumentDuplicateFactor(), 100u);
    config.SetDocumentDuplicateFactor(0);
    EXPECT_EQ(config.GetDocumentDuplicateFactor(), 0u);

    // The limits' setters accept 0; the next validation refuses it.
    config.SetMaximumTermsPerQuery(0);
    EXPECT_EQ(config.GetMaximumTermsPerQuery(), 0u);
    // The 10 itself is valid. The setter throws because validation looks at the whole record,
    // where the query limit is still 0.
    EXPECT_THROW(config.SetQueryCacheSize(10), Tolvan::KIEInvalidConfiguration);
    // Copying and assigning validate as well, so an invalid record cannot be passed on unnoticed.
    EXPECT_THROW(KeywordIndexEngineConfig copy(config), Tolvan::KIEInvalidConfiguration);
    KeywordIndexEngineConfig target;
    EXPECT_THROW(target = config, Tolvan::KIEInvalidConfiguration);
    // Repairs the first limit, so the exception below can come only from the wildcard limit.
    config.SetMaximumTermsPerQuery(3);
    config.SetWildcardsNumberOfTerms(0);
    EXPECT_THROW(config.SetDocumentDuplicateFactor(5), Tolvan::KIEInvalidConfiguration);
}

TEST(SliceSettings, PriorityLevelsMapToThreadPriorities)
{
    // Pairs of a configuration level and the thread priority it becomes. Levels 0 to 4 run evenly
    // from -2 to 2, while level 5 jumps to 15.
    const std::vector<std::pair<std::int32_t, std::int32_t>> levels = {{0, -2}, {1, -1}, {2, 0},
                                                                       {3, 1},  {4, 2},  {5, 15}};
    for (const auto& [level, priority] : levels) {
        KeywordIndexEngineConfig config;
        config.SetIndexingPriority(static_cast<KeywordIndexEngineConfig::Priority>(level));
        config.SetQueryPriority(static_cast<KeywordIndexEngineConfig::Priority>(level));
        EXPECT_EQ(config.GetIndexingPriority(), priority) << level;
        EXPECT_EQ(config.GetQueryPriority(), priority) << level;
    }
    // The nearest values outside the valid levels 0 to 5.
    for (std::int32_t bad : {6, -1}) {
        KeywordIndexEngineConfig config;
        // Neither priority is its default, so a refused level that reset the field would be told
        // apart from one that left it alone.
        config.SetQueryPriority(VorskThread::ThreadPriority::LOWEST);
        config.SetIndexingPriority(VorskThread::ThreadPriority::ABOVE_NORMAL);
        EXPECT_THROW(config.SetQueryPriority(static_cast<KeywordIndexEngineConfig::Priority>(bad)),
                     Tolvan::KIEInvalidConfiguration);
        EXPECT_THROW(config.SetIndexingPriority(static_cast<KeywordIndexEngineConfig::Priority>(bad)),
                     Tolvan::KIEInvalidConfiguration);
        // Unlike a refused size, a refused level is not stored: the earlier priorities remain.
        EXPECT_EQ(config.GetQueryPriority(), VorskThread::ThreadPriority::LOWEST);
        EXPECT_EQ(config.GetIndexingPriority(), VorskThread::ThreadPriority::ABOVE_NORMAL);
    }
}

// A record that reads the given stream form.
KeywordIndexEngineConfig SliceSettingsFromForm(const std::string& form)
{
    // Starts from the default record. Exceptions from reading pass to the caller, which the
    // refusal tests rely on.
    KeywordIndexEngineConfig config;
    Vorsk::ByteStreamBuf buffer(form);
    Vorsk::BinaryStream stream(buffer);
    stream >> config;
    return config;
}

// The stream form with TransactionsKeep set: its byte follows the three
// ids, two empty texts, three 32-bit values and fifteen sizes.
KeywordIndexEngineConfig SliceSettingsKeepingTransactions()
{
    std::string form = Vorsk::Testing::Encode(KeywordIndexEngineConfig());
    // The index is 82: 6 bytes of ids, 2 + 2 for the lengths of the empty texts, 12 for the
    // priorities and the duplicate factor, and 60 for fifteen sizes. A field added before this one
    // in the stream moves it.
    form[6 + 2 + 2 + 12 + 60] = 1;
    return SliceSettingsFromForm(form);
}

TEST(SliceSettings, EachFieldTakesPartInEqualityAndRunningChanges)
{
    struct FieldChange {
        const char* name;
        // Makes a default record with this one field changed.
        std::function<KeywordIndexEngineConfig()> changed;
        // Whether ValidRunningModifications accepts a difference in this field.
        bool running;
    };
    using C = KeywordIndexEngineConfig;
    // Turns a change into a function that makes a changed record. The change is captured by value
    // because the returned function outlives this call.
    auto with = [](std::function<void(C&)> change) {
        return [change] {
            C config;
            change(config);
            return config;
        };
    };
    // Each new value must differ from the default, or the inequality checks below fail. A field
    // added to the record needs an entry here to be covered.
    std::vector<FieldChange> changes = {
        {"IndexingPriority", with([](C& c) { c.SetIndexingPriority(VorskThread::ThreadPriority::LOWEST); }), true},
        {"QueryPriority", with([](C& c) { c.SetQueryPriority(VorskThread::ThreadPriority::NORMAL); }), true},
        {"DocumentDuplicateFactor", with([](C& c) { c.SetDocumentDuplicateFactor(80); }), true},
        {"TransactionsKeep", SliceSettingsKeepingTransactions, false},
        {"DocumentLevelSecurity", with([](C& c) { c.SetDocumentLevelSecurity(false); }), false},
        {"IndexFilesPath", with([](C& c) { c.SetIndexFilesPath(u"/nowhere/kie"); }), false},
        {"IDString", with([](C& c) { c.SetIDString(u"[0.0.0]"); }), false},
        {"EnableWordCorrectorLexicon", with([](C& c) { c.SetEnableWordCorrectorLexicon(true); }), false},
        {"EnableWildcards", with([](C& c) { c.SetEnableWildcards(true); }), false},
        {"StemmingType", with([](C& c) { c.SetStemmingType(VorskLanguage::Language::PORTER_STEMMING); }), false},
        {"StopWords", with([](C& c) { c.SetStopWords(VorskLanguage::StopWords(false)); }), false},
        {"HighlightStopWords", with([](C& c) { c.SetHighlightStopWords(false); }), true},
        {"RankingIgnoredField", with([](C& c) { c.GetRankingIgnoredField().insert("author"); }), true},
        {"StemmingIgnoredField", with([](C& c) { c.GetStemmingIgnoredField().insert("title"); }), true},
        {"FixedResults", with([](C& c) { c.GetFixedResults()[u"kyto"].push_back(4); }), true},
        {"MaximumTermsPerQuery", with([](C& c) { c.SetMaximumTermsPerQuery(17); }), true},
        {"WildcardsNumberOfTerms", with([](C& c) { c.SetWildcardsNumberOfTerms(3); }), true},
    };
    for (const SliceSizeCase& size : SliceSizeCases()) {
        // The lambda keeps its own copy of the member pointer. 7 KiB is not the default of any
        // size, so each entry is a real change.
        auto set = size.set;
        changes.push_back({size.name, with([set](C& c) { (c.*set)(7); }),
                           std::string(size.name) == "QueryCacheSize"});
    }
    const C reference;
    // Two default records must be equal and acceptable to each other; otherwise the checks of
    // single fields would prove nothing.
    ASSERT_TRUE(reference == C());
    ASSERT_TRUE(reference.ValidRunningModifications(C()));
    for (const FieldChange& change : changes) {
        SCOPED_TRACE(change.name);
        const C other = change.changed();
        EXPECT_FALSE(other == reference);
        // Both directions are checked, here and for running changes, so a comparison that looks at
        // one side only is caught.
        EXPECT_FALSE(reference == other);
        EXPECT_EQ(reference.ValidRunningModifications(other), change.running);
        EXPECT_EQ(other.ValidRunningModifications(reference), change.running);
        // Copies and assignments take every value.
        C copy(other);
        // A field forgotten in the copy constructor or in the assignment would keep its default
        // and make the records differ.
        EXPECT_TRUE(copy == other);
        C assigned;
        assigned = other;
        EXPECT_TRUE(assigned == other);
    }
    // The ids: neither equal nor a running change.
    for (const C& other : {C(1, 0, 0), C(0, 1, 0), C(0, 0, 1)}) {
        // Compared with a record from the same three-argument constructor, so the id is the only
        // difference.
        EXPECT_FALSE(other == C(0, 0, 0));
        EXPECT_FALSE(other.ValidRunningModifications(C(0, 0, 0)));
    }
    // Pinned documents compare in order.
    C first, second;
    first.GetFixedResults()[u"q"].push_back(1);
    first.GetFixedResults()[u"q"].push_back(2);
    second.GetFixedResults()[u"q"].push_back(2);
    second.GetFixedResults()[u"q"].push_back(1);
    // The same two documents under the same query, pinned the other way round, make a different
    // record.
    EXPECT_FALSE(first == second);
}

TEST(SliceSettings, StreamFormByteForByte)
{
    KeywordIndexEngineConfig config(1, 2, 3);
    // The accented letter is one 16-bit unit in the stream but two bytes in the UTF-8 path checked
    // at the end.
    config.SetIndexFilesPath(u"/kie/i\u00e9");
    config.SetIDString(u"S1");
    // The value is -1, which the stream holds as FF FF FF FF; TIME_CRITICAL is 15.
    config.SetIndexingPriority(VorskThread::ThreadPriority::BELOW_NORMAL);
    config.SetQueryPriority(VorskThread::ThreadPriority::TIME_CRITICAL);
    config.SetDocumentDuplicateFactor(50);
    // A distinct value per size shows their order.
    for (std::uint32_t i = 0; i < SliceSizeCases().size(); ++i)
        (config.*SliceSizeCases()[i].set)(i + 1);
    config.SetDocumentLevelSecurity(false);
    config.SetEnableWordCorrectorLexicon(true);
    config.SetStemmingType(VorskLanguage::Language::STEMMY_300);
    VorskLanguage::StopWords words(false);
    // The word list is filled through its own stream form: one byte, a count of 1 and the word
    // "le". The same bytes must turn up inside the record's form below.
    Vorsk::ByteStreamBuf wordForm(SliceFormBuilder().U8(0).U32(1).Wide(u"le").bytes);
    Vorsk::BinaryStream wordStream(wordForm);
    wordStream >> words;
    config.SetStopWords(words);
    config.SetHighlightStopWords(false);
    config.SetMaximumTermsPerQuery(20);
    config.SetWildcardsNumberOfTerms(30);
    // Inserted as b, then a, but expected as a, then b: the names are written in sorted order. The
    // pinned documents 9 and 7 keep the order in which they were added.
    config.GetRankingIgnoredField().insert("b");
    config.GetRankingIgnoredField().insert("a");
    config.GetFixedResults()[u"q"].push_back(9);
    config.GetFixedResults()[u"q"].push_back(7);

    SliceFormBuilder form;
    // The three ids take 16 bits each, followed by the index path and the id string.
    form.U16(1).U16(2).U16(3).Wide(u"/kie/i\u00e9").Wide(u"S1");
    // Indexing priority, query priority and duplicate factor, as 32-bit values.
    form.U32(0xFFFFFFFF).U32(15).U32(50);
    for (std::uint32_t i = 0; i < 15; ++i)
        form.U32((i + 1) * 1024);
    // The transactions flag, still at its default of 0.
    form.U8(0);
    // Sizes 16 to 18 of the list, stored in bytes: 16384, 17408 and 18432.
    for (std::uint32_t i = 15; i < 18; ++i)
        form.U32((i + 1) * 1024);
    // Document level security, switched off above.
    form.U8(0);
    for (std::uint32_t i = 18; i < 22; ++i)
        form.U32((i + 1) * 1024);
    // The word corrector flag is on and the wildcard flag off; the stemming type follows as a
    // 32-bit number.
    form.U8(1).U8(0).U32(2);
    form.U8(0).U32(1).Wide(u"le");
    // Highlighting of stop words is off, then come the two query limits.
    form.U8(0).U32(20).U32(30);
    form.U32(2).Narrow("a").Narrow("b");
    // The stemming field names were left empty and still take up a count of 0.
    form.U32(0);
    // One query text with its two documents: a count of queries, the text, a count of documents
    // and the documents.
    form.U32(1).Wide(u"q").U32(2).U32(9).U32(7);

    const std::string written = Vorsk::Testing::Encode(config);
    // Compared as hex text, so a failure shows which bytes differ.
    EXPECT_EQ(Vorsk::Testing::Hex(written), Vorsk::Testing::Hex(form.bytes));
    const KeywordIndexEngineConfig back = SliceSettingsFromForm(written);
    EXPECT_TRUE(back == config);
    // Writing the record that was read must give the same bytes again, which also covers anything
    // equality might not look at.
    EXPECT_EQ(Vorsk::Testing::Encode(back), written);
    EXPECT_EQ(back.GetIndexFilesPathAsString(), "/kie/i\xC3\xA9");
}

TEST(SliceSettings, StreamReaderClampsRefusesAndKeepsFirstOccurrences)
{
    const std::string defaults = Vorsk::Testing::Encode(KeywordIndexEngineConfig());
    // The lexicon frequent-term cache is the first size, after 22 bytes.
    std::string huge = defaults;
    // Sizes are stored in bytes, so this claims nearly 4 GiB; the reader lowers it to the bound of
    // 1 GiB just as the setter does.
    huge.replace(22, 4, SliceFormBuilder().U32(0xFFFFFFFF).bytes);
    EXPECT_EQ(SliceSettingsFromForm(huge).GetLexiconFreqCacheSize(), GIB);
    std::string zero = defaults;
    zero.replace(22, 4, SliceFormBuilder().U32(0).bytes);
    // A zero in the data is refused like a zero given to the setter.
    EXPECT_THROW(SliceSettingsFromForm(zero), Tolvan::KIEInvalidConfiguration);

    // Names and query texts read twice keep their first occurrence.
    std::string repeated = defaults.substr(0, defaults.size() - 12);
    repeated += SliceFormBuilder()
                    .U32(2).Narrow("x").Narrow("x")
                    .U32(0)
                    .U32(2).Wide(u"q").U32(1).U32(5).Wide(u"q").U32(1).U32(6)
                    .bytes;
    const KeywordIndexEngineConfig read = SliceSettingsFromForm(repeated);
    EXPECT_EQ(read.GetRankingIgnoredField().size(), 1u);
    ASSERT_EQ(read.GetFixedResults().count(u"q"), 1u);
    // The second entry for the same query, with document 6, neither replaces nor extends the
    // first.
    EXPECT_EQ(read.GetFixedResults().at(u"q")[0], 5u);

    // Short data and counts the data cannot back end in the EOF exception
    // and leave the record as it was.
    KeywordIndexEngineConfig target(7, 7, 7);
    // The cuts leave no data at all, half of the third id, the first two sizes without the third,
    // and a last count that lacks one byte.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{30}, defaults.size() - 1}) {
        Vorsk::ByteStreamBuf buffer(defaults.substr(0, cut));
        Vorsk::BinaryStream stream(buffer);
        EXPECT_THROW(stream >> target, Vorsk::BinaryStreamGetEOFException) << cut;
        EXPECT_TRUE(target == KeywordIndexEngineConfig(7, 7, 7));
    }
    // Replaces the count of pinned queries with 2147483647 and puts no entry behind it. The reader
    // must run into the end of the data instead of trusting the count.
    std::string claims = defaults.substr(0, defaults.size() - 4) + SliceFormBuilder().U32(0x7FFFFFFF).bytes;
    Vorsk::ByteStreamBuf buffer(claims);
    Vorsk::BinaryStream stream(buffer);
    EXPECT_THROW(stream >> target, Vorsk::BinaryStreamGetEOFException);
}

TEST(SliceSettings, IndexFolderMustNotNameAFile)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    const std::string file = scratch.Create("plain", "x");
    KeywordIndexEngineConfig config;
    config.SetIndexFilesPath(Platform::WidenUtf8(scratch.Path()));
    // A path where nothing exists yet is accepted, as is the existing folder before it; only a
    // path naming a file is refused.
    config.SetIndexFilesPath(Platform::WidenUtf8(scratch.File("missing")));
    try {
        config.SetIndexFilesPath(Platform::WidenUtf8(file));
        ADD_FAILURE() << "a file accepted as the index folder";
    } catch (const Tolvan::KIEInvalidIndexPath& error) {
        EXPECT_EQ(error.What(), u"Invalid path for the index engine (path: " + Platform::WidenUtf8(file) + u").");
    }
    // The value stays stored.
    EXPECT_EQ(config.GetIndexFilesPathAsString(), file);
}

TEST(SliceSettings, SharedRecordCountsItsHolders)
{
    KeywordIndexEngineConfig source(1, 1, 1);
    source.SetIDString(u"shared");
    // The record is created with a count of 0, and the smart pointer that takes it over raises
    // that to 1.
    Vorsk::SmartPtr<KeywordIndexEngineInternalConfig> shared(new KeywordIndexEngineInternalConfig(source));
    EXPECT_EQ(shared->NbRef(), 1);
    {
        // A second holder of the same record, not a copy. The inner block ends its life, so the
        // count can be seen to fall again.
        Vorsk::SmartPtr<KeywordIndexEngineInternalConfig> file = shared;
        EXPECT_EQ(shared->NbRef(), 2);
        // Assignment takes the values, not the count.
        KeywordIndexEngineInternalConfig other;
        // Gives the stack record a count of its own, 1 against 2 in the shared one, so an
        // assignment that copied the count would show on the next lines.
        other.AddRef();
        *file = other;
        EXPECT_EQ(shared->NbRef(), 2);
        EXPECT_EQ(other.NbRef(), 1);
        *file = source;
        EXPECT_TRUE(*shared == source);
        // A copy starts uncounted.
        KeywordIndexEngineInternalConfig copy(*shared);
        // The new object has no holders yet, although the record it was copied from has two.
        EXPECT_EQ(copy.NbRef(), 0);
    }
    EXPECT_EQ(shared->NbRef(), 1);
    // The lock guards the record for its holders and may be taken again.
    shared->WriteLock();
    // The thread already holds the write lock here. A lock that could not be taken again by its
    // holder would block this test for good, so the record's lock has to allow nesting; the
    // releases run in reverse order.
    shared->ReadLock();
    shared->ReadUnlock();
    shared->WriteUnlock();
}

} // namespace
