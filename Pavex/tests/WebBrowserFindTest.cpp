// Finding and highlighting keywords on the headless stand-in: the word
// rules, colours and markup, frames, the search direction and the
// selection, real pages of the Python documentation, and the top-level
// browser of a frame.

#include "PavexTestSupport.h"

#include <Pavex/PavexIETools.h>
#include <Pavex/WebBrowserFind2.h>

#include <PavexTestBrowser/PavexTestBrowser.h>

#include <Platform/AnsiCodePage.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace WebBrowserFindTest {

using namespace Pavex;
using PavexTestBrowser::TestBrowser;
using PavexTestBrowser::TestDocument;

// The test pages with frames lie on disk because frames are loaded as files beside their page.
const std::string FRAMES = std::string(PAVEX_TEST_DATA) + "/frames";
// Colour values hold blue, green and red from high to low byte, the reverse of HTML: 0x00B2FDFF is
// written as #FFFDB2 in the markup.
const std::vector<Color> DEFAULT_COLORS = {0x00B2FDFF, 0x00BFBFFF, 0x00FFE6B8, 0x00E9BDFF, 0x00E8FFB7,
                                           0x00B4E7FF, 0x00FFBBE9, 0x00B7FFB6, 0x00FFB9BA, 0x00B5FFE5};

class WebBrowserFind : public PavexTesting::ThrowingContracts {
protected:
    // Replaces the earlier list instead of adding to it, so one find object can be used with
    // several lists in a test.
    static void Keywords(TWebBrowserFind2& find, std::initializer_list<const char*> words)
    {
        find.Keywords().Clear();
        for (const char* word : words)
            find.Keywords().Add(word);
    }
    static std::string Html(TestBrowser& browser) { return Platform::NarrowToUtf8(browser.Document().Html()); }
    static std::string Selected(TestDocument& document)
    {
        return Platform::NarrowToUtf8(document.TextOf(document.SelectionStart(), document.SelectionEnd()));
    }
    // Counts occurrences that do not overlap, going on behind each match. The part must not be
    // empty, as the search would then stay at one position for ever.
    static std::size_t Count(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }
};

TEST_F(WebBrowserFind, TheSpanAroundAnOccurrence)
{
    auto browser = TestBrowser::OpenHtml("<html><body><p>Black art &amp; more</p></body></html>");
    TWebBrowserFind2 find(browser.Get());
    Keywords(find, {"art"});
    // The result is the number of occurrences marked. The third argument asks for whole words and
    // the fourth for matching case.
    EXPECT_EQ(find.Highlight(clBlack, DEFAULT_COLORS, true, false), 1);
    EXPECT_EQ(Html(*browser), "<html><body><p>Black <span style=\"color: #000000; background:#FFFDB2 \">art</span> "
                              "&amp; more</p></body></html>");
    // Marking changes the markup but not a character of the visible text, so offsets found before
    // remain right afterwards.
    EXPECT_EQ(Platform::NarrowToUtf8(browser->Document().Text()), "Black art & more");
    // Again: wrapped once more.
    EXPECT_EQ(find.Highlight(clBlack, DEFAULT_COLORS, true, false), 1);
    // The search works on the text and does not notice earlier spans, so repeated calls pile up
    // markup around the same word.
    EXPECT_EQ(Count(Html(*browser), "<span"), 2u);
    // The occurrence's own markup goes in the span.
    Keywords(find, {"& more"});
    // The keyword is compared with the decoded text, "& more", yet the span must receive the
    // source, "&amp; more". Pasting the decoded text would change the page's markup.
    EXPECT_EQ(find.Highlight(clBlack, DEFAULT_COLORS, false, false), 1);
    EXPECT_NE(Html(*browser).find("background:#FFFDB2 \">&amp; more</span>"), std::string::npos) << Html(*browser);
}

TEST_F(WebBrowserFind, OneCharacterKeywordsAreNeverFound)
{
    auto browser = TestBrowser::OpenHtml("<body>a b a</body>");
    TWebBrowserFind2 find(browser.Get());
    // Both ways of searching pass over such keywords, stepping and marking alike, and the page
    // keeps its markup unchanged.
    Keywords(find, {"a", "b"});
    find.Reset();
    find.SetSearchFlags(TWebBrowserFind2::sfSelect);
    EXPECT_FALSE(find.FindNext());
    EXPECT_EQ(find.Highlight(clBlack, DEFAULT_COLORS, false, false), 0);
    EXPECT_EQ(Html(*browser), "<body>a b a</body>");
}

TEST_F(WebBrowserFind, WholeWords)
{
    auto browser = TestBrowser::OpenHtml("<body>art party (art) x <b>art</b></body>");
    TWebBrowserFind2 find(browser.Get());
    Keywords(find, {"art"});
    find.Reset();
    // With sfSelect a hit becomes the document's selection, which is how the loop below learns
    // where it was.
    find.SetSearchFlags(TWebBrowserFind2::sfWholeWord | TWebBrowserFind2::sfSelect);
    std::vector<std::size_t> starts;
    // The visible text is "art party (art) x art", without the b tags, so the hits start at 0, 11
    // and 18. The "art" at 5 has a "p" before it and is left out.
    while (find.FindNext())
        starts.push_back(browser->Document().SelectionStart());
    // At the page's start, in parentheses, at its end; not in "party".
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 11, 18}));
    // Each hit was also scrolled into view, once.
    EXPECT_EQ(browser->Document().scrolls.size(), 3u);

    auto whole = TestBrowser::OpenHtml("<body>art party (art) x <b>art</b></body>");
    TWebBrowserFind2 wholeFind(whole.Get());
    Keywords(wholeFind, {"art"});
    EXPECT_EQ(wholeFind.Highlight(clBlack, DEFAULT_COLORS, true, false), 3);
    auto any = TestBrowser::OpenHtml("<body>art party (art) x <b>art</b></body>");
    TWebBrowserFind2 anyFind(any.Get());
    Keywords(anyFind, {"art"});
    // Without the whole-word rule the "art" inside "party" counts as well, making four.
    EXPECT_EQ(anyFind.Highlight(clBlack, DEFAULT_COLORS, false, false), 4);

    // Word starts: "art" begins "artist" but not "party".
    auto starts2 = TestBrowser::OpenHtml("<body>party artist</body>");
    TWebBrowserFind2 startFind(starts2.Get());
    Keywords(startFind, {"art"});
    // The flag set here still holds during Highlight although its whole-word argument is false.
    startFind.SetSearchFlags(TWebBrowserFind2::sfWordStart);
    EXPECT_EQ(startFind.Highlight(clBlack, DEFAULT_COLORS, false, false), 1);
    EXPECT_NE(Html(*starts2).find("party <span"), std::string::npos);

    // Per keyword: only a marked keyword must be a whole word.
    auto marked = TestBrowser::OpenHtml("<body>party art apart</body>");
    TWebBrowserFind2 markedFind(marked.Get());
    // The mark is stored as the object that goes with the keyword in the list, so the rule travels
    // with that one word.
    markedFind.Keywords().AddObject("art", TWebBrowserFind2::WholeWordMark());
    markedFind.Keywords().Add("par");
    markedFind.SetSearchFlags(TWebBrowserFind2::sfKeywordWholeWord);
    // The marked "art" counts once, as a word of its own. The unmarked "par" counts in "party" and
    // "apart", even though the whole-word argument is true: with sfKeywordWholeWord the marks
    // decide, not the argument.
    EXPECT_EQ(markedFind.Highlight(clBlack, DEFAULT_COLORS, true, false), 1 + 2);
}

TEST_F(WebBrowserFind, MatchCase)
{
    auto browser = TestBrowser::OpenHtml("<body>Art art ART</body>");
    TWebBrowserFind2 find(browser.Get());
    Keywords(find, {"art"});
    // Only the lower-case word matches exactly. The second call ignores case and finds the three
    // words again, including the one that already stands in a span.
    EXPECT_EQ(find.Highlight(clBlack, DEFAULT_COLORS, true, true), 1);
    EXPECT_EQ(find.Highlight(clBlack, DEFAULT_COLORS, true, false), 3);
}

TEST_F(WebBrowserFind, ColoursByKeyword)
{
    std::string page = "<body>";
    std::vector<std::string> words;
    // Builds "aax", "bbx" and so on up to "kkx". None is part of another, so each is found exactly
    // once.
    for (int i = 0; i < 11; ++i) {
        words.push_back(std::string(2, static_cast<char>('a' + i)) + "x");
        page += words.back() + " ";
    }
    page += "</body>";
    auto browser = TestBrowser::OpenHtml(page);
    TWebBrowserFind2 find(browser.Get());
    for (const std::string& word : words)
        find.Keywords().Add(word);
    EXPECT_EQ(find.Highlight(clBlack, DEFAULT_COLORS, true, false), 11);
    const std::string html = Html(*browser);
    for (int i = 0; i < 11; ++i) {
        // The colours are used in turn: the eleventh keyword, index 10, gets colour 10 % 10 = 0
        // again. That is why the first colour is counted twice below.
        const std::string span = "background:" + TWebBrowserFind2::HTMLColor(DEFAULT_COLORS[i % 10]) + " \">" + words[i];
        EXPECT_NE(html.find(span), std::string::npos) << words[i];
    }
    EXPECT_EQ(Count(html, "#FFFDB2"), 2u);

    auto single = TestBrowser::OpenHtml(page);
    TWebBrowserFind2 singleFind(single.Get());
    for (const std::string& word : words)
        singleFind.Keywords().Add(word);
    // A list of one colour serves for all the keywords. Maroon text on this background is readable
    // enough to stay, so it appears unchanged in the eleven spans.
    EXPECT_EQ(singleFind.Highlight(clMaroon, {0x00B9F7FF}, true, false), 11);
    EXPECT_EQ(Count(Html(*single), "<span style=\"color: #800000; background:#FFF7B9 \">"), 11u);
}

TEST_F(WebBrowserFind, ContrastColours)
{
    // Maroon on the pale yellow stays maroon; black on dark blue is white.
    EXPECT_EQ(TWebBrowserFind2::ContrastColor(clMaroon, 0x00B9F7FF), clMaroon);
    EXPECT_EQ(TWebBrowserFind2::ContrastColor(clBlack, clNavy), RGB(255, 255, 255));
    EXPECT_EQ(TWebBrowserFind2::ContrastColor(clBlack, 0x00B2FDFF), clBlack);
    // Middle lightness: by the background's green.
    EXPECT_EQ(TWebBrowserFind2::ContrastColor(RGB(128, 128, 128), RGB(0, 255, 0)), clBlack);
    EXPECT_EQ(TWebBrowserFind2::ContrastColor(RGB(128, 128, 128), RGB(255, 0, 0)), RGB(255, 255, 255));
    // Agrees with the mean of the largest and smallest part, (255 + 185) / 2 = 220, carried from a
    // scale of 255 to one of 240: 220 * 240 / 255 = 207, rounded down.
    EXPECT_EQ(TWebBrowserFind2::Lightness(RGB(255, 247, 185)), 207);
    EXPECT_EQ(TWebBrowserFind2::HTMLColor(0x00B2FDFF), "#FFFDB2");
    EXPECT_EQ(TWebBrowserFind2::HTMLColor(clMaroon), "#800000");
}

TEST_F(WebBrowserFind, AFrameHoldingAFrame)
{
    auto browser = TestBrowser::OpenFile(FRAMES + "/top.html");
    TWebBrowserFind2 find(browser.Get());
    Keywords(find, {"art"});
    find.Reset();
    // Reset collects the documents from the top down: 0 is the page, 1 its frame, 2 the frame
    // inside that one.
    ASSERT_EQ(find.DocumentCount(), 3);
    TestDocument& middle = browser->Document().Frames().at(0)->Document();
    TestDocument& inner = middle.Frames().at(0)->Document();
    // A test document has several interfaces as bases, so the pointer is first converted to the
    // one that the find object hands out.
    EXPECT_EQ(find.Document(1), static_cast<Platform::IHTMLDocument2*>(&middle));
    EXPECT_EQ(find.Document(2), static_cast<Platform::IHTMLDocument2*>(&inner));

    // Forwards through the three documents, each once.
    find.SetSearchFlags(10);
    std::vector<std::pair<int, std::string>> found;
    while (find.FindNext()) {
        // Selections are kept per document and their offsets count from that document's start, so
        // the hit must be read from the document in which the search stands now.
        TestDocument& document = find.CurrentDocument() == 0 ? browser->Document()
                                 : find.CurrentDocument() == 1 ? middle
                                                               : inner;
        // Takes one character on either side to tell the hits apart. This needs a hit that does
        // not start at 0: the unsigned offset would wrap around and the text come back empty.
        found.emplace_back(find.CurrentDocument(), Platform::NarrowToUtf8(document.TextOf(document.SelectionStart() - 1,
                                                                                          document.SelectionEnd() + 1)));
    }
    EXPECT_EQ(found, (std::vector<std::pair<int, std::string>>{
                         {0, " art."}, {0, " art "}, {1, " art,"}, {1, "(art)"}, {2, " art\n"}}));

    // Backwards from each document's own selection: the occurrences before
    // them in the middle document, then in the top one.
    find.SetSearchFlags(11);
    std::vector<int> documents;
    while (find.FindNext())
        documents.push_back(find.CurrentDocument());
    EXPECT_EQ(documents, (std::vector<int>{1, 0}));

    // Backwards from the top document without selection: its occurrences,
    // last first, then it stops there (the frames are not searched).
    auto fresh = TestBrowser::OpenFile(FRAMES + "/top.html");
    TWebBrowserFind2 backwards(fresh.Get());
    Keywords(backwards, {"art"});
    backwards.Reset();
    backwards.SetSearchFlags(11);
    std::vector<std::size_t> starts;
    while (backwards.FindNext())
        starts.push_back(fresh->Document().SelectionStart());
    // The two hits of the top document come last first. The frame's selection still ends at 0,
    // which shows that the search did not enter it.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_GT(starts[0], starts[1]);
    EXPECT_EQ(backwards.CurrentDocument(), 0);
    EXPECT_EQ(fresh->Document().Frames().at(0)->Document().SelectionEnd(), 0u);

    auto highlighted = TestBrowser::OpenFile(FRAMES + "/top.html");
    TWebBrowserFind2 marker(highlighted.Get());
    Keywords(marker, {"art"});
    // Two in the top page, two in the middle and one in the innermost, each marked in its own
    // document as the counts below confirm.
    EXPECT_EQ(marker.Highlight(clBlack, DEFAULT_COLORS, true, false), 5);
    TestDocument& markedMiddle = highlighted->Document().Frames().at(0)->Document();
    EXPECT_EQ(Count(Platform::NarrowToUtf8(highlighted->Document().Html()), "<span"), 2u);
    EXPECT_EQ(Count(Platform::NarrowToUtf8(markedMiddle.Html()), "<span"), 2u);
    EXPECT_EQ(Count(Platform::NarrowToUtf8(markedMiddle.Frames().at(0)->Document().Html()), "<span"), 1u);
    // The title's "art" is no text of the page.
    EXPECT_NE(Platform::NarrowToUtf8(highlighted->Document().Html()).find("<title>art top</title>"), std::string::npos);
}

TEST_F(WebBrowserFind, FrameSetsAndCycles)
{
    auto frames = TestBrowser::OpenFile(FRAMES + "/frameset.html");
    TWebBrowserFind2 find(frames.Get());
    Keywords(find, {"art"});
    find.Reset();
    // The frame set itself counts as a document, followed by those in its frames, nested ones
    // included.
    EXPECT_EQ(find.DocumentCount(), 4);
    find.SetSearchFlags(10);
    ASSERT_TRUE(find.FindNext());
    // A document without a body offers no text to search, so the search passes over number 0 and
    // goes on instead of ending there.
    EXPECT_EQ(find.CurrentDocument(), 1); // the frame set has no body
    EXPECT_EQ(find.Highlight(clBlack, DEFAULT_COLORS, true, false), 1 + 2 + 1);

    // A page that frames itself ends, its nesting bounded.
    auto cycle = TestBrowser::OpenFile(FRAMES + "/cycle.html");
    TWebBrowserFind2 cycleFind(cycle.Get());
    Keywords(cycleFind, {"art"});
    cycleFind.Reset();
    // The top page stands at depth 0 and is not counted in the limit, hence one more document than
    // there are levels below it. Each of them holds one hit.
    EXPECT_EQ(cycleFind.DocumentCount(), TWebBrowserFind2::MAX_FRAME_DEPTH + 1);
    EXPECT_EQ(cycleFind.Highlight(clBlack, DEFAULT_COLORS, true, false), TWebBrowserFind2::MAX_FRAME_DEPTH + 1);
}

TEST_F(WebBrowserFind, TheNextSearchStartsOneCharacterAfterTheSelection)
{
    auto browser = TestBrowser::OpenHtml("<body>art art art</body>");
    TWebBrowserFind2 find(browser.Get());
    Keywords(find, {"art"});
    find.Reset();
    find.SetSearchFlags(10);
    // The text has its words at 0, 4 and 8. With the one at 4 selected, the next search begins at
    // 5 and finds 8.
    browser->Document().Select(4, 7);
    ASSERT_TRUE(find.FindNext());
    EXPECT_EQ(browser->Document().SelectionStart(), 8u);
    // A selection inside an occurrence: the rest of it is not found.
    browser->Document().Select(0, 1);
    ASSERT_TRUE(find.FindNext());
    EXPECT_EQ(browser->Document().SelectionStart(), 4u);
    // Backwards from the second: the first.
    find.SetSearchFlags(11);
    ASSERT_TRUE(find.FindNext());
    EXPECT_EQ(browser->Document().SelectionStart(), 0u);
    EXPECT_FALSE(find.FindNext());
    // No documents before Reset: nothing.
    TWebBrowserFind2 fresh(browser.Get());
    Keywords(fresh, {"art"});
    // The list of documents is filled by Reset, not by the constructor. Until then the index is -1
    // and a search finds nothing instead of failing.
    EXPECT_EQ(fresh.CurrentDocument(), -1);
    EXPECT_FALSE(fresh.FindNext());
    // A browser is required from the start, and its absence is reported as a broken precondition.
    PAVEX_EXPECT_THROW_TEXT(TWebBrowserFind2(nullptr), EPavexAssertionFailed, "PRE: WebBrowser property must be set.");
}

TEST_F(WebBrowserFind, TheNearestOfSeveralKeywords)
{
    // The keywords are listed in another order than the page has them. The hit nearest to the
    // current position wins, so the results follow the page and not the list.
    auto browser = TestBrowser::OpenHtml("<body>one two three two one</body>");
    TWebBrowserFind2 find(browser.Get());
    Keywords(find, {"three", "two", "one"});
    find.Reset();
    find.SetSearchFlags(10);
    std::vector<std::string> order;
    while (find.FindNext())
        order.push_back(Selected(browser->Document()));
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three", "two", "one"}));
}

// Whole-word occurrences of a keyword in a text, counted without the
// document interfaces: the text in the system code page, lower case.
std::size_t WholeWordCount(const std::u16string& text, const std::string& keyword)
{
    // The text becomes bytes because IsDelimiter judges a single byte. The keyword given must
    // already be in lower case, as only the text is converted.
    std::string bytes = Platform::NarrowToAnsi(text);
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    std::size_t count = 0;
    for (std::size_t at = bytes.find(keyword); at != std::string::npos;) {
        // The cast matters for bytes from 0x80 on, which would be negative where char is signed.
        // The start and end of the text count as word boundaries too.
        const bool before = at == 0 || TWebBrowserFind2::IsDelimiter(static_cast<unsigned char>(bytes[at - 1]));
        const std::size_t end = at + keyword.size();
        const bool after = end == bytes.size() || TWebBrowserFind2::IsDelimiter(static_cast<unsigned char>(bytes[end]));
        if (before && after) {
            ++count;
            // A counted word is left behind entirely, while a rejected place moves on by just one
            // character, because a proper occurrence may begin inside the rejected one.
            at = bytes.find(keyword, end);
        } else {
            at = bytes.find(keyword, at + 1);
        }
    }
    return count;
}

TEST_F(WebBrowserFind, PagesOfThePythonDocumentation)
{
    const std::string root = "/usr/share/doc/python3.11/html";
    // These pages come from an installed package, so the test is skipped where they are missing.
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "python3.11-doc is not installed";
    const std::vector<std::pair<std::string, std::vector<std::string>>> pages = {
        {"/library/string.html", {"string", "format", "the"}},
        {"/tutorial/introduction.html", {"python", "numbers", "list"}},
        {"/library/os.path.html", {"path", "return", "true"}},
        {"/reference/datamodel.html", {"object", "method"}},
    };
    for (const auto& [page, words] : pages) {
        auto browser = TestBrowser::OpenFile(root + page);
        const std::u16string text = browser->Document().Text();
        // An empty or badly parsed page would make the comparisons below pass with nothing in
        // them.
        ASSERT_GT(text.size(), 1000u) << page;
        std::size_t expected = 0;
        TWebBrowserFind2 find(browser.Get());
        for (const std::string& word : words) {
            // The counts can be added up because whole-word hits of different keywords cannot
            // cover the same letters.
            expected += WholeWordCount(text, word);
            find.Keywords().Add(word);
        }
        const std::int32_t marked = find.Highlight(clBlack, DEFAULT_COLORS, true, false);
        EXPECT_EQ(static_cast<std::size_t>(marked), expected) << page;
        EXPECT_GT(marked, 10) << page;
        // The pasted spans must carry the original source of each hit. A lost or twice-decoded
        // character reference would show here as changed text.
        EXPECT_EQ(browser->Document().Text(), text) << page;
        // The pages may hold spans of their own, so the search text includes the beginning of the
        // style that marking writes.
        EXPECT_EQ(Count(Platform::NarrowToUtf8(browser->Document().Html()), "<span style=\"color: "),
                  static_cast<std::size_t>(marked))
            << page;
    }
    // Stepping through a page finds the same occurrences.
    auto browser = TestBrowser::OpenFile(root + "/library/os.path.html");
    const std::size_t expected = WholeWordCount(browser->Document().Text(), "path");
    TWebBrowserFind2 find(browser.Get());
    Keywords(find, {"path"});
    find.Reset();
    find.SetSearchFlags(10);
    std::size_t steps = 0;
    std::size_t previous = 0;
    // The second condition stops a search that keeps finding something. The loop then ends with
    // one step too many, and the final comparison fails instead of the test hanging.
    while (find.FindNext() && steps <= expected) {
        // Each hit must lie behind the previous one, so a repeated hit is noticed even if the
        // total happens to be right.
        EXPECT_TRUE(steps == 0 || browser->Document().SelectionStart() > previous);
        previous = browser->Document().SelectionStart();
        ++steps;
    }
    EXPECT_EQ(steps, expected);
}

// ---- the top-level browser ----------------------------------------------------------

TEST_F(WebBrowserFind, TopLevelBrowsers)
{
    auto plain = TestBrowser::OpenHtml("<body>x</body>");
    // A browser that is in no frame is its own top level.
    EXPECT_EQ(TopLevelBrowser(plain.Get()).Get(), static_cast<Platform::IWebBrowser2*>(plain.Get()));

    auto frames = TestBrowser::OpenFile(FRAMES + "/frameset.html");
    // The second frame of the set is the one that holds a frame itself, which allows a climb of
    // one level and one of two.
    TestBrowser* middle = frames->Document().Frames().at(1);
    TestBrowser* inner = middle->Document().Frames().at(0);
    EXPECT_EQ(TopLevelBrowser(middle).Get(), static_cast<Platform::IWebBrowser2*>(frames.Get()));
    EXPECT_EQ(TopLevelBrowser(inner).Get(), static_cast<Platform::IWebBrowser2*>(frames.Get()));
    PAVEX_EXPECT_THROW_TEXT(TopLevelBrowser(nullptr), EPavexAssertionFailed, "PRE: Assigned(ABrowser)");
}

// Windows whose parents form a cycle longer than one.
class CycleWindow final : public Platform::IHTMLWindow2, public Platform::IServiceProvider {
public:
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        // The two bases lie at different addresses, so each interface needs its own conversion.
        // IUnknown is given through the same base every time, because COM compares those pointers
        // to tell whether two objects are the same.
        if (iid == Platform::IID_IServiceProvider)
            *object = static_cast<Platform::IServiceProvider*>(this);
        else if (iid == Platform::IID_IUnknown || iid == Platform::IID_IHTMLWindow2)
            *object = static_cast<Platform::IHTMLWindow2*>(this);
        else
            return Platform::E_NOINTERFACE;
        return Platform::S_OK;
    }
    // The counts are fixed and nothing is ever deleted here: the windows live on the test's stack
    // and not by their references.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    Platform::HRESULT GetTypeInfoCount(std::uint32_t*) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT GetTypeInfo(std::uint32_t, Platform::LCID, Platform::ITypeInfo**) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT GetIDsOfNames(Platform::REFIID, Platform::OLECHAR**, std::uint32_t, Platform::LCID,
                                    Platform::DISPID*) override
    {
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT Invoke(Platform::DISPID, Platform::REFIID, Platform::LCID, std::uint16_t, Platform::DISPPARAMS*,
                             Platform::VARIANT*, Platform::EXCEPINFO*, std::uint32_t*) override
    {
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT get_parent(Platform::IHTMLWindow2** parent) override
    {
        // Counts how often the climb passed through this window.
        ++steps;
        *parent = other;
        return Platform::S_OK;
    }
    Platform::HRESULT get_document(Platform::IHTMLDocument2**) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT QueryService(Platform::REFGUID, Platform::REFIID iid, void** object) override
    {
        // Whatever the service asked for, the browser of the test page answers, so the climb ends
        // with a usable browser wherever it stops.
        return browser->QueryInterface(iid, object);
    }

    // This pointer and the next are borrowed and must be set before the window is used, as the
    // methods do not check them.
    CycleWindow* other = nullptr;
    TestBrowser* browser = nullptr;
    int steps = 0;
};

TEST_F(WebBrowserFind, ACycleOfWindowsEnds)
{
    auto page = TestBrowser::OpenHtml("<body>x</body>");
    CycleWindow a;
    CycleWindow b;
    a.other = &b;
    b.other = &a;
    a.browser = b.browser = page.Get();
    // Puts the two windows in place of the page's own window, so that the climb starts inside the
    // cycle.
    page->Document().parentWindowOverride = &a;
    EXPECT_EQ(TopLevelBrowser(page.Get()).Get(), static_cast<Platform::IWebBrowser2*>(page.Get()));
    // The climb alternates between the windows, so their counts add up to exactly the limit: it
    // was the limit that ended it.
    EXPECT_EQ(a.steps + b.steps, MAX_PARENT_STEPS);
    // The page must not keep a pointer to a window of this test, because both are destroyed before
    // the page is.
    page->Document().parentWindowOverride = nullptr;
}

} // namespace WebBrowserFindTest
