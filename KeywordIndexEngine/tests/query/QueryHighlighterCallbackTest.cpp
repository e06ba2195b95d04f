// The HTML highlighting callback byte for byte on small pages (META
// refresh, stop-word queries, phrase boundaries, words cut by markup, skip
// regions, limits, tag pairs, word forms, output charsets, active content),
// and over every page of the Python 3.11 documentation: written without a
// query a page keeps its outline, highlighting then removing the highlight
// tags gives back the page so written, and memory stays flat on one page
// made of all of them.

#include <KeywordIndexEngine/QueryHighlighterCallback.h>

#include "ActiveContentCheck.h"
#include "HighlightedPageSupport.h"
#include "QueryCorpus.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskHtmlEntities.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace HighlighterTestSupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC reports a sanitizer through macros, clang through __has_feature. The feature test has an #if
// of its own because a preprocessor without __has_feature could not parse the call. The flag only
// decides whether the memory measurement of the documentation test runs.
constexpr bool UNDER_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool UNDER_SANITIZER = true;
#else
constexpr bool UNDER_SANITIZER = false;
#endif
#else
constexpr bool UNDER_SANITIZER = false;
#endif

using Tolvan::QueryHighlighterCallback;
using VorskLanguage::Language;
using VorskLanguage::StopWords;
using Phrases = QueryHighlighterCallback::Phrases;
using Phrase = QueryHighlighterCallback::Phrase;
using TagPairs = std::vector<QueryHighlighterCallback::TagPair>;

// Settings of one rendering. A test changes the fields it is about and leaves the rest: one em
// pair, UTF-8 in and out, no stemming, accents that count.
struct Options {
    TagPairs tags{{u"<em>", u"</em>"}};
    Vorsk::CHARSET input = Vorsk::CHARSET_UTF8;
    Vorsk::CHARSET output = Vorsk::CHARSET_UTF8;
    Language::StemmingType stemming = Language::NO_STEMMING;
    StopWords stopWords{true};
    bool ignoreAccents = false;
};

// An output that keeps only the number of bytes written.
class CountingSink : public Vorsk::ByteStreamBuf {
public:
    std::uint64_t written = 0;

protected:
    // Reports the full count, so the writer sees no short write although the bytes are thrown
    // away.
    std::uint32_t vPut(const void*, std::uint32_t count) override
    {
        written += count;
        return count;
    }
};

void RunHighlighter(Vorsk::BinaryStreamBuf& in, const Phrases& phrases, const Options& options,
                    Vorsk::BinaryStreamBuf& out)
{
    // The parser reads from in and drives the callback, which writes to out. Both objects end with
    // this function, so a caller looks at out after they are gone.
    VorskParser::HtmlStreamParserT<char> parser(options.input, in);
    QueryHighlighterCallback callback(out, options.output, phrases, options.tags, options.stemming,
                                      options.stopWords, options.ignoreAccents);
    parser.Parse(callback);
}

std::string Highlight(const std::string& page, const Phrases& phrases, const Options& options = Options())
{
    Vorsk::ByteStreamBuf in(page);
    Vorsk::ByteStreamBuf out;
    RunHighlighter(in, phrases, options, out);
    return out.Bytes();
}

std::string Repeat(const std::string& text, std::size_t count)
{
    std::string result;
    for (std::size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

using HighlightedPageSupport::Outline;
using HighlightedPageSupport::PythonPages;
using HighlightedPageSupport::ReadFile;
using HighlightedPageSupport::Reading;
using HighlightedPageSupport::ReplaceAll;
using HighlightedPageSupport::Utf8;

// Reads one field of the process status in KiB. From a line such as VmRSS: 1234 kB the name is cut
// off, and stoul skips the blanks, takes 1234 and stops at the unit. Zero means that the file or
// the field is not there.
std::size_t StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoul(line.substr(std::string(field).size()));
    return 0;
}


TEST(QueryHighlighterCallback, MetaRefreshIsDroppedInAnyCaseOtherMetaStays)
{
    const std::string head = "<html><head><meta name=\"robots\" content=\"none\">";
    const std::string tail = "</head><body>quick fox</body></html>";
    // The spellings differ in case, in quoting and in blanks inside the value; the last has no
    // content attribute and is dropped as well.
    for (const std::string refresh : {"<META HTTP-EQUIV=\" Refresh \" content=\"5; url=x\">",
                                      "<meta http-equiv=refresh content=0>", "<Meta Http-Equiv='REFRESH'>"}) {
        EXPECT_EQ(Highlight(head + refresh + tail, {}), head + tail) << refresh;
        EXPECT_EQ(Highlight(head + refresh + tail, {{u"fox"}}),
                  head + "</head><body>quick <em>fox</em></body></html>")
            << refresh;
    }
    const std::string other = "<meta http-equiv=\"content-type\" content=\"text/html\">";
    EXPECT_EQ(Highlight(head + other + tail, {}), head + other + tail);
}

TEST(QueryHighlighterCallback, StopWordOnlyQueryWritesThePageUnhighlighted)
{
    // Its tags written anew, its text as it was, the comment gone.
    const std::string page = "<p class=x>The &amp; and a &#102;ox&nbsp;<b>the</b><!-- the --></p>";
    const std::string written = "<p class=\"x\">The &amp; and a &#102;ox&nbsp;<b>the</b></p>";
    // Three ways to have nothing to highlight: phrases of stop words only (Or shows that case does
    // not matter), no phrases, and a phrase without tag pairs. In the last the page does hold fox,
    // spelled with a character reference, so only the empty pair list keeps it plain.
    EXPECT_EQ(Highlight(page, {{u"the", u"and"}, {u"Or"}}), written);
    EXPECT_EQ(Highlight(page, {}), written);
    Options noPairs;
    noPairs.tags.clear();
    EXPECT_EQ(Highlight(page, {{u"fox"}}, noPairs), written);
}

TEST(QueryHighlighterCallback, PhrasesCrossLayoutTagsButNotParagraphs)
{
    // A matched phrase gets a pair around each of its words and not one around the whole, so
    // highlight tags do not cross the page's own. Line breaks, bold and table cells leave words
    // neighbours; a paragraph tag, opening or closing, separates them, as does a word in between,
    // but not an ampersand. A matched word spelled with a character reference comes out in plain
    // letters, while the text around it keeps its escapes.
    const Phrases phrase{{u"quick", u"fox"}};
    const struct {
        std::string page;
        std::string expected;
    } cases[] = {
        {"quick fox", "<em>quick</em> <em>fox</em>"},
        {"Quick, fox!", "<em>Quick</em>, <em>fox</em>!"},
        {"quick<br>fox", "<em>quick</em><br><em>fox</em>"},
        {"quick <b>fox</b>", "<em>quick</em> <b><em>fox</em></b>"},
        {"<td>quick</td><td>fox</td>", "<td><em>quick</em></td><td><em>fox</em></td>"},
        {"quick<p>fox", "quick<p>fox"},
        {"quick</p>fox", "quick</p>fox"},
        {"quick brown fox", "quick brown fox"},
        {"quick &amp; fox", "<em>quick</em> &amp; <em>fox</em>"},
        {"&#113;uick fox &lt;", "<em>quick</em> <em>fox</em> &lt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Highlight(c.page, phrase), c.expected) << c.page;
}

TEST(QueryHighlighterCallback, WordCutByMarkupIsHighlightedPiecewise)
{
    // Bold, italic and strong do not end a word, so hig and hlight are matched as one. Each piece
    // then takes a pair inside its own element, which keeps the nesting right.
    EXPECT_EQ(Highlight("a hig<b>hlight</b> b", {{u"highlight"}}),
              "a <em>hig</em><b><em>hlight</em></b> b");
    EXPECT_EQ(Highlight("hig<i>hli</i><strong>ght</strong>", {{u"highlight"}}),
              "<em>hig</em><i><em>hli</em></i><strong><em>ght</em></strong>");
    // Other tags end the word.
    EXPECT_EQ(Highlight("hig<span>hlight</span>", {{u"highlight"}}), "hig<span>hlight</span>");
}

TEST(QueryHighlighterCallback, NothingIsHighlightedInSkipRegions)
{
    // Fox must stay plain in titles, style and options, and goes with the scripts. The text after
    // the select and after the second title is highlighted again: a region ends with its element.
    const std::string page = "<html><head><title>fox</title><script>fox</script><style>fox</style></head>"
                             "<body><select><option>fox<option>fox</select> fox <title>fox</title>fox"
                             "<script>var fox;</script></body></html>";
    EXPECT_EQ(Highlight(page, {{u"fox"}}),
              "<html><head><title>fox</title><style>fox</style></head>"
              "<body><select><option>fox<option>fox</select> <em>fox</em> <title>fox</title><em>fox</em>"
              "</body></html>");
    // A head without its end closes at the body; text in regions stays raw.
    EXPECT_EQ(Highlight("<head>fox &amp;<body>fox &amp;", {{u"fox"}}), "<head>fox &amp;<body><em>fox</em> &amp;");
}

TEST(QueryHighlighterCallback, TwentyPhrasesOfFifteenWordsAtMost)
{
    Phrases many;
    // One-word phrases ka to ky. With the long phrase put before them they are entries 1 to 25,
    // more than the limit of twenty leaves room for.
    for (int i = 0; i < 25; ++i)
        many.push_back({u"k" + std::u16string(1, static_cast<char16_t>(u'a' + i))});
    Phrase longPhrase;
    for (int i = 0; i < 17; ++i)
        longPhrase.push_back(u"x" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    many.insert(many.begin(), longPhrase);
    Phrases cleaned;
    QueryHighlighterCallback::CleanQuery(many, StopWords(true), cleaned);
    // An ASSERT, because the next checks index into the list. The long phrase takes entry 0 and ka
    // to ks fill entries 1 to 19, so kt is the first to fall out.
    ASSERT_EQ(cleaned.size(), 20u);
    EXPECT_EQ(cleaned[0].size(), 15u);
    EXPECT_EQ(cleaned[19], Phrase{u"ks"});
    // Phrase 20 (index 19) is highlighted, phrase 21 is not; the first 15
    // words of the long phrase match without the 16th.
    EXPECT_EQ(Highlight("ks kt", many), "<em>ks</em> kt");
    std::string words;
    std::string expected;
    for (int i = 0; i < 15; ++i) {
        words += std::string(i ? " " : "") + "x" + static_cast<char>('a' + i);
        expected += std::string(i ? " " : "") + "<em>x" + static_cast<char>('a' + i) + "</em>";
    }
    EXPECT_EQ(Highlight(words + " zz", many), expected + " zz");
    // Phrases of stop words only go; the others keep their stop words.
    QueryHighlighterCallback::CleanQuery({{u"The", u"An"}, {u"the", u"fox"}}, StopWords(true), cleaned);
    // The list still held twenty phrases from the call above, so this also shows that CleanQuery
    // replaces its output and does not add to it.
    EXPECT_EQ(cleaned, (Phrases{{u"the", u"fox"}}));
}

TEST(QueryHighlighterCallback, TagPairsAlternateByPhrase)
{
    Options options;
    // A phrase takes the pair at its index modulo 2: phrases 0, 2 and 4 get x, 1 and 3 get y. In
    // the second query a1 b2 (phrase 1) beats a1 alone, so both words get y; b2 c3 (phrase 2)
    // matches too, but b2 has its pair already and x goes to c3 only.
    options.tags = {{u"<x>", u"</x>"}, {u"<y>", u"</y>"}};
    EXPECT_EQ(Highlight("a1 b2 c3 d4 e5", {{u"a1"}, {u"b2"}, {u"c3"}, {u"d4"}, {u"e5"}}, options),
              "<x>a1</x> <y>b2</y> <x>c3</x> <y>d4</y> <x>e5</x>");
    // The longest phrase wins at a position; a word keeps its first pair.
    EXPECT_EQ(Highlight("a1 b2 c3", {{u"a1"}, {u"a1", u"b2"}, {u"b2", u"c3"}}, options),
              "<y>a1</y> <y>b2</y> <x>c3</x>");
}

TEST(QueryHighlighterCallback, WordFormsFollowTheIndex)
{
    // Stop words match each other.
    EXPECT_EQ(Highlight("cat in the hat", {{u"cat", u"on", u"an", u"hat"}}),
              "<em>cat</em> <em>in</em> <em>the</em> <em>hat</em>");
    // The page now has a where it had the. The one-letter word does not fill the place of an, and
    // the phrase is not found.
    EXPECT_EQ(Highlight("cat in a hat", {{u"cat", u"on", u"an", u"hat"}}), "cat in a hat");
    // Stemming.
    Options porter;
    // The Porter stemmer reduces connections and Connected to connect, so they meet; without
    // stemming the same query finds nothing.
    porter.stemming = Language::PORTER_STEMMING;
    EXPECT_EQ(Highlight("Connected.", {{u"connections"}}, porter), "<em>Connected</em>.");
    EXPECT_EQ(Highlight("Connected.", {{u"connections"}}), "Connected.");
    // Accents: kept listed accents unless the user ignores them.
    EXPECT_EQ(Highlight("un caf&eacute;", {{u"cafe"}}), "un caf&eacute;");
    Options fold;
    // Folding serves the comparison only: the page's word keeps its accent in the output, here as
    // an entity.
    fold.ignoreAccents = true;
    EXPECT_EQ(Highlight("un caf&eacute;", {{u"cafe"}}, fold), "un <em>caf&eacute;</em>");
    EXPECT_EQ(Highlight("un CAFÉ", {{u"café"}}), "un <em>CAF&Eacute;</em>");
}

TEST(QueryHighlighterCallback, OutputInUtf8AndCodePage1252)
{
    const std::string page = "<p title=\"caf\xC3\xA9\">fox caf\xC3\xA9</p>";
    Options options;
    // The tag holds an é so that its conversion shows: C3 A9 in UTF-8 and E9 in code page 1252,
    // like the attribute value. The é in the text leaves as an entity when there is a query, even
    // in a word that does not match, and as a plain byte when there is none.
    options.tags = {{u"<b title=\u00e9>", u"</b>"}};
    EXPECT_EQ(Highlight(page, {{u"fox"}}, options),
              "<p title=\"caf\xC3\xA9\"><b title=\xC3\xA9>fox</b> caf&eacute;</p>");
    options.output = Vorsk::CHARSET_CP1252;
    EXPECT_EQ(Highlight(page, {{u"fox"}}, options), "<p title=\"caf\xE9\"><b title=\xE9>fox</b> caf&eacute;</p>");
    EXPECT_EQ(Highlight(page, {}, options), "<p title=\"caf\xE9\">fox caf\xE9</p>");
}

TEST(QueryHighlighterCallback, PlaintextEndsInPre)
{
    // Nothing after plaintext is markup, so the b tag and the entity are literal text and get
    // escaped. The element is written as pre and closed at the end of the page; words in it are
    // still highlighted.
    EXPECT_EQ(Highlight("fox<plaintext>fox <b>&amp;", {{u"fox"}}),
              "<em>fox</em><pre><em>fox</em> &lt;b&gt;&amp;amp;</pre>");
}

TEST(QueryHighlighterCallback, LongPagesStreamAndKeepCharactersWhole)
{
    // Matches on both sides of every drain, and phrases across them.
    const std::string block = "<i>x</i> quick <b>brown</b> fox<br>";
    const std::string page = Repeat(block, 3000);
    std::string expected = Repeat("<i>x</i> <em>quick</em> <b><em>brown</em></b> <em>fox</em><br>", 3000);
    EXPECT_EQ(Highlight(page, {{u"quick", u"brown", u"fox"}}), expected);
    // Supplementary characters in markup across output chunks, in UTF-8.
    std::string smileys;
    // Each smiley is four bytes in UTF-8 and a surrogate pair in UTF-16, so the value has 12004
    // bytes or 6002 units. A chunk that ended between the halves of a pair would break a
    // character.
    for (int i = 0; i < 3001; ++i)
        smileys += "\xF0\x9F\x98\x80";
    EXPECT_EQ(Highlight("<p title=\"" + smileys + "\">fox</p>", {{u"fox"}}),
              "<p title=\"" + smileys + "\"><em>fox</em></p>");
    // A word longer than the limit is cut; its text survives whole.
    const std::string longWord(1500, 'a');
    EXPECT_EQ(Highlight(longWord + " fox", {{u"fox"}}), longWord + " <em>fox</em>");
}

// Pages with each kind of active content, and with the spellings that
// parse differently in browsers: written without a query and highlighted,
// none of it survives, while the text, the links, the images and the
// highlights do.
TEST(QueryHighlighterCallback, ActiveContentDoesNotSurviveTheRendering)
{
    struct Case {
        const char* name;
        std::string page;
        std::vector<std::string> kept;
    };
    // The refused part goes and the rest stays: a link loses a script address but not its text.
    // Addresses are judged as a browser reads them, so a leading blank, mixed case, a tab inside
    // or a reference for a letter or the colon make no difference. A data address stays on an
    // image and goes from a link. Relative addresses are made absolute against the first base; the
    // second has no effect.
    const Case cases[] = {
        {"scripts", "<p>fox</p><script>alert(1)</script><script src=\"x.js\"></script><SCRIPT>alert(2)</SCRIPT>"
                    "<p>den</p>", {"<p><em>fox</em></p>", "<p>den</p>"}},
        {"event handlers", "<body onload=\"alert(1)\"><img src=\"a.png\" onerror=alert(2) alt=fox>"
                           "<p OnClick='alert(3)' class=c>fox</p><a/onmouseover=alert(4)>den</a>",
         {"<img src=\"a.png\" alt=\"fox\">", "<p class=\"c\"><em>fox</em></p>", "den</a>"}},
        {"script addresses", "<a href=\"javascript:alert(1)\">fox</a><a href=\" JaVa&#x53;cript:alert(2)\">den</a>"
                             "<a href=\"java\tscript:alert(3)\">x</a><a href=\"javascript&colon;alert(4)\">y</a>"
                             "<a href='vbscript:msgbox(5)'>z</a><a href=\"http://example.com/fox\">fox</a>",
         {"<a><em>fox</em></a>", "<a href=\"http://example.com/fox\"><em>fox</em></a>"}},
        {"frames and objects", "<iframe src=\"http://evil.example/\">fox</iframe><frameset><frame src=x></frameset>"
                               "<object data=\"file:///etc/passwd\"><param name=a value=b></object>"
                               "<embed src=\"x.swf\"><applet code=x></applet><p>fox</p>",
         {"<p><em>fox</em></p>"}},
        {"forms", "<form action=\"javascript:alert(1)\"><input type=submit formaction=\"javascript:x\" value=fox>"
                  "<button formaction=\"http://example.com/go\">fox</button></form>",
         {"<form>", "<input type=\"submit\" value=\"fox\">", "<button formaction=\"http://example.com/go\"><em>fox</em>"}},
        {"svg", "<svg onload=\"alert(1)\"><script>alert(2)</script><a xlink:href=\"javascript:alert(3)\">"
                "<text>fox</text></a><animate attributeName=\"href\" to=\"javascript:alert(4)\"/>"
                "<set attributeName=\"onmouseover\" to=\"alert(5)\"/><style><img src=x onerror=alert(6)></style></svg>",
         {"<svg>", "<text><em>fox</em></text>", "<animate/>"}},
        {"data addresses", "<a href=\"data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;\">fox</a>"
                           "<img src=\"data:image/png;base64,AAAA\"><iframe src=\"data:text/html,x\"></iframe>",
         {"<a><em>fox</em></a>", "<img src=\"data:image/png;base64,AAAA\">"}},
        {"refresh and base", "<meta http-equiv=\"Refresh\" content=\"0;url=http://evil.example/\">"
                             "<base href=\"http://www.example.com/docs/page.html\"><base href=\"http://evil.example/\">"
                             "<a href=\"other.html#part\">fox</a><img src=\"/img/a.png\"><a href=\"#top\">den</a>"
                             "<img srcset=\"s.png 1x, /t.png 2x\">",
         {"<a href=\"http://www.example.com/docs/other.html#part\"><em>fox</em></a>",
          "<img src=\"http://www.example.com/img/a.png\">", "<a href=\"http://www.example.com/docs/page.html#top\">den",
          "<img srcset=\"http://www.example.com/docs/s.png 1x, http://www.example.com/t.png 2x\">"}},
        {"raw text elements", "<textarea><img title=\"</textarea><img src=x onerror=alert(1)>\"></textarea>"
                              "<noscript><p title=\"</noscript><img src=x onerror=alert(2)>\">fox</p></noscript>"
                              "<title><img title=\"</title><img src=x onerror=alert(3)>\"></title>",
         {"fox"}},
        {"comments and sections", "<!-- --><textarea><!-- </textarea><img src=x onerror=alert(1)> --></textarea>"
                                  "<![CDATA[ > <img src=x onerror=alert(2)> ]]><% <img src=x onerror=alert(3)> %>"
                                  "<?php echo '<img src=x onerror=alert(4)>'; ?><!DOCTYPE html \"><img src=x "
                                  "onerror=alert(5)>\"><p>fox</p>",
         {"<p><em>fox</em></p>"}},
        {"an open tag at the end", "<p>fox</p><img src=x onerror=alert(1) ", {"<p><em>fox</em></p>"}},
        {"text that looks like markup", "<p>fox &lt;script&gt;alert(1)&lt;/script&gt; a<b</p>",
         {"<em>fox</em> &lt;script&gt;alert(1)&lt;/script&gt;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string highlighted = Highlight(c.page, {{u"fox"}});
        const std::string written = Highlight(c.page, {});
        EXPECT_EQ(ActiveContentCheck::ActiveContentIn(highlighted), "") << highlighted;
        EXPECT_EQ(ActiveContentCheck::ActiveContentIn(written), "") << written;
        for (const std::string& kept : c.kept)
            EXPECT_NE(highlighted.find(kept), std::string::npos) << kept << "\n" << highlighted;
        // Highlighting changes nothing but the highlights.
        std::string unmarked = highlighted;
        // Plain replacement is enough: none of the pages has em tags of its own, and embed is not
        // hit because the searched tag includes its closing bracket.
        ReplaceAll(unmarked, "<em>", "");
        ReplaceAll(unmarked, "</em>", "");
        // Compares readings and not bytes, because highlighting may write a character as an entity
        // that the other rendering leaves as it was. EXPECT_TRUE keeps the element lists out of
        // the message.
        EXPECT_TRUE(Reading(unmarked) == Reading(written)) << unmarked << "\n" << written;
    }
}

TEST(QueryHighlighterCallback, PythonDocumentationReadsBackAndStaysFlat)
{
    const std::vector<std::filesystem::path> pages = PythonPages();
    if (pages.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    Options options;
    // Invented element names, so that taking the highlight tags out again cannot remove tags of a
    // page.
    options.tags = {{u"<kyto-hl-a>", u"</kyto-hl-a>"}, {u"<kyto-hl-b>", u"</kyto-hl-b>"}};
    // A few queries at once: a word, a phrase, a phrase with a stop word.
    const Phrases queries[] = {{{u"python"}, {u"return", u"value"}, {u"the", u"function"}, {u"class"}}};
    std::string all;
    std::size_t highlighted = 0;
    for (const auto& path : pages) {
        const std::string page = ReadFile(path);
        all += page;
        // Written without a query, the page keeps its outline; highlighted,
        // it reads as written without a query once the highlights go.
        const std::string written = Highlight(page, {}, options);
        ASSERT_TRUE(Outline(written) == Outline(page)) << path;
        // The reference is the written page and not the source, since writing already drops
        // scripts and comments; what remains to compare is the effect of highlighting.
        const std::vector<std::u16string> expected = Reading(written);
        for (const Phrases& query : queries) {
            std::string out = Highlight(page, query, options);
            const std::size_t before = out.size();
            for (const char* tag : {"<kyto-hl-a>", "</kyto-hl-a>", "<kyto-hl-b>", "</kyto-hl-b>"})
                ReplaceAll(out, tag, "");
            // Counts the bytes of the tags taken out. The total must be above zero at the end, or
            // a callback that highlighted nothing would pass these comparisons.
            highlighted += before - out.size();
            const std::vector<std::u16string> read = Reading(out);
            // Finds the first differing element for the message. If one list is the start of the
            // other, the index stops at the shorter end, which prints as (end).
            std::size_t first = 0;
            while (first < read.size() && first < expected.size() && read[first] == expected[first])
                ++first;
            ASSERT_TRUE(read == expected) << path << " at element " << first << ": "
                                          << (first < read.size() ? Utf8(read[first]) : "(end)") << " / "
                                          << (first < expected.size() ? Utf8(expected[first]) : "(end)");
        }
    }
    EXPECT_GT(highlighted, 0u);

    // One page made of all of them: the callback's memory does not grow
    // with the page (the page itself is held by the input buffer).
    Vorsk::ByteStreamBuf in(all);
    // Assigning an empty string gives the storage back, which clear() need not do, before the
    // starting size is measured.
    all = std::string();
    if (UNDER_SANITIZER)
        GTEST_SKIP() << "a sanitizer holds freed memory back: the peak says nothing";
    // Writing 5 makes Linux reset the peak (VmHWM) to the current resident size. The unnamed
    // stream is closed at the end of the statement, so the reset comes before the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = StatusKiB("VmRSS:");
    // A refused reset leaves the peak of the earlier pages in place, which shows as more than 1
    // MiB above the current size. Without the status file both values are zero and the test goes
    // on.
    if (StatusKiB("VmHWM:") > before + 1024)
        GTEST_SKIP() << "the peak memory of the process cannot be reset here";
    CountingSink sink;
    RunHighlighter(in, queries[0], options, sink);
    const std::size_t peak = StatusKiB("VmHWM:");
    // The tags added outweigh the markup dropped, so a complete run writes more than it read; one
    // that broke off early fails here.
    EXPECT_GT(sink.written, in.Bytes().size());
    if (peak > 0 && before > 0) {
        // The values are unsigned: min makes the growth zero, and not a huge number, when the peak
        // is below the starting size. The bound is 16 MiB in KiB.
        EXPECT_LT(peak - std::min(peak, before), 16u * 1024u) << "page of " << in.Bytes().size() / 1024 << " KiB";
    }
}

} // namespace HighlighterTestSupport
