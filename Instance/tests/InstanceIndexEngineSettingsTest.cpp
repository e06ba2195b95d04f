// The settings records of the index container, a slice, a physical index's
// ranking and the query highlighter, as the instance builds them from its
// configuration (values over the instance's definitions document).

#include "InstanceTestSupport.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/QueryHighlighterConfig.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskLanguage/VorskStopWords.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace InstanceSettingsTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::Testing::Raises;
using Tolvan::QueryHighlighterConfig;
using Tolvan::Testing::RecordingLog;
using Severity = RecordingLog::Severity;

// The numbers in these paths are the ID attributes that IndexXml writes: index 3, mirror 1, slice
// 2. SetRaw and Slice address the same IDs, so they have to change together.
const std::u16string INDEX = ConfigHelpers::SECTION_PHYSICAL_INDEXES + u"/3";
const std::u16string MIRROR = INDEX + u"/Mirrors/1";
const std::u16string SLICE = MIRROR + u"/Slices/2";
const std::u16string HIGHLIGHTER = u"/Kyto/QueryHighlighter";

// Physical index 3 "P" with mirror 1 "M" holding slice 2 "S" in `folder`;
// `indexValues` and `sliceValues` are more values (XML) of the two.
std::string IndexXml(const std::string& folder, const std::string& indexValues = std::string(),
                     const std::string& sliceValues = std::string())
{
    // The arguments are pasted in as they stand, so they have to be well-formed XML already. Index
    // 4 has no mirrors; the ranking test uses it as an index that is configured but was not added
    // to the container.
    return "<PhysicalIndexes><PhysicalIndex ID=\"3\"><Name value=\"P\"/>" + indexValues +
           "<Mirrors><Mirror ID=\"1\"><Name value=\"M\"/><Slices><Slice ID=\"2\"><Name value=\"S\"/>"
           "<IndexFilesPath value=\"" +
           folder + "\"/>" + sliceValues +
           "</Slice></Slices></Mirror></Mirrors><Collections/></PhysicalIndex>"
           "<PhysicalIndex ID=\"4\"><Name value=\"Other\"/><Collections/></PhysicalIndex></PhysicalIndexes>";
}

// Neither part is escaped: a quote or an opening angle bracket in `text` would break the document
// around it.
std::string Value(const std::string& name, const std::string& text)
{
    return "<" + name + " value=\"" + text + "\"/>";
}

// The settings belong to the scheduler that GetInstance hands out, not to the instance under test,
// so a test sees what the last refresh or write left there. No lock is taken here; a caller that
// shares the settings with other threads has to hold one.
QueryHighlighterConfig& Highlighter()
{
    return Tolvan::QueryHighlighterScheduler::GetInstance()->Config();
}

// Returns a copy. An unset tag list comes back as an empty vector, so a comparison fails cleanly
// instead of dereferencing null.
std::vector<QueryHighlighterConfig::TagPair> Tags()
{
    const auto& tags = Highlighter().DefaultUserPrefs().HighlightTags;
    return tags ? *tags : std::vector<QueryHighlighterConfig::TagPair>{};
}

// Tests describe a configuration as XML, open an instance over it and read back the settings
// record it builds. SetRaw changes single values in between, after Open and before the record is
// built.
class InstanceSettingsTest : public Tolvan::Testing::InstanceTest {
protected:
    // A test may call this several times to start over with another configuration. By default the
    // slice's folder is empty, and there is neither a stop words file nor a header file.
    Instance& Open(const std::map<std::u16string, std::string>& values = {}, const std::string& sections = IndexXml(""),
                   const std::string& stopWordsFile = "", const std::string& headerFile = "")
    {
        // Both members have to be set before Prepare, which does not get them as arguments.
        m_StopWordsFile = stopWordsFile;
        m_HighlightHeaderFile = headerFile;
        return Prepare(values, sections);
    }
    std::string SliceFolder() const { return m_Files.File("slice"); }

    // Puts `text` in place of the section's value as it stands, past the
    // rules of the definitions (the configuration would refuse to load it).
    void SetRaw(const std::u16string& section, const std::u16string& name, const std::u16string& text)
    {
        // The old value is removed and a new one created as plain text, so that "maybe" can stand
        // where a boolean is expected. The failure then comes when the settings are read, which is
        // the step under test.
        const auto target = InstanceTesting::Config(*m_Instance).GetSection(section);
        if (target->ValueExists(name, false))
            target->RemoveValue(name);
        target->CreateValue(name, text);
    }

    // Keeps the order of the log and drops the other levels. It does not empty the log; a test
    // that counts messages per step calls Clear itself.
    std::vector<RecordingLog::Line> Warnings() const
    {
        std::vector<RecordingLog::Line> warnings;
        for (const RecordingLog::Line& line : m_Log->Lines())
            if (line.Level == Severity::WARNING)
                warnings.push_back(line);
        return warnings;
    }

    // Builds the record anew on each call, stop words included, so each call can raise or log
    // again.
    Tolvan::KeywordIndexEngineConfig Slice() const
    {
        return InstanceTesting::GetSliceConfig(*m_Instance, u"3", u"1", u"2");
    }
};

// The one message that the tests expect for a refused setting, whichever value was at fault.
const std::u16string INVALID_SETTINGS = u"The configuration of the index engine is invalid.";

// ---- The container ----

TEST_F(InstanceSettingsTest, ContainerSettingsComeFromTheGlobalSectionInTheirUnits)
{
    // A configuration folder with a name outside Latin-1 stays intact: it is
    // UTF-8 widened, not a code page's characters.
    const std::string folder = m_Files.File("конфиг");
    // The folder has to exist before the two files are written into it; without it the rest of the
    // test has no meaning, hence the assertion that ends it.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::map<std::u16string, std::string> values = {
        {ConfigHelpers::NUMBER_OF_QUERY_THREADS_NAME, "7"},
        {ConfigHelpers::QUERY_PRIORITY_NAME, "highest"},
        {ConfigHelpers::INDEXING_PRIORITY_NAME, "lowest"},
        {ConfigHelpers::MAPI_PROFILE_NAME, "Mail"},
        {ConfigHelpers::URI_CACHE_SIZE_NAME, "32"},
        {ConfigHelpers::TRANS_UPDATE_FREQ_NAME, "45"},
        {ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME, "128"},
        {ConfigHelpers::ENABLE_LINKS_RANKING_ENGINE_NAME, "false"},
        {ConfigHelpers::MINIMUM_DISK_SPACE_NAME, "100"},
        {ConfigHelpers::MAXIMUM_RESULTS_NAME, "250"},
        {ConfigHelpers::DOCUMENT_DUPLICATE_FACTOR_NAME, "40"},
    };
    // Both files get the same values, so the expectations do not depend on which of the two the
    // instance reads.
    m_Files.WriteValues(folder + "/last.cfg", values);
    m_Files.WriteValues(folder + "/current.cfg", values);
    // Built by hand rather than through Open, because the configuration files have to lie in the
    // folder with the Cyrillic name.
    m_Instance = new Instance(m_Name, folder + "/current.cfg", folder + "/last.cfg", m_Files.Definitions(), "", "",
                              u"testdomain", u"testuser", false, &m_StopEvent, m_ProcessLog);

    const Tolvan::KeywordIndexEngineContainerConfig config = InstanceTesting::GetKIECConfig(*m_Instance);
    // The record holds the folder alone, without the name of a configuration file.
    EXPECT_EQ(config.GetConfigPathAsString(), folder);
    EXPECT_EQ(config.GetIndexFilesPathAsString(), m_Files.File("index"));
    EXPECT_EQ(config.GetNumberOfQueryThreads(), 7u);
    EXPECT_EQ(config.GetQueryPriority(), VorskThread::ThreadPriority::HIGHEST);
    EXPECT_EQ(config.GetIndexingPriority(), VorskThread::ThreadPriority::LOWEST);
    EXPECT_EQ(config.GetMapiProfile(), u"Mail");
    EXPECT_EQ(config.GetDocumentDuplicateFactor(), 40u);
    // Sizes are configured in units of 1024 bytes and stored in bytes: 32 becomes 32768. Counts
    // and the update frequency below are taken over unscaled.
    EXPECT_EQ(config.GetURICacheSize(), 32u * 1024);
    EXPECT_EQ(config.GetTransactionsUpdateFrequency(), 45u);
    EXPECT_EQ(config.GetTransactionsMaxDocumentsSize(), 128u * 1024);
    EXPECT_FALSE(config.GetEnableLinksRankingEngine());
    // Scaled like the sizes: 100 * 1024 = 102400.
    EXPECT_EQ(config.GetMinimumDiskSpace(), 102400u);
    EXPECT_EQ(config.GetMaximumResults(), 250u);
    // Not configured: the record's own values.
    EXPECT_EQ(config.GetURIInfoGrowSize(), 0x40000u);
    EXPECT_EQ(config.GetURIInfoCacheSize(), 0x100000u);
    EXPECT_TRUE(config.GetFixedResults().empty());
}

TEST_F(InstanceSettingsTest, LargeValuesAreCappedOrWidenedNotWrapped)
{
    Open();
    // Past the definitions' ranges, as a hand-edited file could hold them.
    SetRaw(ConfigHelpers::SECTION_GLOBAL, ConfigHelpers::DOCUMENT_DUPLICATE_FACTOR_NAME, u"150");
    SetRaw(ConfigHelpers::SECTION_GLOBAL, ConfigHelpers::MINIMUM_DISK_SPACE_NAME, u"5000000");
    const Tolvan::KeywordIndexEngineContainerConfig container = InstanceTesting::GetKIECConfig(*m_Instance);
    // A factor above 100 is cut to 100 rather than refused.
    EXPECT_EQ(container.GetDocumentDuplicateFactor(), 100u);
    // 5000000 * 1024 = 5120000000 is more than 32 bits hold (4294967295). A 32-bit product would
    // have wrapped to 825032704, so the multiplication has to be done in a wider type.
    EXPECT_EQ(container.GetMinimumDiskSpace(), 5120000000ull);
    // The slice reads the same global value and applies the same upper limit.
    EXPECT_EQ(Slice().GetDocumentDuplicateFactor(), 100u);
}

TEST_F(InstanceSettingsTest, ContainerSettingsRefuseZeroesAtTheirOwnStep)
{
    for (const std::u16string* name : {&ConfigHelpers::URI_CACHE_SIZE_NAME, &ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME,
                                       &ConfigHelpers::MAXIMUM_RESULTS_NAME,
                                       &ConfigHelpers::NUMBER_OF_QUERY_THREADS_NAME}) {
        // The message is the same for all four values, so the trace is what tells which one
        // failed.
        SCOPED_TRACE(Vorsk::Testing::Utf8(*name));
        // Opened again for each name, so that a single value is zero at a time and the refusal can
        // be put down to it.
        Open();
        SetRaw(ConfigHelpers::SECTION_GLOBAL, *name, u"0");
        EXPECT_EQ(Raises<Tolvan::KIEInvalidConfiguration>([&] { InstanceTesting::GetKIECConfig(*m_Instance); }),
                  INVALID_SETTINGS);
    }
    // A commit interval below the minimum is raised to it, not refused.
    Open();
    SetRaw(ConfigHelpers::SECTION_GLOBAL, ConfigHelpers::TRANS_UPDATE_FREQ_NAME, u"0");
    // The minimum is 10, so 0 becomes 10, while the 45 of the first test passes through unchanged.
    EXPECT_EQ(InstanceTesting::GetKIECConfig(*m_Instance).GetTransactionsUpdateFrequency(), 10u);
}

// ---- A slice ----

TEST_F(InstanceSettingsTest, SliceSettingsComeFromTheirThreeSections)
{
    // The map fills the global section, the first group of values the physical index and the
    // second group the slice. The query priority is left out on purpose: it has to come out as
    // NORMAL below, independent of the indexing priority.
    Open({{ConfigHelpers::INDEXING_PRIORITY_NAME, "abovenormal"},
          {ConfigHelpers::ENABLE_WORD_CORRECTOR_LEXICON_NAME, "false"},
          {ConfigHelpers::HIGHLIGHT_STOP_WORDS_NAME, "true"},
          {ConfigHelpers::MAXIMUM_TERMS_PER_QUERY_NAME, "12"}},
         IndexXml(SliceFolder(),
                  Value("StemmingType", "stemmy") + Value("DocumentLevelSecurity", "false") +
                      Value("EnableWildcards", "false") + Value("WildcardsNumberOfTerms", "5"),
                  Value("LexiconFreqCacheSize", "64") + Value("SecurityInfoGrowSize", "3") +
                      Value("QueryCacheSize", "2")));
    const Tolvan::KeywordIndexEngineConfig config = Slice();
    // The three IDs are passed to the instance as text and arrive in the record as numbers.
    EXPECT_EQ(config.GetPhysicalID(), 3u);
    EXPECT_EQ(config.GetMirrorID(), 1u);
    EXPECT_EQ(config.GetSliceID(), 2u);
    // The three names and two dots, nothing else.
    EXPECT_EQ(config.GetIDString(), u"P.M.S");
    EXPECT_EQ(config.GetIndexFilesPathAsString(), SliceFolder());
    EXPECT_EQ(config.GetIndexingPriority(), VorskThread::ThreadPriority::ABOVE_NORMAL);
    EXPECT_EQ(config.GetQueryPriority(), VorskThread::ThreadPriority::NORMAL);
    EXPECT_FALSE(config.GetDocumentLevelSecurity());
    EXPECT_EQ(config.GetStemmingType(), ConfigHelpers::StringToStemmingType(u"stemmy"));
    // Slice sizes are scaled by 1024 too: 64 becomes 65536.
    EXPECT_EQ(config.GetLexiconFreqCacheSize(), 65536u);
    EXPECT_EQ(config.GetSecurityInfoGrowSize(), 3u * 1024);
    EXPECT_EQ(config.GetQueryCacheSize(), 2u * 1024);
    // The definitions' defaults for the sizes the slice does not set.
    EXPECT_EQ(config.GetTermsPositionsGrowSize(), 4096u * 1024);
    EXPECT_EQ(config.GetCollectionsInfoGrowSize(), 512u * 1024);
    EXPECT_FALSE(config.GetEnableWordCorrectorLexicon());
    EXPECT_FALSE(config.GetEnableWildcards());
    EXPECT_EQ(config.GetWildcardsNumberOfTerms(), 5u);
    EXPECT_EQ(config.GetMaximumTermsPerQuery(), 12u);
    EXPECT_TRUE(config.GetHighlightStopWords());
}

TEST_F(InstanceSettingsTest, FieldListsAreLowerCasedCutAndCollapsed)
{
    Open({{ConfigHelpers::STEMMING_IGNORED_FIELDS_NAME, "Title;;BODY;title"}},
         IndexXml(SliceFolder(), Value("RankingIgnoredFields", ";Author; Lead;AUTHOR;")));
    const Tolvan::KeywordIndexEngineConfig config = Slice();
    // "Title;;BODY;title" is split at the semicolons into Title, an empty part, BODY and title.
    // The empty part is dropped, the others are lower-cased, and the set merges the two spellings
    // of title.
    EXPECT_EQ(config.GetStemmingIgnoredField(), (std::set<std::string>{"body", "title"}));
    // A blank is part of a name.
    EXPECT_EQ(config.GetRankingIgnoredField(), (std::set<std::string>{" lead", "author"}));
}

TEST_F(InstanceSettingsTest, SliceSizesRefuseZeroesButTheCollectionsAndQueryCaches)
{
    // A zero size is an error for the first four and an accepted setting for the last two.
    const struct {
        const std::u16string* Name;
        bool Refused;
    } cases[] = {
        {&ConfigHelpers::LEXICON_FREQ_CACHE_SIZE_NAME, true},
        {&ConfigHelpers::LEXICON_DATE_CF_CACHE_SIZE_NAME, true},
        {&ConfigHelpers::DOC_ID_INDEX_ID_CACHE_SIZE_NAME, true},
        {&ConfigHelpers::SECURITY_INFO_GROW_SIZE_NAME, true},
        {&ConfigHelpers::COLLECTIONS_CACHE_SIZE_NAME, false},
        {&ConfigHelpers::QUERY_CACHE_SIZE_NAME, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(*entry.Name));
        // The zero is part of the loaded document, not put in with SetRaw: the definitions let it
        // through, so the refusal comes from building the slice's settings.
        Open({}, IndexXml(SliceFolder(), "", Value(Vorsk::Testing::Utf8(*entry.Name), "0")));
        if (entry.Refused)
            EXPECT_EQ(Raises<Tolvan::KIEInvalidConfiguration>([&] { Slice(); }), INVALID_SETTINGS);
        else
            EXPECT_NO_THROW(Slice());
    }
}

// The query limits are stored unchecked; the validation that follows the
// query cache's size refuses a zero: a bad value read before that step is
// met first, one read after it never.
TEST_F(InstanceSettingsTest, AZeroQueryLimitIsRefusedAtTheQueryCacheStep)
{
    // No stop words file is given, so loading the stop words would log a warning. That is why an
    // empty log below proves the load was not reached.
    Open();
    SetRaw(ConfigHelpers::SECTION_GLOBAL, ConfigHelpers::MAXIMUM_TERMS_PER_QUERY_NAME, u"0");
    // Read after the failing step. Were it read earlier, the conversion exception would be raised
    // in place of the invalid configuration.
    SetRaw(ConfigHelpers::SECTION_GLOBAL, ConfigHelpers::HIGHLIGHT_STOP_WORDS_NAME, u"maybe");
    EXPECT_EQ(Raises<Tolvan::KIEInvalidConfiguration>([&] { Slice(); }), INVALID_SETTINGS);
    // Nothing after that step ran: the stop words were not loaded.
    EXPECT_TRUE(Warnings().empty());

    // The zero from above is still in place, but this flag is read before the query cache step, so
    // its conversion error comes first.
    SetRaw(INDEX, ConfigHelpers::ENABLE_WILDCARDS_NAME, u"maybe");
    Raises<VorskConfig::XMLConfig::InvalidConversionException>([&] { Slice(); });

    // Starts from a valid configuration again, so that the wildcard limit is the only bad value.
    Open();
    SetRaw(INDEX, ConfigHelpers::WILDCARDS_NUMBER_OF_TERMS_NAME, u"0");
    EXPECT_EQ(Raises<Tolvan::KIEInvalidConfiguration>([&] { Slice(); }), INVALID_SETTINGS);
}

TEST_F(InstanceSettingsTest, SliceStopWordsComeFromTheFileOrTheInstanceList)
{
    const std::string own = m_Files.File("own.stp");
    const std::string instanceList = m_Files.File("instance.stp");
    // One word per line: the CR is stripped, the word lower-cased, and what follows the first word
    // is ignored, so "quokka extra" yields quokka.
    Vorsk::Testing::WriteFile(own, "Zebra\r\nquokka extra\r\n");
    Vorsk::Testing::WriteFile(instanceList, "wombat\n");
    const std::string missing = m_Files.File("missing.stp");
    // The closing blank belongs to the message, and the comparison below is exact.
    const std::u16string missingText = u"Cannot open stop words file: \"" + Platform::WidenUtf8(missing) + u"\". ";

    // Both files exist here. The slice's own file replaces the instance's list and is not merged
    // with it, so wombat must not appear.
    Open({}, IndexXml(SliceFolder(), Value("StopWordsFilePath", own)), instanceList);
    EXPECT_EQ(Slice().GetStopWords().Words(), (std::set<std::u16string>{u"quokka", u"zebra"}));

    // A slice without a path of its own takes the instance's list, and that is no reason for a
    // warning.
    Open({}, IndexXml(SliceFolder()), instanceList);
    EXPECT_EQ(Slice().GetStopWords().Words(), (std::set<std::u16string>{u"wombat"}));
    EXPECT_TRUE(Warnings().empty());

    // A configured file that cannot be opened is reported once, then the instance's list is used
    // as if no path had been set.
    Open({}, IndexXml(SliceFolder(), Value("StopWordsFilePath", missing)), instanceList);
    EXPECT_EQ(Slice().GetStopWords().Words(), (std::set<std::u16string>{u"wombat"}));
    EXPECT_EQ(Warnings(), (std::vector<RecordingLog::Line>{{missingText, Severity::WARNING}}));

    // Neither file: an empty list of its own, one message per file.
    m_Log->Clear();
    Open({}, IndexXml(SliceFolder(), Value("StopWordsFilePath", missing)), m_Files.File("gone.stp"));
    const VorskLanguage::StopWords words = Slice().GetStopWords();
    // An empty result still counts as a list of its own; falling back to the default list would
    // bring in stop words nobody configured.
    EXPECT_FALSE(words.UsesDefaultList());
    EXPECT_TRUE(words.Words().empty());
    EXPECT_EQ(Warnings().size(), 2u);

    // An empty path and no instance file: one message, an empty list.
    m_Log->Clear();
    Open();
    VorskLanguage::StopWords loaded;
    // Calls the loader directly with an empty path; Open left the instance's own file name empty
    // as well.
    InstanceTesting::LoadStopWordsFile(*m_Instance, "", loaded);
    EXPECT_FALSE(loaded.UsesDefaultList());
    EXPECT_TRUE(loaded.Words().empty());
    // (An empty parameter reads "" in a message.)
    EXPECT_EQ(Warnings(),
              (std::vector<RecordingLog::Line>{{u"Cannot open stop words file: \"\"\"\". ", Severity::WARNING}}));
}

TEST_F(InstanceSettingsTest, AValueMissingFromTheSectionAndItsDefinitionRaises)
{
    // Has to come before Open, which loads the definitions. The first value removed is one the
    // slice reads, the second one the ranking reads; neither is set in the sections, so no default
    // is left to fall back on.
    m_Files.EditDefinitions({{"<LexiconNonFreqCacheSize default=\"4096\" type=\"unsignedInt\" "
                              "maxInclusive=\"4194303\"/>",
                              ""},
                             {"<TitleMult default=\"10\" type=\"unsignedInt\"/>", ""}});
    Open({}, IndexXml(SliceFolder()));
    Raises<VorskConfig::XMLConfig::CannotFindValueException>([&] { Slice(); });
    // No container runs here, yet the missing weight is what raises: the weights are read before
    // the container is asked for its source entries.
    Raises<VorskConfig::XMLConfig::CannotFindValueException>(
        [&] { InstanceTesting::GetRankingConfig(*m_Instance, u"3"); });
}

// ---- Ranking ----

TEST_F(InstanceSettingsTest, RankingWeightsAreSixteenBitReadsWithTheContainersSourceEntries)
{
    // 65539 is accepted by the definitions although it does not fit in 16 bits; see the weight of
    // 3 expected below.
    Open({}, IndexXml(SliceFolder(), Value("TitleMult", "7") + Value("AdjacencyMult", "65539")));
    // Past the definitions' rules: the read keeps the low 16 bits.
    SetRaw(INDEX, ConfigHelpers::NUMBER_OF_RESULTS_TO_REFINE_NAME, u"70000");

    // Without a running container there are no source entries to take.
    Raises<Instance::InstanceNotStartedException>([&] { InstanceTesting::GetRankingConfig(*m_Instance, u"3"); });

    Tolvan::KeywordIndexEngineContainer& container = InstanceTesting::MakeContainer(*m_Instance);
    // The index is added before the slice that belongs to it, and the slice's three numbers match
    // the IDs in IndexXml.
    container.AddPhysicalIndex(3);
    container.AddSliceIndex(new Tolvan::KeywordIndexEngine(Slice(), Tolvan::RankingEngineConfig()), 3, 1, 2);
    container.Start(false);
    const Tolvan::RankingEngineConfigSourceInfo web(VorskNetwork::URI::SCHEME_HTTP, Tolvan::REPUTATION_HIGH);
    // The key names the index as well (3, 1, 5). The ranking record covers a single index, so its
    // map is keyed by the other two numbers, {1, 5}.
    container.AddRankingEngineConfigSourceInfo(Tolvan::SourceKey(3, 1, 5), web);

    const Tolvan::RankingEngineConfig config = InstanceTesting::GetRankingConfig(*m_Instance, u"3");
    EXPECT_EQ(config.GetTitleMult(), 7u);
    // 65539 - 65536 = 3: what lies above the low 16 bits is lost.
    EXPECT_EQ(config.GetAdjacencyMult(), 3u);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(config.GetNumberOfResultsToRefine(), 4464u);
    // The definitions' defaults.
    EXPECT_EQ(config.GetConceptMult(), 8u);
    EXPECT_EQ(config.GetTFIDFMult(), 10u);
    EXPECT_EQ(config.GetSourceReputationMult(), 2u);
    EXPECT_EQ(config.GetSourceInfoMap(), (Tolvan::RankingEngineConfig::SourceInfoMap{{{1, 5}, web}}));

    // Index 4 is configured but not in the container.
    EXPECT_EQ(Raises<Tolvan::KIEInvalidPhysicalIndexID>([&] { InstanceTesting::GetRankingConfig(*m_Instance, u"4"); }),
              u"The index (id: 4) does not exist.");
    container.Stop(true);
    InstanceTesting::DropContainer(*m_Instance);
}

// ---- The query highlighter ----

TEST_F(InstanceSettingsTest, HighlighterSettingsWithTagsInTheOrderOfTheirNumbers)
{
    Open({},
         "<QueryHighlighter>" + Value("ThreadCount", "3") + Value("UseStemming", "false") +
             Value("UseStopWords", "false") + Value("IgnoreAccents", "true") +
             "<HighlightTags>"
             "<HighlightTag ID=\"10\"><Start value=\"[10\"/><End value=\"10]\"/></HighlightTag>"
             "<HighlightTag ID=\"9\"><Start value=\"[9\"/><End value=\"9]\"/></HighlightTag>"
             "<HighlightTag ID=\"2\"><Start value=\"[2\"/><End value=\"2]\"/></HighlightTag>"
             // Number 2 again: "02" is listed before "2" and keeps it.
             "<HighlightTag ID=\"02\"><Start value=\"[02\"/><End value=\"02]\"/></HighlightTag>"
             "</HighlightTags></QueryHighlighter>");
    InstanceTesting::RefreshKIEQueryHighlighterConfig(*m_Instance);
    // Taken after the refresh, which needs the write side of the same lock, and held to the end of
    // the test.
    Tolvan::QueryHighlighterConfigReadLock hold(Highlighter());
    EXPECT_EQ(Highlighter().ThreadCount(), 3u);
    EXPECT_FALSE(Highlighter().DefaultUserPrefs().UseStemming);
    EXPECT_FALSE(Highlighter().DefaultUserPrefs().UseStopWords);
    EXPECT_TRUE(Highlighter().DefaultUserPrefs().IgnoreAccents);
    EXPECT_EQ(Highlighter().ResultHeaderPath(), "");
    // Ordered by number, not as text, where 10 would come before 9. Four entries give three pairs,
    // since "02" and "2" are the same number and the first one listed wins.
    EXPECT_EQ(Tags(),
              (std::vector<QueryHighlighterConfig::TagPair>{{u"[02", u"02]"}, {u"[9", u"9]"}, {u"[10", u"10]"}}));
}

TEST_F(InstanceSettingsTest, AMissingHighlighterSectionAndTagsSectionAreAdded)
{
    // The pair that is used when the configuration names no tags.
    const std::vector<QueryHighlighterConfig::TagPair> defaultTags{
        {u"<b style='color:black;background-color:#ffff66'>", u"</b>"}};
    // Two starting points: no highlighter section at all, and one that is there but has no tags
    // section.
    for (const std::string& sections : {std::string(), std::string("<QueryHighlighter/>")}) {
        SCOPED_TRACE(sections);
        Open({}, sections);
        InstanceTesting::RefreshKIEQueryHighlighterConfig(*m_Instance);
        const auto highlighter = InstanceTesting::Section(*m_Instance, HIGHLIGHTER);
        ASSERT_TRUE(highlighter->SectionExists(ConfigHelpers::QH_TYPE_HIGHLIGHT_TAGS));
        std::vector<std::u16string> children;
        highlighter->GetConstSection(ConfigHelpers::QH_TYPE_HIGHLIGHT_TAGS)->EnumSections(children);
        // The default pair lives in the settings alone: the refresh adds an empty tags section and
        // does not write the default into it.
        EXPECT_TRUE(children.empty());
        EXPECT_EQ(Tags(), defaultTags);
        // The definitions' defaults.
        EXPECT_EQ(Highlighter().ThreadCount(), 2u);
        EXPECT_TRUE(Highlighter().DefaultUserPrefs().UseStemming);
    }
}

TEST_F(InstanceSettingsTest, TheHeaderFileFallsBackToTheInstancesOwn)
{
    const std::string present = m_Files.File("present.html");
    const std::string fallback = m_Files.File("default.html");
    Vorsk::Testing::WriteFile(present, "<p>results</p>");
    Vorsk::Testing::WriteFile(fallback, "<p>default</p>");
    const std::string missing = m_Files.File("missing.html");
    const std::u16string warning =
        u"Cannot open highlight result header file: \"" + Platform::WidenUtf8(missing) + u"\". ";
    // Configured is the path in the section, Default the instance's own file, Kept the path that
    // has to result. A warning is due just for a configured file that cannot be opened; a missing
    // default is passed over silently, even when both are missing.
    const struct {
        std::string Configured;
        std::string Default;
        std::string Kept;
        bool Warned;
    } cases[] = {
        {"", "", "", false},
        {"", missing, "", false},
        {"", fallback, fallback, false},
        {present, fallback, present, false},
        {missing, fallback, fallback, true},
        {missing, "", "", true},
        {missing, m_Files.File("gone.html"), "", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Configured + " / " + entry.Default);
        m_Log->Clear();
        Open({}, "<QueryHighlighter>" + Value("ResultHeaderFilePath", entry.Configured) + "</QueryHighlighter>", "",
             entry.Default);
        // Used for input and output: the check replaces the path with the fallback, or empties it
        // when neither file can be used.
        std::string path = entry.Configured;
        InstanceTesting::ValidateHighlightResultHeaderFile(*m_Instance, path);
        EXPECT_EQ(path, entry.Kept);
        InstanceTesting::RefreshKIEQueryHighlighterConfig(*m_Instance);
        EXPECT_EQ(Highlighter().ResultHeaderPath(), entry.Kept);
        // Two equal messages, because the file is checked twice: by the direct call and again
        // within the refresh.
        if (entry.Warned)
            EXPECT_EQ(Warnings(), (std::vector<RecordingLog::Line>(2, {warning, Severity::WARNING})));
        else
            EXPECT_TRUE(Warnings().empty());
    }
}

TEST_F(InstanceSettingsTest, AFailedRefreshKeepsWhatItAssignedAndReleasesTheLock)
{
    Open({}, "<QueryHighlighter>" + Value("ThreadCount", "5") + Value("UseStemming", "false") + "</QueryHighlighter>");
    // Sets values that differ from the configured ones, so that the 5 and the false found at the
    // end can only come from the refresh that failed.
    Highlighter().WriteLock();
    Highlighter().ThreadCount(1);
    Highlighter().DefaultUserPrefs().UseStemming = true;
    Highlighter().WriteUnlock();
    // The accents flag is read after the thread count and the stemming flag, so the refresh fails
    // with those two already assigned.
    SetRaw(HIGHLIGHTER, ConfigHelpers::QH_IGNORE_ACCENTS, u"maybe");
    Raises<VorskConfig::XMLConfig::InvalidConversionException>(
        [&] { InstanceTesting::RefreshKIEQueryHighlighterConfig(*m_Instance); });
    // Another thread gets the lock, and sees the values set before the
    // failure.
    std::uint32_t threadCount = 0;
    // Starts as the opposite of the expected value, so the last check also shows that the reader
    // did run.
    bool useStemming = true;
    std::thread reader([&] {
        Tolvan::QueryHighlighterConfigReadLock hold(Highlighter());
        threadCount = Highlighter().ThreadCount();
        useStemming = Highlighter().DefaultUserPrefs().UseStemming;
    });
    // The two results are plain variables; joining first makes the reader's writes visible here.
    // If the refresh had kept the lock, the test would hang at this point.
    reader.join();
    EXPECT_EQ(threadCount, 5u);
    EXPECT_FALSE(useStemming);
}

// Highlighting threads read under the read lock while the settings are
// refreshed again and again between two whole sets: every read sees one
// set, never a mix.
TEST_F(InstanceSettingsTest, ReadersNeverSeeAHalfFilledSet)
{
    // The tag has a start and no end value; the reader threads compare just the start.
    Open({}, "<QueryHighlighter><HighlightTags><HighlightTag ID=\"1\"><Start value=\"&lt;a&gt;\"/>"
             "</HighlightTag></HighlightTags></QueryHighlighter>");
    Instance& instance = *m_Instance;
    const auto highlighter = InstanceTesting::Config(instance).GetSection(HIGHLIGHTER);
    const auto tag = highlighter->GetSection(ConfigHelpers::QH_TYPE_HIGHLIGHT_TAGS)->GetSection(u"1");
    // Writes one of two whole sets into the configuration: 1 thread, all flags true and "<a>", or
    // 7 threads, all flags false and "<b>". It runs on the test's own thread only; the readers
    // look at the highlighter's settings and do not touch the configuration.
    const auto setA = [&](bool a) {
        *highlighter->GetValue(ConfigHelpers::QH_THREAD_COUNT) = std::uint32_t{a ? 1u : 7u};
        *highlighter->GetValue(ConfigHelpers::QH_USE_STEMMING) = a;
        *highlighter->GetValue(ConfigHelpers::QH_USE_STOPWORDS) = a;
        *highlighter->GetValue(ConfigHelpers::QH_IGNORE_ACCENTS) = a;
        *tag->GetValue(ConfigHelpers::QH_HIGHLIGHT_TAG_START) = std::u16string(a ? u"<a>" : u"<b>");
    };
    // A whole set has to be in place before the first reader starts, as the settings may still
    // hold values from another test.
    setA(true);
    InstanceTesting::RefreshKIEQueryHighlighterConfig(instance);

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!done.load()) {
                // Locked anew in each pass and released at its end, which gives the refresh its
                // chance to write.
                Tolvan::QueryHighlighterConfigReadLock hold(Highlighter());
                const QueryHighlighterConfig::UserPrefs& preferences = Highlighter().DefaultUserPrefs();
                // The thread count decides which set this should be; every other setting is then
                // measured against it.
                const bool a = Highlighter().ThreadCount() == 1;
                // The order of the conditions matters: the tag list is tested for null before its
                // size is asked, and the size before front() is used.
                const bool consistent = preferences.UseStemming == a && preferences.UseStopWords == a &&
                                        preferences.IgnoreAccents == a && preferences.HighlightTags &&
                                        preferences.HighlightTags->size() == 1 &&
                                        preferences.HighlightTags->front().first == (a ? u"<a>" : u"<b>");
                // Counted in an atomic and judged once after the threads have ended.
                mixed += consistent ? 0 : 1;
                ++reads;
            }
        });
    // At least 300 refreshes, and on until the readers have read as often
    // (a loaded machine may start them late).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Round 0 writes the second set, since the first is already in place, so every round changes
    // the values. The deadline keeps the loop from running on for good if the readers make no
    // progress.
    for (int round = 0; (round < 300 || reads.load() < 300) && std::chrono::steady_clock::now() < deadline; ++round) {
        setA(round % 2 == 1);
        InstanceTesting::RefreshKIEQueryHighlighterConfig(instance);
    }
    // Has to be set before the joins, as the readers loop until they see it.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mixed.load(), 0);
    // Fails when the deadline ended the loop early: no mixed reads would mean little if the
    // readers had hardly run.
    EXPECT_GE(reads.load(), 300);
}

} // namespace InstanceSettingsTests
