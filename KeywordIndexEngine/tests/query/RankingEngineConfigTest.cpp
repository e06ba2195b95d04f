// The ranking settings: validation, source entries and the stream form.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tolvan::RankingEngineConfig;
using Tolvan::RankingEngineConfigSourceInfo;
using VorskNetwork::URI;

// Returns the message ValidateConfig refuses with, or the fallback at the end if it accepts.
// Unrelated exception types pass through and fail the test.
std::u16string RankingRefusal(const RankingEngineConfig& config)
{
    try {
        config.ValidateConfig();
    } catch (const Tolvan::KIEInvalidConfiguration& error) {
        return error.What();
    }
    return u"";
}

TEST(RankingSettings, ValidationBoundsWithoutClamping)
{
    const std::u16string multiplier = u"The multiplier is invalid. It must be smaller than or equal to: 9";
    const std::u16string refine = u"The number of documents to refine is invalid. It must be smaller than or equal to: 10000";
    RankingEngineConfig config;
    EXPECT_EQ(RankingRefusal(config), u"");
    EXPECT_EQ(config.GetNumberOfResultsToRefine(), 5000u);
    EXPECT_EQ(config.GetTitleMult(), 5);

    using Setter = void (RankingEngineConfig::*)(std::uint16_t);
    // Pointers to members let one loop put all sixteen multipliers through the same checks. A
    // multiplier added to the class must be added here by hand.
    const std::vector<Setter> setters = {
        &RankingEngineConfig::SetTitleMult,          &RankingEngineConfig::SetConceptMult,
        &RankingEngineConfig::SetSummaryMult,        &RankingEngineConfig::SetURIMult,
        &RankingEngineConfig::SetUnderlinedMult,     &RankingEngineConfig::SetBiggerFontMult,
        &RankingEngineConfig::SetBoldMult,           &RankingEngineConfig::SetCompanyServerMult,
        &RankingEngineConfig::SetLastDirInURIMult,   &RankingEngineConfig::SetQualityMult,
        &RankingEngineConfig::SetDocDateMult,        &RankingEngineConfig::SetLinkRankMult,
        &RankingEngineConfig::SetLanguageMult,       &RankingEngineConfig::SetTFIDFMult,
        &RankingEngineConfig::SetAdjacencyMult,      &RankingEngineConfig::SetSourceReputationMult,
    };
    for (std::size_t i = 0; i < setters.size(); ++i) {
        // A fresh configuration each time leaves the other multipliers at their accepted defaults,
        // so the refusal at 10 comes from the setter under test. 0 and 9 are the ends of the
        // accepted range, and i in the output tells which setter failed.
        RankingEngineConfig one;
        (one.*setters[i])(0);
        EXPECT_EQ(RankingRefusal(one), u"") << i;
        (one.*setters[i])(9);
        EXPECT_EQ(RankingRefusal(one), u"") << i;
        (one.*setters[i])(10);
        EXPECT_EQ(RankingRefusal(one), multiplier) << i;
    }
    config.SetNumberOfResultsToRefine(10000);
    EXPECT_EQ(RankingRefusal(config), u"");
    config.SetNumberOfResultsToRefine(10001);
    EXPECT_EQ(RankingRefusal(config), refine);
    // The value reads back as 10001, so the setter neither clamps nor rejects it; the limit takes
    // effect in ValidateConfig.
    EXPECT_EQ(config.GetNumberOfResultsToRefine(), 10001u);
    // Both out of range: the multiplier is reported.
    config.SetLanguageMult(10);
    EXPECT_EQ(RankingRefusal(config), multiplier);
    EXPECT_EQ(config.GetLanguageMult(), 10);
}

TEST(RankingSettings, SourceEntryRules)
{
    RankingEngineConfig config;
    const RankingEngineConfigSourceInfo web(URI::SCHEME_HTTP, Tolvan::REPUTATION_HIGH);
    const RankingEngineConfigSourceInfo files(URI::SCHEME_FILE, Tolvan::REPUTATION_LOW);
    config.AddRankingEngineConfigSourceInfo(1, 2, web);
    // Adding under an existing key leaves the first entry in place, so web is still found. Update
    // overwrites the entry, and at {3, 1} below it also inserts a missing one.
    config.AddRankingEngineConfigSourceInfo(1, 2, files);
    EXPECT_EQ(config.GetSourceInfoMap().at({1, 2}), web);
    config.UpdateRankingEngineConfigSourceInfo(1, 2, files);
    EXPECT_EQ(config.GetSourceInfoMap().at({1, 2}), files);
    config.UpdateRankingEngineConfigSourceInfo(3, 1, web);
    EXPECT_EQ(config.GetSourceInfoMap().at({3, 1}), web);
    config.RemoveRankingEngineConfigSourceInfo(9, 9);
    EXPECT_EQ(config.GetSourceInfoMap().size(), 2u);
    config.RemoveRankingEngineConfigSourceInfo(1, 2);
    EXPECT_EQ(config.GetSourceInfoMap().size(), 1u);

    const RankingEngineConfigSourceInfo unknown;
    EXPECT_EQ(unknown.GetSchemeType(), URI::SCHEME_UNKNOWN);
    EXPECT_EQ(unknown.GetReputation(), Tolvan::REPUTATION_NONE);
}

TEST(RankingSettings, StreamFormByteForByte)
{
    RankingEngineConfig config;
    // Neighbouring fields get different values, so that swapping two of them in the stream changes
    // the bytes.
    config.SetTitleMult(1);
    config.SetConceptMult(2);
    config.SetSummaryMult(3);
    config.SetURIMult(4);
    config.SetUnderlinedMult(6);
    config.SetBiggerFontMult(7);
    config.SetBoldMult(8);
    config.SetCompanyServerMult(9);
    config.SetLastDirInURIMult(0);
    config.SetQualityMult(1);
    config.SetDocDateMult(2);
    config.SetLinkRankMult(3);
    config.SetLanguageMult(4);
    config.SetNumberOfResultsToRefine(0x01020304);
    config.SetTFIDFMult(6);
    config.SetAdjacencyMult(7);
    config.SetSourceReputationMult(8);
    // The larger key goes in first, yet the expected bytes list {1, 5} before {2, 1}.
    config.AddRankingEngineConfigSourceInfo(2, 1, {URI::SCHEME_NONE, Tolvan::REPUTATION_HIGHEST});
    config.AddRankingEngineConfigSourceInfo(1, 5, {URI::SCHEME_MAPI, Tolvan::REPUTATION_MEDIUM});

    // The layout is 26 bytes of multipliers, 4 for the results to refine, 6 for the last three
    // multipliers, 4 for the source count and 12 for each source, 64 in all. A source is its two
    // 16-bit key parts, then scheme and reputation as 32-bit values, least significant byte first,
    // with SCHEME_NONE as -1.
    const std::string expected = Vorsk::Testing::Bytes({
        1, 0, 2, 0, 3, 0, 4, 0, 6, 0, 7, 0, 8, 0, 9, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, // thirteen multipliers
        4, 3, 2, 1,                                                                   // results to refine
        6, 0, 7, 0, 8, 0,                                                             // three more multipliers
        2, 0, 0, 0,                                                                   // two sources in key order
        1, 0, 5, 0, 5, 0, 0, 0, 3, 0, 0, 0,                                           //
        2, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0,                               //
    });
    const std::string written = Vorsk::Testing::Encode(config);
    EXPECT_EQ(Vorsk::Testing::Hex(written), Vorsk::Testing::Hex(expected));
    const RankingEngineConfig back = Vorsk::Testing::Decode<RankingEngineConfig>(written);
    EXPECT_TRUE(back == config);

    // The reader does not validate; a key read twice keeps its first entry.
    std::string outOfRange = expected;
    outOfRange[0] = 12;
    // The source count sits at offset 36, after 26 + 4 + 6 bytes. Raising it to 3 makes the reader
    // take the appended entry, which repeats key {1, 5} with scheme 1, so the size stays 2 and the
    // scheme stays SCHEME_MAPI.
    outOfRange.replace(36, 4, Vorsk::Testing::Bytes({3, 0, 0, 0}));
    outOfRange += Vorsk::Testing::Bytes({1, 0, 5, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    const RankingEngineConfig lenient = Vorsk::Testing::Decode<RankingEngineConfig>(outOfRange);
    EXPECT_EQ(lenient.GetTitleMult(), 12);
    EXPECT_EQ(lenient.GetSourceInfoMap().size(), 2u);
    EXPECT_EQ(lenient.GetSourceInfoMap().at({1, 5}).GetSchemeType(), URI::SCHEME_MAPI);

    // Short data ends in the EOF exception and leaves the record alone.
    RankingEngineConfig target;
    // 61 of the 64 bytes remain, so the data ends inside the last reputation, well after the
    // multipliers and the first source. A reader that filled the target field by field would fail
    // the comparison with a default configuration.
    Vorsk::ByteStreamBuf cut(expected.substr(0, expected.size() - 3));
    Vorsk::BinaryStream stream(cut);
    EXPECT_THROW(stream >> target, Vorsk::BinaryStreamGetEOFException);
    EXPECT_TRUE(target == RankingEngineConfig());

    // A default entry is written as two 32-bit values, scheme -2 and reputation -1.
    EXPECT_EQ(Vorsk::Testing::Hex(Vorsk::Testing::Encode(RankingEngineConfigSourceInfo())),
              "FE FF FF FF FF FF FF FF");
}

} // namespace
