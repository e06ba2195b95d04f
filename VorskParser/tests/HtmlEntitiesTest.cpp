#include <VorskParser/VorskHtmlEntities.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using VorskParser::HtmlEntities;
using Vorsk::Testing::Utf8;

struct Named {
    const char16_t* name;
    char16_t code;
};

// The character entity references of HTML 4.01.
const Named HTML401[] = {
    {u"quot", 34}, {u"amp", 38}, {u"lt", 60}, {u"gt", 62}, {u"nbsp", 160}, {u"iexcl", 161}, {u"cent", 162},
    {u"pound", 163}, {u"curren", 164}, {u"yen", 165}, {u"brvbar", 166}, {u"sect", 167}, {u"uml", 168},
    {u"copy", 169}, {u"ordf", 170}, {u"laquo", 171}, {u"not", 172}, {u"shy", 173}, {u"reg", 174},
    {u"macr", 175}, {u"deg", 176}, {u"plusmn", 177}, {u"sup2", 178}, {u"sup3", 179}, {u"acute", 180},
    {u"micro", 181}, {u"para", 182}, {u"middot", 183}, {u"cedil", 184}, {u"sup1", 185}, {u"ordm", 186},
    {u"raquo", 187}, {u"frac14", 188}, {u"frac12", 189}, {u"frac34", 190}, {u"iquest", 191}, {u"Agrave", 192},
    {u"Aacute", 193}, {u"Acirc", 194}, {u"Atilde", 195}, {u"Auml", 196}, {u"Aring", 197}, {u"AElig", 198},
    {u"Ccedil", 199}, {u"Egrave", 200}, {u"Eacute", 201}, {u"Ecirc", 202}, {u"Euml", 203}, {u"Igrave", 204},
    {u"Iacute", 205}, {u"Icirc", 206}, {u"Iuml", 207}, {u"ETH", 208}, {u"Ntilde", 209}, {u"Ograve", 210},
    {u"Oacute", 211}, {u"Ocirc", 212}, {u"Otilde", 213}, {u"Ouml", 214}, {u"times", 215}, {u"Oslash", 216},
    {u"Ugrave", 217}, {u"Uacute", 218}, {u"Ucirc", 219}, {u"Uuml", 220}, {u"Yacute", 221}, {u"THORN", 222},
    {u"szlig", 223}, {u"agrave", 224}, {u"aacute", 225}, {u"acirc", 226}, {u"atilde", 227}, {u"auml", 228},
    {u"aring", 229}, {u"aelig", 230}, {u"ccedil", 231}, {u"egrave", 232}, {u"eacute", 233}, {u"ecirc", 234},
    {u"euml", 235}, {u"igrave", 236}, {u"iacute", 237}, {u"icirc", 238}, {u"iuml", 239}, {u"eth", 240},
    {u"ntilde", 241}, {u"ograve", 242}, {u"oacute", 243}, {u"ocirc", 244}, {u"otilde", 245}, {u"ouml", 246},
    {u"divide", 247}, {u"oslash", 248}, {u"ugrave", 249}, {u"uacute", 250}, {u"ucirc", 251}, {u"uuml", 252},
    {u"yacute", 253}, {u"thorn", 254}, {u"yuml", 255}, {u"OElig", 338}, {u"oelig", 339}, {u"Scaron", 352},
    {u"scaron", 353}, {u"Yuml", 376}, {u"fnof", 402}, {u"circ", 710}, {u"tilde", 732}, {u"Alpha", 913},
    {u"Beta", 914}, {u"Gamma", 915}, {u"Delta", 916}, {u"Epsilon", 917}, {u"Zeta", 918}, {u"Eta", 919},
    {u"Theta", 920}, {u"Iota", 921}, {u"Kappa", 922}, {u"Lambda", 923}, {u"Mu", 924}, {u"Nu", 925},
    {u"Xi", 926}, {u"Omicron", 927}, {u"Pi", 928}, {u"Rho", 929}, {u"Sigma", 931}, {u"Tau", 932},
    {u"Upsilon", 933}, {u"Phi", 934}, {u"Chi", 935}, {u"Psi", 936}, {u"Omega", 937}, {u"alpha", 945},
    {u"beta", 946}, {u"gamma", 947}, {u"delta", 948}, {u"epsilon", 949}, {u"zeta", 950}, {u"eta", 951},
    {u"theta", 952}, {u"iota", 953}, {u"kappa", 954}, {u"lambda", 955}, {u"mu", 956}, {u"nu", 957},
    {u"xi", 958}, {u"omicron", 959}, {u"pi", 960}, {u"rho", 961}, {u"sigmaf", 962}, {u"sigma", 963},
    {u"tau", 964}, {u"upsilon", 965}, {u"phi", 966}, {u"chi", 967}, {u"psi", 968}, {u"omega", 969},
    {u"thetasym", 977}, {u"upsih", 978}, {u"piv", 982}, {u"ensp", 8194}, {u"emsp", 8195}, {u"thinsp", 8201},
    {u"zwnj", 8204}, {u"zwj", 8205}, {u"lrm", 8206}, {u"rlm", 8207}, {u"ndash", 8211}, {u"mdash", 8212},
    {u"lsquo", 8216}, {u"rsquo", 8217}, {u"sbquo", 8218}, {u"ldquo", 8220}, {u"rdquo", 8221}, {u"bdquo", 8222},
    {u"dagger", 8224}, {u"Dagger", 8225}, {u"bull", 8226}, {u"hellip", 8230}, {u"permil", 8240},
    {u"prime", 8242}, {u"Prime", 8243}, {u"lsaquo", 8249}, {u"rsaquo", 8250}, {u"oline", 8254},
    {u"frasl", 8260}, {u"euro", 8364}, {u"image", 8465}, {u"weierp", 8472}, {u"real", 8476}, {u"trade", 8482},
    {u"alefsym", 8501}, {u"larr", 8592}, {u"uarr", 8593}, {u"rarr", 8594}, {u"darr", 8595}, {u"harr", 8596},
    {u"crarr", 8629}, {u"lArr", 8656}, {u"uArr", 8657}, {u"rArr", 8658}, {u"dArr", 8659}, {u"hArr", 8660},
    {u"forall", 8704}, {u"part", 8706}, {u"exist", 8707}, {u"empty", 8709}, {u"nabla", 8711}, {u"isin", 8712},
    {u"notin", 8713}, {u"ni", 8715}, {u"prod", 8719}, {u"sum", 8721}, {u"minus", 8722}, {u"lowast", 8727},
    {u"radic", 8730}, {u"prop", 8733}, {u"infin", 8734}, {u"ang", 8736}, {u"and", 8743}, {u"or", 8744},
    {u"cap", 8745}, {u"cup", 8746}, {u"int", 8747}, {u"there4", 8756}, {u"sim", 8764}, {u"cong", 8773},
    {u"asymp", 8776}, {u"ne", 8800}, {u"equiv", 8801}, {u"le", 8804}, {u"ge", 8805}, {u"sub", 8834},
    {u"sup", 8835}, {u"nsub", 8836}, {u"sube", 8838}, {u"supe", 8839}, {u"oplus", 8853}, {u"otimes", 8855},
    {u"perp", 8869}, {u"sdot", 8901}, {u"lceil", 8968}, {u"rceil", 8969}, {u"lfloor", 8970}, {u"rfloor", 8971},
    {u"lang", 9001}, {u"rang", 9002}, {u"loz", 9674}, {u"spades", 9824}, {u"clubs", 9827}, {u"hearts", 9829},
    {u"diams", 9830},
};

std::u16string Unescape(const std::u16string& text)
{
    std::u16string target;
    HtmlEntities::GetInstance()->Unescape(text, target);
    return target;
}

std::u16string UnescapeURI(const std::u16string& text)
{
    std::u16string target;
    HtmlEntities::GetInstance()->UnescapeURI(text, target);
    return target;
}

std::u16string Escape(const std::u16string& text, bool escapeMarkup, bool numericAbove255)
{
    std::u16string target;
    HtmlEntities::GetInstance()->Escape(text, target, escapeMarkup, numericAbove255);
    return target;
}

bool HasDigit(const std::u16string& name)
{
    return name.find_first_of(u"0123456789") != std::u16string::npos;
}

TEST(HtmlEntitiesTest, ReadsAndWritesEveryHtml401Entity)
{
    ASSERT_EQ(std::size(HTML401), 252u);
    for (const Named& entity : HTML401) {
        const std::u16string reference = u"&" + std::u16string(entity.name) + u";";
        SCOPED_TRACE(Utf8(reference));
        // Names are letters only when read: "&sup2;" is "&sup" and "2;".
        if (!HasDigit(entity.name)) {
            EXPECT_EQ(Unescape(reference), std::u16string(1, entity.code));
        }
        EXPECT_EQ(Escape(std::u16string(1, entity.code), true, true), reference);
    }
    EXPECT_EQ(Unescape(u"&sup2;"), u"\u22832;");
    EXPECT_EQ(UnescapeURI(u"&sup2;"), u"&sup2;");
}

TEST(HtmlEntitiesTest, ReadsTheToleratedNamesButNeverWritesThem)
{
    const Named tolerated[] = {
        {u"shyp", 32}, {u"quote", 34}, {u"QUOT", 34}, {u"QUOTE", 34}, {u"percnt", 37}, {u"percent", 37},
        {u"apos", 39}, {u"APOS", 39}, {u"AMP", 38}, {u"raqno", 187}, {u"LT", 60}, {u"GT", 62},
        {u"NBSP", 160}, {u"COPY", 169}, {u"copia", 169}, {u"laqno", 171}, {u"NOT", 172}, {u"REG", 174},
        {u"degree", 176}, {u"TRADE", 8482}, {u"Ecicr", 202}, {u"egraves", 232}, {u"EACUTE", 233},
        {u"eactue", 233}, {u"Nacute", 323}, {u"nacute", 324}, {u"endash", 8211}, {u"emdash", 8212},
        {u"ldots", 8230}};
    for (const Named& entity : tolerated) {
        const std::u16string reference = u"&" + std::u16string(entity.name) + u";";
        SCOPED_TRACE(Utf8(reference));
        EXPECT_EQ(Unescape(reference), std::u16string(1, entity.code));
    }
    EXPECT_EQ(Escape(u"'%\u0143", true, false), u"'%\u0143");
    EXPECT_EQ(Escape(u"'%\u0143", true, true), u"'%&#323;");
}

TEST(HtmlEntitiesTest, UnescapesCharacterReferences)
{
    struct Case {
        std::u16string text;
        std::u16string expected;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {u"plain text", u"plain text", false},
        {u"&eacute;", u"\u00E9", true},
        {u"&#233;", u"\u00E9", true},
        {u"&#xE9;", u"\u00E9", true},
        {u"&#XE9;", u"\u00E9", true},
        {u"&EACUTE;", u"\u00E9", true},
        {u"&Eacute;", u"\u00C9", true},
        {u"&Eacute x", u"\u00C9 x", true},
        {u"&amp followed", u"& followed", true},
        {u"&eAcute;", u"&eAcute;", false},
        {u"&#150;", u"\u2013", true},
        {u"&#129;", u"\u0081", true},
        {u"&#0;", u"&#0;", false},
        {u"&#;", u"&#;", false},
        {u"&#x;", u"&#x;", false},
        {u"&#xG;", u"&#xG;", false},
        {u"&#12345678901;", u"&#12345678901;", false},
        {u"&thetasyms;", u"&thetasyms;", false},
        {u"&&amp;", u"&&", true},
        {u"&", u"&", false},
        {u"a&", u"a&", false},
        {u"&#", u"&#", false},
        {u"&#x", u"&#x", false},
        {u"&unknown;x", u"&unknown;x", false},
        {u"&lt;&gt;&#60;", u"<><", true},
        // Beyond 16 bits: a surrogate pair up to U+10FFFF; surrogates,
        // larger values and values that 32 bits would wrap are no
        // references.
        {u"&#128512;", u"\U0001F600", true},
        {u"&#x10FFFF;", u"\U0010FFFF", true},
        {u"&#x110000;", u"&#x110000;", false},
        {u"&#xD800;", u"&#xD800;", false},
        {u"&#57343;", u"&#57343;", false},
        {u"&#4294967297;", u"&#4294967297;", false},
        {u"&#xFFFFFFFF;", u"&#xFFFFFFFF;", false},
        {u"&#x100000041;", u"&#x100000041;", false},
        {u"&#9999999999;", u"&#9999999999;", false},
        {u"&#65;&#x10000;", u"A\U00010000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        std::u16string target = u"kept:";
        EXPECT_EQ(HtmlEntities::GetInstance()->Unescape(c.text, target), c.replaced);
        EXPECT_EQ(target, u"kept:" + c.expected);
    }
}

TEST(HtmlEntitiesTest, UnescapesLinkAddresses)
{
    struct Case {
        std::u16string address;
        std::u16string expected;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {u"a&eacute;.html?x=1&amp;y=&eacute;&#8364;", u"a\u00E9.html?x=1&y=\u00E9&#8364;", true},
        {u"page.html?", u"page.html", false},
        {u"?", u"", false},
        {u"?a&amp;b", u"?a&b", true},
        {u"&Eacute x", u"&Eacute x", false},
        {u"&amp;", u"&", true},
        {u"x?a=1&copy=2", u"x?a=1&copy=2", false},
        {u"x?a=&#150;&euro;", u"x?a=\u2013&euro;", true},
        {u"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.address));
        std::u16string target = u"kept:";
        EXPECT_EQ(HtmlEntities::GetInstance()->UnescapeURI(c.address, target), c.replaced);
        EXPECT_EQ(target, u"kept:" + c.expected);
    }
}

TEST(HtmlEntitiesTest, EscapesCharacters)
{
    EXPECT_EQ(Escape(u"<b>\"x\"", true, false), u"&lt;b&gt;&quot;x&quot;");
    EXPECT_EQ(Escape(u"<b>\"x\"", false, false), u"<b>&quot;x&quot;");
    EXPECT_EQ(Escape(u"a&b", false, false), u"a&b");
    EXPECT_EQ(Escape(u"a&b", true, false), u"a&amp;b");
    EXPECT_EQ(Escape(u"\u4E2D", true, true), u"&#20013;");
    EXPECT_EQ(Escape(u"\u4E2D", true, false), u"\u4E2D");
    EXPECT_EQ(Escape(u"\u0100\u00FF", false, true), u"&#256;&yuml;");
    EXPECT_EQ(Escape(std::u16string(u"\u0007\u0085\u0000", 3), true, true), u"   ");
    EXPECT_EQ(Escape(u"\t\n\r", true, true), u"\t\n\r");
    EXPECT_EQ(Escape(u"\u2666\u2260\u2667", true, true), u"&diams;&ne;&#9831;");
    // A character beyond 16 bits is one reference; half a pair is copied.
    EXPECT_EQ(Escape(u"\U0001F600", true, true), u"&#128512;");
    EXPECT_EQ(Escape(u"\U0001F600", true, false), u"\U0001F600");
    const std::u16string lone = {u'a', char16_t(0xD83D), u'b', char16_t(0xDE00)};
    EXPECT_EQ(Escape(lone, true, true), lone);

    std::u16string target = u"kept:";
    HtmlEntities::GetInstance()->Escape(u'\u00E9', target, true, true);
    EXPECT_EQ(target, u"kept:&eacute;");
    HtmlEntities::GetInstance()->Escape(char16_t(0xD83D), target, true, true);
    EXPECT_EQ(target, std::u16string(u"kept:&eacute;") + char16_t(0xD83D));
}

TEST(HtmlEntitiesTest, EscapedTextReadsBack)
{
    // Everything but the control characters, which become spaces, and the
    // names with digits, which are written but not read.
    std::u16string text;
    for (char32_t c = 9; c < 0x3000; ++c) {
        if ((c < 32 && c != 9 && c != 10 && c != 13) || (c >= 127 && c < 160) || (c >= 0xD800 && c < 0xE000))
            continue;
        if (c == 0xB2 || c == 0xB3 || c == 0xB9 || c == 0xBC || c == 0xBD || c == 0xBE || c == 0x2234)
            continue;
        text.push_back(static_cast<char16_t>(c));
    }
    text += u"\U0001F600\U0010FFFF";
    EXPECT_EQ(Unescape(Escape(text, true, true)), text);
}

TEST(HtmlEntitiesTest, IsBuiltOnceForAllThreads)
{
    std::vector<const HtmlEntities*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = HtmlEntities::GetInstance(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(HtmlEntities::IsCreated());
    EXPECT_EQ(std::set<const HtmlEntities*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen[0], nullptr);
}

} // namespace
