// Builds the layout trees of the HTML pages of the machine's documentation
// (/usr/share/doc, python3-doc's pages among them) and checks their counts:
// real pages of every vintage must build consistent trees, select their
// winners and give an essence drawn from their text. python3-doc's tutorial
// pages are content, its index pages lists of links.

#include "KestrovaEssence.h"
#include "KestrovaWinnerSelection.h"
#include "LayoutTestSupport.h"

#include <Kestrova/KestrovaTextExtractor.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace LayoutSystemPagesTests {

using namespace KestrovaNS;
using Vorsk::SmartPtr;

// Every page is read when the documentation builds within this time; a
// machine with far more documentation stops here, and says how far it got.
constexpr auto LAYOUT_TIME_BUDGET = std::chrono::seconds(30);

// The page's text as the extractor writes it, line feeds left out.
std::u16string TextWithoutLineFeeds(VorskFile::MemoryBuffer& buffer)
{
    buffer.SeekG(0);
    std::u16string text;
    buffer.Copy(text, buffer.Size());
    std::erase(text, u'\n');
    return text;
}

bool IsSubsequence(const std::u16string& part, const std::u16string& whole)
{
    std::size_t at = 0;
    for (const char16_t c : part) {
        while (at < whole.size() && whole[at] != c)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

// The essence of a page and its whole text.
struct PageTexts {
    DocumentType kind = ContentDocument;
    std::u16string essence;
    std::u16string all;
};

PageTexts Texts(const SmartPtr<KTable>& page)
{
    PageTexts texts;
    VorskFile::MemoryBuffer essence(4096);
    WriteEssence(page, essence, texts.kind);
    texts.essence = TextWithoutLineFeeds(essence);
    VorskFile::MemoryBuffer all(4096);
    KestrovaTextExtractor(page, true).GetText(&all);
    texts.all = TextWithoutLineFeeds(all);
    return texts;
}

// The sums over the cells that hold items, checking each cell on the way.
struct CellSums {
    std::uint64_t words = 0, inLinks = 0, links = 0, tables = 0, cells = 0, tableCount = 0;
};

void CheckCells(const KTable& page, CellSums& sums)
{
    std::vector<const KTable*> pending{&page};
    while (!pending.empty()) {
        const KTable* table = pending.back();
        pending.pop_back();
        ++sums.tableCount;
        for (auto slot = table->Begin(); slot != table->End(); ++slot) {
            const KCell* cell = slot->Get();
            if (cell == nullptr)
                continue;
            ASSERT_EQ(cell->ParentTable(), table);
            ASSERT_LE(cell->WordsInLinksAndImages(), cell->Words());
            std::uint32_t tableItems = 0;
            for (auto item = cell->Begin(); item != cell->End(); ++item) {
                ASSERT_FALSE((*item)->IsEmpty());
                ASSERT_EQ((*item)->ParentCell(), cell);
                if ((*item)->IsTable()) {
                    ++tableItems;
                    ASSERT_EQ((*item)->Table()->ParentTable(), table);
                    ASSERT_EQ((*item)->Table()->Level(), table->Level() + 1);
                    pending.push_back((*item)->Table().Get());
                }
            }
            ASSERT_EQ(cell->Tables(), tableItems);
            if (cell->IsEmpty())
                continue;
            sums.words += cell->Words();
            sums.inLinks += cell->WordsInLinksAndImages();
            sums.links += cell->Links();
            sums.tables += cell->Tables();
            ++sums.cells;
        }
    }
}

TEST(LayoutSystemPagesTest, EveryDocumentationPageBuildsAConsistentTree)
{
    const std::vector<std::string> pages = Vorsk::Testing::HtmlPagesUnder("/usr/share/doc");
    if (pages.empty())
        GTEST_SKIP() << "no HTML pages under /usr/share/doc";

    const SmartPtr<KRankParameters> parameters(new KRankParameters());
    parameters->Init(0.212131, 0.596276, 0.436295, 0.453539);
    const auto start = std::chrono::steady_clock::now();
    std::size_t built = 0;
    std::size_t withTables = 0;
    for (const std::string& path : pages) {
        if (std::chrono::steady_clock::now() - start > LAYOUT_TIME_BUDGET)
            break;
        const std::string content = Vorsk::Testing::ReadFile(path);
        SCOPED_TRACE(path);
        const KestrovaNS::Testing::BuiltPage page(content);
        CellSums sums;
        CheckCells(*page.Page, sums);
        if (HasFatalFailure())
            return;
        const KStatistics tree = page.TreeStatistics();
        EXPECT_EQ(tree.Words(), sums.words);
        EXPECT_EQ(tree.WordsInLinksAndImages(), sums.inLinks);
        EXPECT_EQ(tree.Links(), sums.links);
        EXPECT_EQ(tree.Tables(), sums.tables);
        EXPECT_EQ(tree.Cells(), sums.cells);
        EXPECT_EQ(page.Trace.TablesFlattened, 0u);

        KWinnerTables winners;
        SelectionTrace trace;
        SelectWinningTables(*page.Page, tree, parameters, winners, &trace);
        EXPECT_EQ(trace.RankComputations, sums.tableCount);
        EXPECT_LE(winners.size(), sums.tableCount);
        if (sums.tableCount > 1)
            ++withTables;

        const PageTexts texts = Texts(page.Page);
        EXPECT_TRUE(IsSubsequence(texts.essence, texts.all));
        ++built;
    }
    std::printf("built %zu of %zu pages (%zu with tables)\n", built, pages.size(), withTables);
    EXPECT_GT(built, 0u);
}

} // namespace LayoutSystemPagesTests

namespace LayoutSystemPagesTests {

const std::string PYTHON_HTML = "/usr/share/doc/python3-doc/html";

TEST(EssenceSystemPagesTest, PythonTutorialPagesAreContentAndIndexPagesLinkLists)
{
    std::size_t tutorials = 0;
    std::size_t linkLists = 0;
    for (const std::string& path : Vorsk::Testing::HtmlPagesUnder(PYTHON_HTML)) {
        const std::string name = path.substr(path.rfind('/') + 1);
        const bool tutorial = path.find("/tutorial/") != std::string::npos && name != "index.html";
        const bool index = path.find("/tutorial/") == std::string::npos &&
                           (name.rfind("genindex", 0) == 0 || name == "contents.html");
        if (!tutorial && !index)
            continue;
        SCOPED_TRACE(path);
        const KestrovaNS::Testing::BuiltPage page(Vorsk::Testing::ReadFile(path));
        const PageTexts texts = Texts(page.Page);
        if (tutorial) {
            EXPECT_EQ(texts.kind, ContentDocument);
            EXPECT_FALSE(texts.essence.empty());
            ++tutorials;
            continue;
        }
        // Index pages are lists of links, but their header and footer
        // carry text too: the pages where that text makes at most 7.32 per
        // cent of the words are link lists, written whole.
        const KStatistics tree = page.TreeStatistics();
        const double nonLinkShare =
            static_cast<double>(tree.Words() - tree.WordsInLinksAndImages()) / tree.Words();
        EXPECT_EQ(texts.kind, nonLinkShare <= LINK_LIST_NON_LINK_SHARE ? LinkListDocument : ContentDocument)
            << nonLinkShare;
        if (texts.kind == LinkListDocument) {
            EXPECT_EQ(texts.essence, texts.all);
            ++linkLists;
        }
        if (name == "contents.html") {
            EXPECT_EQ(texts.kind, LinkListDocument);
        }
    }
    if (tutorials == 0)
        GTEST_SKIP() << "python3-doc is not installed";
    std::printf("%zu tutorial pages, %zu index pages that are link lists\n", tutorials, linkLists);
    EXPECT_GE(linkLists, 5u);
}

} // namespace LayoutSystemPagesTests
