#include <VorskParser/VorskHtmlKeywordTable.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using VorskParser::HtmlKeywordTable;
using KT = HtmlKeywordTable;

KT::KeywordRef Record(const KT& table, const std::string& openTag)
{
    KT::KeywordRef record;
    EXPECT_TRUE(table.FindKeywordInfo(openTag, record)) << openTag;
    return record;
}

bool Validate(const KT& table, const std::string& text, std::string* openTag = nullptr)
{
    KT::KeywordRef record;
    const bool found = table.ValidateKeyword(text.data(), static_cast<std::uint32_t>(text.size()), record);
    EXPECT_EQ(found, !record.IsNull());
    if (found && openTag != nullptr)
        *openTag = record->OpenTag;
    return found;
}

TEST(HtmlKeywordTableTest, RowTablesHaveTheirSizes)
{
    EXPECT_EQ(KT::m_sDEFAULT_SIZE, 66u);
    EXPECT_EQ(KT::m_sNOTAG_SIZE, 12u);
    EXPECT_EQ(KT::m_sCHANGEDETECTOR_SIZE, 42u);
    EXPECT_EQ(KT::m_sALL_TAG_LIST_SIZE, 91u);
}

TEST(HtmlKeywordTableTest, FirstRowOfAKeyWinsAndRecordsCarryTheirFlags)
{
    const KT table(KT::DEFAULT_PRT);
    KT::KeywordRef record;
    ASSERT_TRUE(table.FindKeywordInfo(KT::KW_P, record));
    EXPECT_EQ(record->OpenTag, "<p");
    EXPECT_TRUE(record->IsLeaf);
    EXPECT_EQ(Record(table, "</p")->ID, KT::KW_P);
    EXPECT_EQ(Record(table, "<menu")->ID, KT::KW_P);
    ASSERT_TRUE(table.FindKeywordInfo(KT::KW_BR, record));
    EXPECT_EQ(record->OpenTag, "<br");
    // An id word with attribute bits is no keyword id.
    EXPECT_FALSE(table.FindKeywordInfo(static_cast<KT::KeywordID>(4127), record));
    EXPECT_TRUE(record.IsNull());

    const auto xml = Record(table, "<?xml");
    EXPECT_EQ(xml->Name, "xml");
    EXPECT_EQ(xml->CloseTag, ">");
    EXPECT_TRUE(xml->SkipContent);
    EXPECT_TRUE(xml->IsContainer);

    const auto meta = Record(table, "<meta");
    EXPECT_TRUE(meta->HasParams);
    EXPECT_TRUE(meta->EmbedsTags);
    EXPECT_TRUE(meta->CollectMeta);
    EXPECT_FALSE(meta->IsContainer);
    EXPECT_FALSE(Record(KT(KT::NOTAG_PRT), "<meta")->CollectMeta);

    const auto pre = Record(table, "<pre");
    EXPECT_TRUE(pre->Preformatted && pre->TableContainer && pre->IsContainer);
    const auto tableRow = Record(table, "<table");
    EXPECT_TRUE(tableRow->IsTable && tableRow->TableContainer && tableRow->IsContainer);
    EXPECT_TRUE(Record(table, "<td")->IsTableChild);
    EXPECT_EQ(Record(table, "<a")->ID, KT::KW_A | KT::ATT_UNDERLINE);

    const KT detector(KT::CHANGEDETECTOR_PRT);
    EXPECT_EQ(Record(detector, "<marivellchanges")->ID, KT::KW_MARIVELLCHANGES);
}

TEST(HtmlKeywordTableTest, AnUnknownTypeGivesAnEmptyTable)
{
    const KT table(static_cast<KT::PrtType>(7));
    KT::KeywordRef record;
    EXPECT_FALSE(table.FindKeywordInfo(KT::KW_A, record));
    EXPECT_FALSE(Validate(table, "<a href=x"));
}

TEST(HtmlKeywordTableTest, ValidateKeywordReadsTagTextsAsTheyOccur)
{
    const KT table(KT::DEFAULT_PRT);
    std::string openTag;
    EXPECT_TRUE(Validate(table, "<TD class=x", &openTag));
    EXPECT_EQ(openTag, "<td");
    EXPECT_FALSE(Validate(table, "</td"));
    EXPECT_TRUE(Validate(table, "</P>", &openTag));
    EXPECT_EQ(openTag, "</p");
    EXPECT_TRUE(Validate(table, "</BR", &openTag));
    EXPECT_EQ(openTag, "</br");
    EXPECT_TRUE(Validate(table, "<!--comment text", &openTag));
    EXPECT_EQ(openTag, "<!--");
    EXPECT_TRUE(Validate(table, "<td\tx", &openTag));
    EXPECT_FALSE(Validate(table, "<tdx"));
    EXPECT_FALSE(Validate(table, "<"));
    EXPECT_FALSE(Validate(table, "td"));
    EXPECT_FALSE(Validate(table, ""));

    // Only the first 64 characters of a name are looked up.
    std::string longName = "<" + std::string(69, 'b');
    EXPECT_FALSE(Validate(table, longName));
}

TEST(HtmlKeywordTableTest, IsHtmlKeywordMatchesNamesAndPrefixes)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"<BODY>", true}, {"<ta ", true},  {"ta", true},      {"<ta", false}, {"</b", false},
        {"<", false},     {"", false},     {"< ", true},      {"/table", true}, {"table", true},
        {"<tablex", false}, {"<font size=2", true}, {"span>", true}, {"<xyz>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KT::IsHtmlKeyword(c.text), c.expected) << '"' << c.text << '"';
}

struct CompareCase {
    const char* current;
    const char* token;
    KT::CmpResult expected;
    const char* implied;
};

TEST(HtmlKeywordTableTest, CompareKeywordsNestsTables)
{
    const KT table(KT::DEFAULT_PRT);
    const CompareCase cases[] = {
        {"<table", "<td", KT::CMP_IMPLIED, "<tr"},
        {"<table", "<tr", KT::CMP_NESTED, ""},
        {"<table", "<p", KT::CMP_NONE, ""},
        {"<table", "</table", KT::CMP_CLOSE, ""},
        {"<tr", "<td", KT::CMP_NESTED, ""},
        {"<tr", "plain text", KT::CMP_IMPLIED, "<td"},
        {"<tr", "<p", KT::CMP_IMPLIED, "<td"},
        {"<tr", "</table", KT::CMP_CLOSE, ""},
        {"<td", "<tr", KT::CMP_CLOSE, ""},
        {"<td", "</tr", KT::CMP_CLOSE, ""},
        {"<td", "<table", KT::CMP_NESTED, ""},
        {"<td", "<th", KT::CMP_IMPLIED, "<tr"},
        {"<td", "<TD class=x", KT::CMP_CLOSE, ""},
        {"<div", "<td", KT::CMP_CLOSE, ""},
        {"<form", "<td", KT::CMP_NONE, ""},
        {"<p", "</b", KT::CMP_CLOSE, ""},
        {"<p", "<b", KT::CMP_CLOSE, ""},
        {"<meta", "<b", KT::CMP_NONE, ""},
        {"<meta", "</b", KT::CMP_CLOSE, ""},
        {"<b", "</B", KT::CMP_CLOSE, ""},
        {"<b", "<i", KT::CMP_NONE, ""},
    };
    for (const CompareCase& c : cases) {
        std::string implied;
        const std::string token = c.token;
        EXPECT_EQ(KT::CompareKeywords(token.data(), static_cast<std::uint32_t>(token.size()),
                                      *Record(table, c.current), &implied),
                  c.expected)
            << c.current << " / " << c.token;
        EXPECT_EQ(implied, c.implied) << c.current << " / " << c.token;
    }
}

TEST(HtmlKeywordTableTest, CompareKeywordsEdges)
{
    const KT table(KT::DEFAULT_PRT);
    const auto tr = Record(table, "<tr");
    EXPECT_EQ(KT::CompareKeywords("<td", 0, *tr, nullptr), KT::CMP_NONE);
    EXPECT_EQ(KT::CompareKeywords("<td", 1, *tr, nullptr), KT::CMP_NONE);
    EXPECT_EQ(KT::CompareKeywords("<p", 2, *tr, nullptr), KT::CMP_IMPLIED);
}

TEST(HtmlKeywordTableTest, SpaceTagsAndParameters)
{
    EXPECT_TRUE(KT::IsSpaceTag(KT::KW_TD));
    EXPECT_TRUE(KT::KeywordPrefixSpaces(KT::KW_TD).empty());
    EXPECT_EQ(KT::KeywordPostfixSpaces(KT::KW_TD), u"\n");
    EXPECT_FALSE(KT::IsSpaceTag(KT::KW_A));
    EXPECT_TRUE(KT::KeywordPostfixSpaces(KT::KW_A).empty());
    EXPECT_EQ(KT::KeywordPrefixSpaces(KT::KW_OL), u"\n\n\t");
    EXPECT_EQ(KT::SpacesMap().size(), 34u);

    EXPECT_TRUE(KT::FindParamInfo(KT::KW_P).empty());
    EXPECT_TRUE(KT::FindParamInfo(static_cast<KT::KeywordID>(4127)).empty());
    const auto& anchor = KT::FindParamInfo(KT::KW_A);
    ASSERT_EQ(anchor.size(), 4u);
    EXPECT_EQ(anchor[0].Name, "href");
    EXPECT_EQ(anchor[0].Usage, KT::PARAM_LINK);
    EXPECT_EQ(anchor[1].Name, "alt");
    EXPECT_EQ(anchor[1].Hidden, KT::HIDDEN_CAPTION);
    const auto& meta = KT::FindParamInfo(KT::KW_META);
    ASSERT_EQ(meta.size(), 10u);
    EXPECT_EQ(meta[1].Usage, 9u);
    EXPECT_EQ(meta[9].Name, "dc.keywords");
}

TEST(HtmlKeywordTableTest, SharedTablesAreBuiltOnceUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    std::vector<int> results(8, 0);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &results] {
            results[i] = static_cast<int>(KT::FindParamInfo(KT::KW_META).size()) +
                         (KT::IsSpaceTag(KT::KW_TD) ? 1 : 0);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int result : results)
        EXPECT_EQ(result, 11);
}

} // namespace
