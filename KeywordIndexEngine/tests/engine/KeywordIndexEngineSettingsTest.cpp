// Settings changes of a slice: the slice settings (id checks, running
// changes, the reader's priority), the ranking settings and their
// per-source entries, field aliases with field types, and the rankable and
// stemmable questions.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "SliceTransactionTestSupport.h"
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <Tolvan/CustomFieldValue.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SliceSettingsChangesTests {

using Tolvan::KeywordIndexEngine;
using Tolvan::KeywordIndexEngineConfig;
using Tolvan::RankingEngineConfig;
using Tolvan::RankingEngineConfigSourceInfo;

// Runs one KeywordIndexEngine over a scratch directory and checks which setting changes it takes
// while stopped, running or started read-only. The constructor leaves the slice initialized but
// stopped, so each test starts it in the mode it needs and stops it again before changing mode.
// Expected errors go through Refusal, which ties the exception a call raises to the single line it
// writes to the shared log. Tests that expect no errors read that same log at their end and want
// it empty.
class SliceSettingsChanges : public testing::Test {
protected:
    SliceSettingsChanges()
        : m_Log(new SliceTxTest::SliceTxLog()), m_Config(SliceTxTest::SliceTxConfig(m_Scratch.File("slice")))
    {
        // The two fields go into different sets, so a test can tell the ranking answer from the
        // stemming answer: "@author" is left out of ranking only, "@code" out of stemming only.
        // They are set before the engine is built from this configuration.
        m_Config.GetRankingIgnoredField().insert("@author");
        m_Config.GetStemmingIgnoredField().insert("@code");
        m_Slice = std::make_unique<KeywordIndexEngine>(m_Config, RankingEngineConfig());
        m_Slice->Initialize(m_Log.Get());
    }
    // The slice goes before the log and the scratch directory it works with. Members are destroyed
    // in reverse order of declaration, so m_Slice standing last gives the same order.
    ~SliceSettingsChanges() override { m_Slice.reset(); }

    // The message a call raises, with the error line it wrote.
    template <class Exception>
    std::u16string Refusal(const std::function<void()>& call, const std::u16string& context)
    {
        // Drops the lines of earlier calls, so that the count of one below covers this call alone.
        m_Log->Take();
        // Only the named exception type, or one derived from it, counts as the refusal; any other
        // leaves this helper uncaught.
        try {
            call();
        } catch (const Exception& error) {
            const std::vector<std::u16string> lines = m_Log->Take();
            EXPECT_EQ(lines.size(), 1u);
            // EXPECT_EQ does not stop the function, so an empty log has to be kept away from
            // lines[0].
            if (!lines.empty()) {
                // The line is the message, the separator and the context. With an empty message
                // and the context AddCustomFieldAlias it reads " :
                // KeywordIndexEngine::AddCustomFieldAlias".
                EXPECT_EQ(lines[0], error.What() + u" : KeywordIndexEngine::" + context);
            }
            return error.What();
        }
        // Reached when the call returned normally. Many callers expect an empty message, which the
        // return value below would match, so this failure is what reports a missing refusal.
        ADD_FAILURE() << "not refused: " << Platform::NarrowToUtf8(context);
        return std::u16string();
    }

    // Must stay ahead of m_Config, whose initializer asks it for the slice's path.
    Vorsk::Testing::ScratchDirectory m_Scratch;
    Vorsk::SmartPtr<SliceTxTest::SliceTxLog> m_Log;
    KeywordIndexEngineConfig m_Config;
    std::unique_ptr<KeywordIndexEngine> m_Slice;
};

TEST_F(SliceSettingsChanges, OtherIdsAreRefusedWithTheirOwnTexts)
{
    // Builds a configuration with other ids but the same index path; the remaining settings are
    // those the constructor gives, not those of m_Config.
    const auto withIDs = [&](std::uint16_t physical, std::uint16_t mirror, std::uint16_t slice) {
        KeywordIndexEngineConfig other(physical, mirror, slice);
        other.SetIndexFilesPath(m_Config.GetIndexFilesPath());
        return other;
    };
    const std::u16string context = u"SetKeywordIndexEngineConfig";
    // On a stopped slice.
    EXPECT_EQ(Refusal<Tolvan::KIEInvalidPhysicalIndexID>(
                  [&] { m_Slice->SetKeywordIndexEngineConfig(withIDs(9, 9, 9)); }, context),
              u"The physical index cannot not be changed in configuration of the keyword index engine.");
    // Each case corrects one more id, which shows the order of the checks: 9,9,9 fails on the
    // physical index, 1,9,9 on the mirror and 1,2,9 on the slice.
    EXPECT_EQ(Refusal<Tolvan::KIEInvalidMirrorID>([&] { m_Slice->SetKeywordIndexEngineConfig(withIDs(1, 9, 9)); },
                                                  context),
              u"The mirror cannot not be changed in configuration of the keyword index engine.");
    EXPECT_EQ(Refusal<Tolvan::KIEInvalidSliceID>([&] { m_Slice->SetKeywordIndexEngineConfig(withIDs(1, 2, 9)); },
                                                 context),
              u"The slice cannot not be changed in configuration of the keyword index engine.");

    // A stopped slice takes any other change; a running one only the
    // running changes.
    KeywordIndexEngineConfig changed = m_Config;
    changed.SetEnableWildcards(true);
    m_Slice->SetKeywordIndexEngineConfig(changed);
    EXPECT_TRUE(m_Slice->GetConfig()->GetEnableWildcards());
    // Puts the first settings back, so that the refusal below concerns a real change of the
    // wildcards and the later EXPECT_FALSE can tell whether it was applied.
    m_Slice->SetKeywordIndexEngineConfig(m_Config);
    m_Slice->Start(false);
    EXPECT_EQ(Refusal<Tolvan::KIEInvalidConfiguration>([&] { m_Slice->SetKeywordIndexEngineConfig(changed); },
                                                       context),
              u"The configuration of the keyword index engine cannot be changed while the system is running.");
    EXPECT_FALSE(m_Slice->GetConfig()->GetEnableWildcards()) << "a refused change leaves the settings";
    // Starts from m_Config, not from the refused copy, so the wildcards match the slice and only
    // the duplicate factor and the highlighting differ.
    KeywordIndexEngineConfig running = m_Config;
    running.SetDocumentDuplicateFactor(55);
    running.SetHighlightStopWords(!m_Config.GetHighlightStopWords());
    m_Slice->SetKeywordIndexEngineConfig(running);
    EXPECT_EQ(m_Slice->GetConfig()->GetDocumentDuplicateFactor(), 55u);
    m_Slice->Stop(false);

    // A read-only slice refuses before the ids are looked at.
    m_Slice->Start(true);
    // The ids 1,2,9 raised KIEInvalidSliceID on the stopped slice; getting KIEIndexReadOnly here
    // proves which check comes first.
    EXPECT_EQ(Refusal<Tolvan::KIEIndexReadOnly>([&] { m_Slice->SetKeywordIndexEngineConfig(withIDs(1, 2, 9)); },
                                                context),
              u"");
    m_Slice->Stop(false);
}

TEST_F(SliceSettingsChanges, ANewIndexingPriorityReachesTheReaderAtOnce)
{
    // The reader is expected to begin at NORMAL, which does not hold when the whole process runs
    // at a lowered priority.
    if (!Vorsk::Testing::RunsAtNormalPriority())
        GTEST_SKIP() << "the tests run under nice";
    m_Slice->Start(false);
    EXPECT_EQ(m_Slice->GetReaderPriority(), VorskThread::ThreadPriority::NORMAL);
    KeywordIndexEngineConfig lower = m_Config;
    lower.SetIndexingPriority(VorskThread::ThreadPriority::LOWEST);
    m_Slice->SetKeywordIndexEngineConfig(lower);
    EXPECT_EQ(m_Slice->GetReaderPriority(), VorskThread::ThreadPriority::LOWEST);
    EXPECT_EQ(m_Slice->GetConfig()->GetIndexingPriority(), VorskThread::ThreadPriority::LOWEST);
    m_Slice->Stop(false);
    EXPECT_TRUE(m_Log->Take().empty());
}

TEST_F(SliceSettingsChanges, RankingChangesNeedAStartedSlice)
{
    const RankingEngineConfigSourceInfo info;
    Tolvan::KeywordIndexEngineCallInterface::SourceInfoMap sources;
    // Pairs the name expected in the log with the call. The name is not always that of the method:
    // ClearFieldAliases logs ClearCustomFieldAliases and AddFieldAlias logs AddCustomFieldAlias.
    // Reading calls are in the table too, as they also need a started slice.
    const std::vector<std::pair<std::u16string, std::function<void()>>> calls = {
        {u"SetRankingEngineConfig", [&] { m_Slice->SetRankingEngineConfig(RankingEngineConfig()); }},
        {u"ListRankingEngineConfigSourceInfo", [&] { m_Slice->ListRankingEngineConfigSourceInfo(sources); }},
        {u"AddRankingEngineConfigSourceInfo", [&] { m_Slice->AddRankingEngineConfigSourceInfo(1, 1, info); }},
        {u"RemoveRankingEngineConfigSourceInfo", [&] { m_Slice->RemoveRankingEngineConfigSourceInfo(1, 1); }},
        {u"UpdateRankingEngineConfigSourceInfo", [&] { m_Slice->UpdateRankingEngineConfigSourceInfo(1, 1, info); }},
        {u"ClearCustomFieldAliases", [&] { m_Slice->ClearFieldAliases(); }},
        {u"AddCustomFieldAlias", [&] { m_Slice->AddFieldAlias(u"writer", u"author"); }},
        {u"GetCustomFieldType", [&] { m_Slice->GetCustomFieldType("@author"); }},
    };
    // The message is empty for each call, so only the exception type and the logged name tell what
    // was refused.
    for (const auto& [context, call] : calls)
        EXPECT_EQ(Refusal<Tolvan::KIEIndexNotStarted>(call, context), u"");
}

TEST_F(SliceSettingsChanges, PerSourceEntriesFollowTheirAddUpdateAndRemoveRules)
{
    using Info = RankingEngineConfigSourceInfo;
    const Info first(VorskNetwork::URI::SCHEME_TYPE(1), Tolvan::REPUTATION_HIGH);
    const Info second(VorskNetwork::URI::SCHEME_TYPE(2), Tolvan::REPUTATION_LOW);
    m_Slice->Start(false);
    Tolvan::KeywordIndexEngineCallInterface::SourceInfoMap sources;
    m_Slice->AddRankingEngineConfigSourceInfo(1, 7, first);
    // Adding under a key already present neither raises nor overwrites.
    m_Slice->AddRankingEngineConfigSourceInfo(1, 7, second);
    m_Slice->ListRankingEngineConfigSourceInfo(sources);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.at({1, 7}), first) << "an existing entry stays";
    m_Slice->UpdateRankingEngineConfigSourceInfo(1, 7, second);
    // An update of an absent key creates the entry, while the removal of the absent key 5,5 below
    // passes silently.
    m_Slice->UpdateRankingEngineConfigSourceInfo(2, 7, first);
    m_Slice->RemoveRankingEngineConfigSourceInfo(5, 5);
    m_Slice->ListRankingEngineConfigSourceInfo(sources);
    EXPECT_EQ(sources, (Tolvan::KeywordIndexEngineCallInterface::SourceInfoMap{{{1, 7}, second}, {{2, 7}, first}}));
    m_Slice->RemoveRankingEngineConfigSourceInfo(1, 7);
    // The map still holds two entries from the last listing. A size of one afterwards shows that
    // listing replaces the content instead of merging into it.
    m_Slice->ListRankingEngineConfigSourceInfo(sources);
    EXPECT_EQ(sources.size(), 1u);
    m_Slice->Stop(false);

    // The entries live as long as the ranking engine; a read-only slice
    // takes additions only.
    m_Slice->Start(true);
    m_Slice->ListRankingEngineConfigSourceInfo(sources);
    EXPECT_TRUE(sources.empty());
    m_Slice->AddRankingEngineConfigSourceInfo(3, 3, first);
    EXPECT_EQ(Refusal<Tolvan::KIEIndexReadOnly>([&] { m_Slice->RemoveRankingEngineConfigSourceInfo(3, 3); },
                                                u"RemoveRankingEngineConfigSourceInfo"),
              u"");
    EXPECT_EQ(Refusal<Tolvan::KIEIndexReadOnly>([&] { m_Slice->UpdateRankingEngineConfigSourceInfo(3, 3, second); },
                                                u"UpdateRankingEngineConfigSourceInfo"),
              u"");
    EXPECT_EQ(Refusal<Tolvan::KIEIndexReadOnly>([&] { m_Slice->SetRankingEngineConfig(RankingEngineConfig()); },
                                                u"SetRankingEngineConfig"),
              u"");
    // After the three refusals the entry 3,3 must still be there with its first value.
    m_Slice->ListRankingEngineConfigSourceInfo(sources);
    EXPECT_EQ(sources, (Tolvan::KeywordIndexEngineCallInterface::SourceInfoMap{{{3, 3}, first}}));
    m_Slice->Stop(false);
}

TEST_F(SliceSettingsChanges, NewRankingSettingsSurviveARestart)
{
    RankingEngineConfig ranking;
    ranking.SetTitleMult(9);
    ranking.SetNumberOfResultsToRefine(77);
    m_Slice->Start(false);
    m_Slice->SetRankingEngineConfig(ranking);
    EXPECT_EQ(m_Slice->GetRankingConfig(), ranking);
    m_Slice->Stop(false);
    // Nothing is set again after this start, so the values read below come from what the slice
    // kept. Per-source entries, by contrast, are gone after a restart.
    m_Slice->Start(true);
    EXPECT_EQ(m_Slice->GetRankingConfig().GetTitleMult(), 9);
    EXPECT_EQ(m_Slice->GetRankingConfig().GetNumberOfResultsToRefine(), 77u);
    m_Slice->Stop(false);
}

TEST_F(SliceSettingsChanges, AliasesKeepTheirFirstFieldAndGiveItsType)
{
    m_Slice->Start(false);
    m_Slice->AddFieldAlias(u"docnum", u"sysdocid");
    // The second target for the same alias is ignored without an error, so "@docnum" keeps the
    // unsigned type of sysdocid. Aliases are added without the "@" that the questions use.
    m_Slice->AddFieldAlias(u"docnum", u"author");
    EXPECT_EQ(m_Slice->GetCustomFieldType("@docnum"), Tolvan::CustomFieldValue::TYPE_UNSIGNED);
    EXPECT_EQ(m_Slice->GetCustomFieldType("@sysdocid"), Tolvan::CustomFieldValue::TYPE_UNSIGNED);
    // 255 is the answer for a name that is neither a field nor an alias; "@docnum" falls back to
    // it once the aliases are cleared.
    EXPECT_EQ(m_Slice->GetCustomFieldType("@nosuchfield"), 255);
    m_Slice->ClearFieldAliases();
    EXPECT_EQ(m_Slice->GetCustomFieldType("@docnum"), 255);
    m_Slice->Stop(false);
}

TEST_F(SliceSettingsChanges, IgnoredFieldsAreSeenThroughAliases)
{
    // A stopped slice answers from the settings alone.
    EXPECT_FALSE(m_Slice->IsCustomFieldRankable("@author"));
    // Without an alias "@writer" is just a name outside the ignored set, hence rankable; the same
    // question turns false once it stands for author.
    EXPECT_TRUE(m_Slice->IsCustomFieldRankable("@writer"));
    EXPECT_FALSE(m_Slice->IsCustomFieldStemmable("@code"));

    m_Slice->Start(false);
    m_Slice->AddFieldAlias(u"writer", u"author");
    m_Slice->AddFieldAlias(u"sku", u"code");
    EXPECT_FALSE(m_Slice->IsCustomFieldRankable("@author"));
    EXPECT_FALSE(m_Slice->IsCustomFieldRankable("@writer"));
    // sku stands for code, which is ignored for stemming only, so it stays rankable and is not
    // stemmable.
    EXPECT_TRUE(m_Slice->IsCustomFieldRankable("@sku"));
    EXPECT_TRUE(m_Slice->IsCustomFieldRankable("@title"));
    EXPECT_FALSE(m_Slice->IsCustomFieldStemmable("@sku"));
    EXPECT_TRUE(m_Slice->IsCustomFieldStemmable("@writer"));

    // The ignored fields are settings a running slice takes.
    KeywordIndexEngineConfig changed = m_Config;
    // Empties the set in the copy only. With author no longer ignored, "@writer" becomes rankable
    // without a restart.
    changed.GetRankingIgnoredField().clear();
    m_Slice->SetKeywordIndexEngineConfig(changed);
    EXPECT_TRUE(m_Slice->IsCustomFieldRankable("@writer"));
    m_Slice->Stop(false);
    EXPECT_TRUE(m_Log->Take().empty());
}

TEST_F(SliceSettingsChanges, RemovingACollectionNeverAddedNamesIt)
{
    const std::u16string context = u"RemoveSupportedCollection";
    EXPECT_EQ(Refusal<Tolvan::KIEInvalidCollectionID>([&] { m_Slice->RemoveSupportedCollection(9); }, context),
              u"This collection (id: 9) is not supported by the keyword index engine.");
    // Added twice, removed once: removed.
    m_Slice->AddSupportedCollection(4);
    // Collections are not counted: the second addition is accepted, yet one removal is enough, and
    // the next one is refused with the id 4 in its text.
    m_Slice->AddSupportedCollection(4);
    m_Slice->RemoveSupportedCollection(4);
    EXPECT_EQ(Refusal<Tolvan::KIEInvalidCollectionID>([&] { m_Slice->RemoveSupportedCollection(4); }, context),
              u"This collection (id: 4) is not supported by the keyword index engine.");
}

} // namespace SliceSettingsChangesTests
