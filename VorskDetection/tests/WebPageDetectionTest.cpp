// Charset and language of web pages, and the page-text extraction under
// them.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include "VorskPageTextExtractor.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using VorskDetection::CharsetLanguageDetection;

// Checks the charset and language detected for small pages built in memory, and the text extracted
// from them. Guess passes one buffer to both detection calls, the combined one and the one for
// charset alone, so tests can compare their answers. Extracted runs the page-text extractor over
// either of two kinds of buffer. The expected charsets are code page numbers, such as 65001 for
// UTF-8 and 1252 for Windows-1252; the expected languages are 1 for the English text, 4 for the
// German one and -1 for none.
const char* const GERMAN_PARAGRAPH =
    "Die Stadt liegt an einem gro\xC3\x9F" "en Fluss, \xC3\xBC" "ber den mehrere alte Br\xC3\xBC" "cken "
    "f\xC3\xBChren. Jeden Morgen fahren die Leute mit dem Fahrrad zur Arbeit, und die Kinder gehen zu "
    "Fu\xC3\x9F zur Schule. Am Wochenende trifft man sich auf dem Markt, wo die Bauern aus der Umgebung "
    "Obst, Gem\xC3\xBCse und K\xC3\xA4se verkaufen. Im Sommer sitzen viele Menschen am Ufer und schauen "
    "den Schiffen zu, die langsam vorbeiziehen.";

// Pure ASCII, so its bytes are the same in UTF-8 and Windows-1252. A test that expects 65001 for
// it therefore depends on the page's declaration; without a valid one 1252 is expected.
const char* const ENGLISH_PARAGRAPH =
    "The library keeps its books on three floors. Visitors may borrow up to ten books at a time and "
    "keep them for three weeks; those who need them longer can ask for more time at the front desk. "
    "Children have a room of their own, with small tables and a corner for reading aloud on Saturday "
    "mornings. The building was opened more than a hundred years ago and has been repaired many times.";

// The head argument comes before the title, so a declaration given there precedes all text of the
// page.
std::string Page(const std::string& head, const std::string& body)
{
    return "<html><head>" + head + "<title>Page</title></head><body><p>" + body + "</p></body></html>";
}

// The starting values are ones no test expects from a detection, so a result that was never
// written fails the comparison.
struct WebPageGuess {
    Vorsk::CHARSET charset = 12345;
    Vorsk::LANGUAGE language = 99;
    Vorsk::CHARSET charsetOnly = 12345;
};

// Both calls read the same buffer with no seek in between, so the second must succeed wherever the
// first left the reading position. The checks here do not stop the test: a failed call still
// returns the guess, with its starting values where nothing was written.
WebPageGuess Guess(const std::string& bytes)
{
    WebPageGuess guess;
    VorskFile::MemoryBuffer page(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 4096);
    EXPECT_EQ(CharsetLanguageDetection::DetectCharsetAndLanguageFromWebPage(page, guess.charset, guess.language, 65536),
              VorskDetection::DETECTION_DONE);
    EXPECT_EQ(CharsetLanguageDetection::DetectCharsetFromWebPage(page, guess.charsetOnly, 65536),
              VorskDetection::DETECTION_DONE);
    return guess;
}

std::string Extracted(const std::string& bytes, unsigned length, bool direct)
{
    VorskFile::MemoryBuffer memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 4096);
    Vorsk::ByteStreamBuf plain(bytes); // mode 0: read through copied parts
    VorskFile::MemoryBuffer out(4096);
    // The two buffers have different classes, so one branch is cast to the common base; the
    // conditional expression then yields a reference to that base and copies neither buffer.
    VorskDetectionImpl::PageTextExtractor<char>(Vorsk::CHARSET_US_ASCII)
        .Extract(direct ? static_cast<Vorsk::BinaryStreamBuf&>(memory) : plain, out, length);
    // Reading starts from the first byte of what the extractor wrote.
    out.SeekG(0);
    std::string text;
    out.Copy(text, out.Size());
    return text;
}

TEST(WebPageDetectionTest, EmptyPages)
{
    VorskFile::MemoryBuffer empty(4096);
    Vorsk::CHARSET charset = 12345;
    Vorsk::LANGUAGE language = 99;
    EXPECT_EQ(CharsetLanguageDetection::DetectCharsetFromWebPage(empty, charset, 65536),
              VorskDetection::DETECTION_EMPTY_INPUT);
    EXPECT_EQ(CharsetLanguageDetection::DetectCharsetAndLanguageFromWebPage(empty, charset, language, 65536),
              VorskDetection::DETECTION_EMPTY_INPUT);
    // An empty page must leave the caller's variables as they were, so both still hold the values
    // set above.
    EXPECT_EQ(charset, 12345);
    EXPECT_EQ(language, 99);
}

TEST(WebPageDetectionTest, Utf8Declarations)
{
    // Pure ASCII text, declared UTF-8 in a tag with http-equiv: UTF-8.
    const WebPageGuess declared =
        Guess(Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">", ENGLISH_PARAGRAPH));
    EXPECT_EQ(declared.charset, 65001);
    EXPECT_EQ(declared.charsetOnly, 65001);
    // The UTF-8 declaration settles the charset, yet the language must still come out as that of
    // the text.
    EXPECT_EQ(declared.language, 1);
    // The HTML5 form, a bare charset attribute, is taken as well.
    const WebPageGuess bare = Guess(Page("<meta charset=\"utf-8\">", ENGLISH_PARAGRAPH));
    EXPECT_EQ(bare.charset, 65001);
    EXPECT_EQ(bare.charsetOnly, 65001);
    // "utf8" after the tag's end is not inside it.
    const WebPageGuess outside = Guess(Page("<meta http-equiv=\"refresh\" content=\"5\"> utf8", ENGLISH_PARAGRAPH));
    EXPECT_EQ(outside.charsetOnly, 1252);
}

// The page's declaration, in either form, comes before the statistical
// guess; one the bytes belie (UTF-8 that is not) or that names a charset we
// do not read is left to the guess.
TEST(WebPageDetectionTest, DeclaredCharsetsComeBeforeTheGuess)
{
    // "Поиск документов" in KOI8-R, and Polish in ISO 8859-2.
    const std::string koi8 = "\xf0\xcf\xc9\xd3\xcb \xc4\xcf\xcb\xd5\xcd\xc5\xce\xd4\xcf\xd7";
    // The literal is split because a hex escape takes in all hex digits after it: "\xb1" followed
    // directly by "czy" would read the c as part of the number. GERMAN_PARAGRAPH is split for the
    // same reason.
    const std::string latin2 = "Wyszukiwarka dokument\xf3w \xb3\xb1" "czy \xbc\xf3" "d\xb3" "a";
    // Some rows pair a declaration with bytes of another charset to show which one wins: KOI8-R
    // bytes declared as windows-1251 give 1251. UTF-8 is the exception, as it can be disproved: in
    // "caf\xe9 " the byte E9 opens a three-byte sequence, but a blank follows, so the declaration
    // is dropped and the guess gives 1252.
    const struct {
        const char* name;
        std::string page;
        Vorsk::CHARSET expected;
    } cases[] = {
        {"meta charset", Page("<meta charset=\"KOI8-R\">", koi8), 20866},
        {"http-equiv", Page("<meta http-equiv=\"content-type\" content=\"text/html; charset=iso-8859-2\">", latin2),
         28592},
        {"http-equiv, unquoted and reordered",
         Page("<META CONTENT='text/html;charset=windows-1251' HTTP-EQUIV=Content-Type>", koi8), 1251},
        {"the first declaration", Page("<meta charset=koi8-r><meta charset=utf-8>", koi8), 20866},
        {"Latin-1 names Windows-1252", Page("<meta charset=\"iso-8859-1\">", latin2), 1252},
        {"UTF-8 declared, bytes of another charset", Page("<meta charset=\"utf-8\">", std::string("caf\xe9 ") + ENGLISH_PARAGRAPH),
         1252},
        {"a comment declares nothing", Page("<!-- <meta charset=\"koi8-r\"> -->", ENGLISH_PARAGRAPH), 1252},
        {"UTF-16 in a byte page declares nothing", Page("<meta charset=\"utf-16\">", ENGLISH_PARAGRAPH), 1252},
    };
    for (const auto& test : cases) {
        // Names the row in each failure message, including those raised inside Guess.
        SCOPED_TRACE(test.name);
        const WebPageGuess guess = Guess(test.page);
        EXPECT_EQ(guess.charset, test.expected);
        EXPECT_EQ(guess.charsetOnly, test.expected);
    }
}

TEST(WebPageDetectionTest, CharsetsAndLanguagesOfPages)
{
    std::string latin1;
    // Turns each two-byte German letter into a single byte. With an empty head nothing is
    // declared, so 1252 has to come from the bytes themselves.
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_CP1252, std::string(GERMAN_PARAGRAPH), latin1);
    const WebPageGuess german = Guess(Page("", latin1));
    EXPECT_EQ(german.charset, 1252);
    EXPECT_EQ(german.language, 4);

    // The same text and page as before, now left in UTF-8: the charset must change and the
    // language must not.
    const WebPageGuess utf8 = Guess(Page("", GERMAN_PARAGRAPH));
    EXPECT_EQ(utf8.charset, 65001);
    EXPECT_EQ(utf8.language, 4);

    // UTF-16LE with its mark: the raw bytes decide.
    std::string wide;
    // The tags are converted along with the text, so each ASCII character of the markup takes two
    // bytes as well. The mark is put in front afterwards.
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, Page("", GERMAN_PARAGRAPH), wide);
    const WebPageGuess utf16 = Guess("\xFF\xFE" + wide);
    EXPECT_EQ(utf16.charset, 1201);
    EXPECT_EQ(utf16.charsetOnly, 1201);
    EXPECT_EQ(utf16.language, 4);

    // Entities are resolved before the language is guessed.
    const WebPageGuess entities =
        Guess(Page("", "Gem&uuml;se und K&auml;se, Fr&uuml;hst&uuml;ck &amp; Stra&szlig;e. " + std::string(GERMAN_PARAGRAPH)));
    EXPECT_EQ(entities.language, 4);
}

TEST(WebPageDetectionTest, JunkCharsetLeavesNoLanguage)
{
    // Two thirds of the text is high bytes of a charset the models do not
    // know: after cleaning, too little is left.
    std::string junk;
    // Each round adds two high bytes and one ASCII byte: 1200 bytes in all, 800 of them high. The
    // other 400 are 58 blanks and 342 times the letter a, which form no words of a language.
    for (int i = 0; i < 400; ++i) {
        junk += static_cast<char>(0xC0 + i % 32);
        junk += static_cast<char>(0xD0 + i % 16);
        junk += i % 7 == 0 ? ' ' : 'a';
    }
    const WebPageGuess guess = Guess(Page("", junk));
    EXPECT_EQ(guess.language, -1);
}

// The page mixes text that must come out with text that must not. The contents of the Author and
// DC.subject tags are wanted, those of description and of keywords, here with blanks round its
// name, are not. Alternative texts count on both the image and the link.
TEST(WebPageDetectionTest, ReadableTextOfAPage)
{
    const std::string page =
        "<html><head><meta name=\"Author\" content=\"Anna Schmidt\"><meta name=\"description\" content=\"hidden\">"
        "<meta name=\" keywords \" content=\"also hidden\"><meta name=\"DC.subject\" content=\"Rivers\"></head>"
        "<body><p>First<br>line</p><img src=\"a.png\" alt=\"A picture\"><a href=\"x\" alt=\"Link text\">link</a>"
        "<div>Tail</div></body></html>";
    // Both ways of reading must give the same findings: straight from the memory buffer, and
    // through copied parts.
    for (bool direct : {true, false}) {
        const std::string text = Extracted(page, 65536, direct);
        EXPECT_NE(text.find("Anna Schmidt"), std::string::npos) << text;
        EXPECT_NE(text.find("Rivers"), std::string::npos) << text;
        EXPECT_NE(text.find("A picture"), std::string::npos) << text;
        EXPECT_NE(text.find("Link text"), std::string::npos) << text;
        // The br tag must leave a blank between the words, or they would run together as
        // "Firstline".
        EXPECT_NE(text.find("First line"), std::string::npos) << text;
        EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    }
    // At most `length` bytes come out.
    EXPECT_EQ(Extracted(page, 10, false).size(), 10u);
}

TEST(WebPageDetectionTest, TagCutAtThePartBoundaryIsReadWhole)
{
    // A page read in 65536-byte parts whose first part ends inside a tag
    // carrying an alternative text.
    std::string page = "<html><body><p>";
    // The loop overshoots and resize cuts back: from 15 bytes in steps of 5 it stops at 65520,
    // which is trimmed to 65516. The first part then has room for 20 bytes of the image tag and
    // ends right after "alt", with the value still to come.
    while (page.size() < 65536 - 20)
        page += "word ";
    page.resize(65536 - 20, ' ');
    page += "<img src=\"x.png\" alt=\"Hidden treasure\"> after the cut</p></body></html>";
    // Confirms the layout before the result is judged: "Hidden" starts 22 bytes into the tag, at
    // offset 65538, and so lies in the second part.
    ASSERT_GT(page.find("Hidden"), 65536u);
    // The limit is far above the page's size, so a missing text cannot be due to the length; false
    // selects the buffer that is read in parts.
    const std::string text = Extracted(page, 1000000, false);
    EXPECT_NE(text.find("Hidden treasure"), std::string::npos);
    EXPECT_NE(text.find("after the cut"), std::string::npos);
    // A tag handled as two halves could leave its opening in the output as plain text.
    EXPECT_EQ(text.find("<img"), std::string::npos);
}

TEST(WebPageDetectionTest, EntitiesAndUnseekableBuffers)
{
    VorskFile::MemoryBuffer text(4096);
    const std::string bytes = "caf&eacute; &nbsp; cr&egrave;me";
    text.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The text was written into this buffer, so the reading position is set to its start before
    // the conversion.
    text.SeekG(0);
    std::string out;
    VorskDetectionImpl::ToUtf8WithEntities(Vorsk::CHARSET_CP1252, text, out);
    // Each named letter becomes its two UTF-8 bytes, and the no-break space with the blanks on
    // either side shrinks to one blank.
    EXPECT_EQ(out, "caf\xC3\xA9 cr\xC3\xA8me");

    // Holds the same bytes as before, so the exception comes from the kind of buffer and not from
    // the text.
    Vorsk::ByteStreamBuf unseekable(bytes);
    out.clear();
    EXPECT_THROW(VorskDetectionImpl::ToUtf8WithEntities(Vorsk::CHARSET_CP1252, unseekable, out),
                 Vorsk::BinaryStreamException);
}

} // namespace
