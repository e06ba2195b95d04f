// Beautify: the kind of page, the essence in every input and output form,
// and page partitions.

#include "KestrovaEssence.h"
#include "LayoutTestSupport.h"

#include <Kestrova/KestrovaBeautify.h>
#include <Kestrova/KestrovaPartitions.h>

#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskParser/VorskHtmlDocParser.h>

#include <gtest/gtest.h>

#include <string>

namespace BeautifyTests {

using namespace KestrovaNS;
using Vorsk::SmartPtr;
using Vorsk::Testing::Utf8;

// Runs the stream form of Beautify on UTF-8 markup and returns the essence as UTF-8. Its return
// value is dropped, so tests that care about it call Beautify themselves.
std::string Essence(const std::string& html, DocumentType* kind = nullptr, std::u16string* title = nullptr)
{
    VorskFile::StaticMemoryBuffer input(html.data(), static_cast<std::uint32_t>(html.size()));
    // Starts filled so that a call that appended to the string, or left it alone, would show in
    // the comparison.
    std::u16string text = u"left over";
    Beautify(input, Vorsk::CHARSET_UTF8, text, title, kind);
    return Utf8(text);
}

// The partition shares ownership of the buffer through the returned holder, so the stream can
// outlive this call.
HtmlDocPartitions::Stream PageBytes(const std::string& html)
{
    return HtmlDocPartitions::Stream(
        new VorskFile::MemoryBuffer(html.data(), static_cast<std::uint32_t>(html.size()), 4096));
}

// Reads the buffer as UTF-16 from its start and leaves its contents in place, so a test may look
// at it and then go on writing.
std::string Contents(VorskFile::MemoryBuffer& buffer)
{
    buffer.SeekG(0);
    std::u16string text;
    buffer.Copy(text, buffer.Size());
    return Utf8(text);
}

// A page whose content cell holds `words` words, `inLinks` of them in links,
// and `links` links.
SmartPtr<KTable> CountedPage(std::uint32_t words, std::uint32_t inLinks, std::uint32_t links)
{
    // In the page table, cell (0, 1) holds the page's content and cell (0, 2) the page tables of
    // its frames.
    SmartPtr<KTable> page = MakePageTable();
    const SmartPtr<KCell> content = KestrovaNS::Testing::FilledCell(*page, 0, 1, words, inLinks);
    content->AddLinks(links);
    return page;
}

TEST(BeautifyTest, TheKindOfPageComesFromItsLinkShare)
{
    // The figures come from words minus inLinks. For the first row 1000 - 930 = 70 words, which is
    // 7 per cent of 1000, and 70 / 20 = 3.5 for each link. The third row has the same 70 words but
    // three links, and that alone makes it a content page.
    const struct {
        std::uint32_t words, inLinks, links;
        DocumentType kind;
    } cases[] = {
        {1000, 930, 20, LinkListDocument}, // 7 per cent out of links, 3.5 per link
        {1000, 900, 20, ContentDocument},  // 10 per cent out of links
        {1000, 930, 3, ContentDocument},   // 23.3 out-of-link words per link
        {0, 0, 0, LinkListDocument},       // no words
        {50, 50, 10, LinkListDocument},    // a menu
        {50, 0, 0, ContentDocument},
    };
    for (const auto& c : cases) {
        VorskFile::MemoryBuffer output(4096);
        // Starts as the opposite of the expected kind, so a call that never sets it fails the
        // check.
        DocumentType kind = c.kind == LinkListDocument ? ContentDocument : LinkListDocument;
        WriteEssence(CountedPage(c.words, c.inLinks, c.links), output, kind);
        EXPECT_EQ(kind, c.kind) << c.words << " " << c.inLinks << " " << c.links;
    }
}

TEST(BeautifyTest, AWordlessPageGivesNothing)
{
    DocumentType kind = ContentDocument;
    VorskFile::StaticMemoryBuffer input("<p> </p>", 8);
    std::u16string text = u"left over";
    EXPECT_FALSE(Beautify(input, Vorsk::CHARSET_UTF8, text, nullptr, &kind));
    EXPECT_EQ(text, u"");
    EXPECT_EQ(kind, LinkListDocument);
}

// Every word sits in a link, so leaving out the links would leave nothing; such a page keeps all
// its text.
TEST(BeautifyTest, AMenuPageIsWrittenWhole)
{
    DocumentType kind = ContentDocument;
    EXPECT_EQ(Essence("<a href=a>Home</a> <a href=b>News</a> <a href=c>About us</a>", &kind),
              "Home News About us\n");
    EXPECT_EQ(kind, LinkListDocument);
}

TEST(BeautifyTest, AContentPageKeepsItsContentAndDropsItsMenu)
{
    std::string menu = "<table><tr><td>";
    // Twelve links of three words make 36 words in links, against six paragraphs of 11 words, 66
    // in all. About 65 per cent of the words are thus out of links, far above the 10 per cent that
    // already makes a content page in the table of cases.
    for (int i = 0; i < 12; ++i)
        menu += "<a href=\"/p" + std::to_string(i) + "\">Menu entry " + std::to_string(i) + "</a><br>";
    menu += "</td><td>";
    std::string article = "<title>The page</title>";
    for (int i = 0; i < 6; ++i)
        article += "<p>This paragraph tells the reader something worth knowing about the subject.</p>";
    const std::string page = "<html><body>" + menu + article + "</td></tr></table></body></html>";
    DocumentType kind = LinkListDocument;
    std::u16string title;
    const std::string essence = Essence(page, &kind, &title);
    EXPECT_EQ(kind, ContentDocument);
    EXPECT_EQ(title, u"The page");
    // The menu cell must be gone although it shares a table row with the article.
    EXPECT_EQ(essence.find("Menu entry"), std::string::npos);
    EXPECT_NE(essence.find("This paragraph tells the reader something worth knowing about the subject.\n\n"),
              std::string::npos);
}

TEST(BeautifyTest, ParsedTreeForms)
{
    const std::string html = "<p>Parsed page text</p>";
    VorskParser::HtmlDocTree tree(Vorsk::CHARSET_UTF8);
    VorskFile::StaticMemoryBuffer input(html.data(), static_cast<std::uint32_t>(html.size()));
    // Parsed once; both output forms below read the same tree, so the first must leave it usable
    // for the second.
    VorskParser::HtmlDocParser(input, LibraryKeywordTable(), tree).Parse();

    std::u16string text = u"left over";
    EXPECT_TRUE(Beautify(tree, text));
    EXPECT_EQ(text, u"Parsed page text\n\n");
    VorskFile::MemoryBuffer output(4096);
    // Four bytes are two UTF-16 units. The buffer form adds the essence straight after them, while
    // the string form above replaces what was there.
    output.Write(u"> ", 4);
    EXPECT_TRUE(Beautify(tree, output));
    EXPECT_EQ(Contents(output), "> Parsed page text\n\n");

    VorskParser::HtmlDocTree empty(Vorsk::CHARSET_UTF8);
    text = u"left over";
    DocumentType kind = ContentDocument;
    // An empty tree still sets both outputs: the string is cleared and the kind becomes a link
    // list.
    EXPECT_FALSE(Beautify(empty, text, nullptr, &kind));
    EXPECT_EQ(text, u"");
    EXPECT_EQ(kind, LinkListDocument);
    VorskFile::MemoryBuffer untouched(4096);
    untouched.Write("ab", 2);
    // Unlike the string, a buffer is not cleared when there is no essence: its two bytes stay.
    EXPECT_FALSE(Beautify(empty, untouched));
    EXPECT_EQ(untouched.Size(), 2u);
}

TEST(BeautifyTest, StreamIntoAnOutputIsTrueWhenTheOutputHoldsBytes)
{
    VorskFile::StaticMemoryBuffer wordless("<p></p>", 7);
    VorskFile::MemoryBuffer output(4096);
    // The same wordless page gives false here and true below. The difference is the buffer, which
    // holds bytes before the second call.
    EXPECT_FALSE(Beautify(wordless, Vorsk::CHARSET_UTF8, output));
    output.Write(u"x", 2);
    EXPECT_TRUE(Beautify(wordless, Vorsk::CHARSET_UTF8, output));
    EXPECT_EQ(Contents(output), "x\n"); // the page table's line feed after the text before it
    VorskFile::StaticMemoryBuffer page("<p>two words</p>", 16);
    // The buffer now ends with a line feed, so the new page table adds none and just one stands
    // between "x" and "two words".
    EXPECT_TRUE(Beautify(page, Vorsk::CHARSET_UTF8, output));
    EXPECT_EQ(Contents(output), "x\ntwo words\n\n");
}

TEST(BeautifyTest, PartitionsWithoutReadableBytesGiveOnlyTheirFrames)
{
    HtmlDocPartitions root; // no stream
    HtmlDocPartitions& frame = root.AddChild();
    frame.SetStream(PageBytes("<p>Frame words here</p>"));
    frame.SetCharset(Vorsk::CHARSET_UTF8);
    std::u16string text;
    EXPECT_TRUE(Beautify(root, text));
    EXPECT_EQ(text, u"Frame words here\n\n");

    // A stream alone is not enough: until a charset is set, the root still adds nothing and only
    // its frame is read.
    root.SetStream(PageBytes("<p>Root words never read</p>")); // charset still -1
    text.clear();
    EXPECT_TRUE(Beautify(root, text));
    EXPECT_EQ(text, u"Frame words here\n\n");

    // Read with its charset, the root page comes first.
    root.SetCharset(Vorsk::CHARSET_UTF8);
    root.SetContentType(HtmlDocPartitions::TextContent); // still read as HTML
    VorskFile::MemoryBuffer output(4096);
    std::u16string title;
    EXPECT_TRUE(Beautify(root, output, &title));
    EXPECT_EQ(Contents(output), "Root words never read\n\nFrame words here\n\n");

    // The page table of a partition: the frames' page tables in its frame cell.
    const SmartPtr<KTable> page = BuildPartitionTree(root, nullptr);
    const SmartPtr<KCell>& frames = page->GetCell(0, 2);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Tables(), 1u);
    const KTable& framePage = *(*frames->Begin())->Table();
    // A frame's page table hangs in the frame cell but remains the top of its own tree, without a
    // parent and at level 0.
    EXPECT_EQ(framePage.ParentTable(), nullptr);
    EXPECT_EQ(framePage.Level(), 0u);
    EXPECT_EQ(framePage.Rows(), 3u);

    HtmlDocPartitions nothing;
    text = u"left over";
    // With neither a stream nor children there is nothing to write, yet the string is still
    // cleared.
    EXPECT_FALSE(Beautify(nothing, text));
    EXPECT_EQ(text, u"");
}

TEST(BeautifyTest, PartitionsShareTheirPartsAndFreeDeepFramesFlat)
{
    HtmlDocPartitions root(PageBytes("<p>x</p>"), Vorsk::CHARSET_UTF8, HtmlDocPartitions::HtmlContent);
    const HtmlDocPartitions copy = root;
    EXPECT_EQ(copy.GetStream().Get(), root.GetStream().Get());
    // Added after the copy was made: the list of children belongs to each object, so the copy does
    // not see the new frame. A copy made afterwards shares the same child object.
    root.AddChild();
    EXPECT_EQ(copy.GetChildren().size(), 0u);
    HtmlDocPartitions shared = root;
    EXPECT_EQ(shared.GetChildren().front().Get(), root.GetChildren().front().Get());

    // 200,000 frames each within the one before.
    HtmlDocPartitions* deepest = &root.GetChildren().front().operator*();
    // The chain is freed when the test returns. Freeing each frame from within the destructor of
    // its parent would nest 200,000 calls and could exhaust the stack.
    for (int i = 0; i < 200000; ++i)
        deepest = &deepest->AddChild();
}

TEST(BeautifyTest, GetDocumentTreeGivesThePageTable)
{
    VorskFile::StaticMemoryBuffer input("<p>a b</p>", 10);
    const SmartPtr<KTable> page = GetDocumentTree(input, Vorsk::CHARSET_UTF8);
    ASSERT_TRUE(page->GetCell(0, 1));
    EXPECT_EQ(page->GetCell(0, 1)->Words(), 2u);
    // The returned holder is the only owner. A further reference, for instance one held from
    // inside the tree, would keep the page from ever being freed.
    EXPECT_EQ(page->NbRef(), 1);
}

} // namespace BeautifyTests
