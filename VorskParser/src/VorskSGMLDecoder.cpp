#include <VorskParser/VorskSGMLDecoder.h>

#include <VorskParser/VorskParserInvalidEncodingException.h>

#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConversionClass.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCharset/VorskUnicode.h>

#include <algorithm>
#include <bitset>
#include <iterator>
#include <optional>
#include <vector>

namespace VorskParser {

namespace {

constexpr char32_t SGML_REPLACEMENT_CHARACTER = 0xFFFD;

struct NamedEntity {
    const char16_t* Name; // with the ampersand, without the semicolon
    char16_t Code;
};

// The character entity references of HTML 4.01, less "euro", "fnof" and
// "perp".
constexpr NamedEntity NAMED_ENTITIES[] = {
    // Latin-1
    {u"&nbsp", 160}, {u"&iexcl", 161}, {u"&cent", 162}, {u"&pound", 163}, {u"&curren", 164},
    {u"&yen", 165}, {u"&brvbar", 166}, {u"&sect", 167}, {u"&uml", 168}, {u"&copy", 169},
    {u"&ordf", 170}, {u"&laquo", 171}, {u"&not", 172}, {u"&shy", 173}, {u"&reg", 174},
    {u"&macr", 175}, {u"&deg", 176}, {u"&plusmn", 177}, {u"&sup2", 178}, {u"&sup3", 179},
    {u"&acute", 180}, {u"&micro", 181}, {u"&para", 182}, {u"&middot", 183}, {u"&cedil", 184},
    {u"&sup1", 185}, {u"&ordm", 186}, {u"&raquo", 187}, {u"&frac14", 188}, {u"&frac12", 189},
    {u"&frac34", 190}, {u"&iquest", 191}, {u"&Agrave", 192}, {u"&Aacute", 193}, {u"&Acirc", 194},
    {u"&Atilde", 195}, {u"&Auml", 196}, {u"&Aring", 197}, {u"&AElig", 198}, {u"&Ccedil", 199},
    {u"&Egrave", 200}, {u"&Eacute", 201}, {u"&Ecirc", 202}, {u"&Euml", 203}, {u"&Igrave", 204},
    {u"&Iacute", 205}, {u"&Icirc", 206}, {u"&Iuml", 207}, {u"&ETH", 208}, {u"&Ntilde", 209},
    {u"&Ograve", 210}, {u"&Oacute", 211}, {u"&Ocirc", 212}, {u"&Otilde", 213}, {u"&Ouml", 214},
    {u"&times", 215}, {u"&Oslash", 216}, {u"&Ugrave", 217}, {u"&Uacute", 218}, {u"&Ucirc", 219},
    {u"&Uuml", 220}, {u"&Yacute", 221}, {u"&THORN", 222}, {u"&szlig", 223}, {u"&agrave", 224},
    {u"&aacute", 225}, {u"&acirc", 226}, {u"&atilde", 227}, {u"&auml", 228}, {u"&aring", 229},
    {u"&aelig", 230}, {u"&ccedil", 231}, {u"&egrave", 232}, {u"&eacute", 233}, {u"&ecirc", 234},
    {u"&euml", 235}, {u"&igrave", 236}, {u"&iacute", 237}, {u"&icirc", 238}, {u"&iuml", 239},
    {u"&eth", 240}, {u"&ntilde", 241}, {u"&ograve", 242}, {u"&oacute", 243}, {u"&ocirc", 244},
    {u"&otilde", 245}, {u"&ouml", 246}, {u"&divide", 247}, {u"&oslash", 248}, {u"&ugrave", 249},
    {u"&uacute", 250}, {u"&ucirc", 251}, {u"&uuml", 252}, {u"&yacute", 253}, {u"&thorn", 254},
    {u"&yuml", 255},
    // Symbols: Greek
    {u"&Alpha", 913}, {u"&Beta", 914}, {u"&Gamma", 915}, {u"&Delta", 916}, {u"&Epsilon", 917},
    {u"&Zeta", 918}, {u"&Eta", 919}, {u"&Theta", 920}, {u"&Iota", 921}, {u"&Kappa", 922},
    {u"&Lambda", 923}, {u"&Mu", 924}, {u"&Nu", 925}, {u"&Xi", 926}, {u"&Omicron", 927},
    {u"&Pi", 928}, {u"&Rho", 929}, {u"&Sigma", 931}, {u"&Tau", 932}, {u"&Upsilon", 933},
    {u"&Phi", 934}, {u"&Chi", 935}, {u"&Psi", 936}, {u"&Omega", 937}, {u"&alpha", 945},
    {u"&beta", 946}, {u"&gamma", 947}, {u"&delta", 948}, {u"&epsilon", 949}, {u"&zeta", 950},
    {u"&eta", 951}, {u"&theta", 952}, {u"&iota", 953}, {u"&kappa", 954}, {u"&lambda", 955},
    {u"&mu", 956}, {u"&nu", 957}, {u"&xi", 958}, {u"&omicron", 959}, {u"&pi", 960},
    {u"&rho", 961}, {u"&sigmaf", 962}, {u"&sigma", 963}, {u"&tau", 964}, {u"&upsilon", 965},
    {u"&phi", 966}, {u"&chi", 967}, {u"&psi", 968}, {u"&omega", 969}, {u"&thetasym", 977},
    {u"&upsih", 978}, {u"&piv", 982},
    // Symbols: punctuation, letter-like symbols, arrows
    {u"&bull", 8226}, {u"&hellip", 8230}, {u"&prime", 8242}, {u"&Prime", 8243}, {u"&oline", 8254},
    {u"&frasl", 8260}, {u"&weierp", 8472}, {u"&image", 8465}, {u"&real", 8476}, {u"&trade", 8482},
    {u"&alefsym", 8501}, {u"&larr", 8592}, {u"&uarr", 8593}, {u"&rarr", 8594}, {u"&darr", 8595},
    {u"&harr", 8596}, {u"&crarr", 8629}, {u"&lArr", 8656}, {u"&uArr", 8657}, {u"&rArr", 8658},
    {u"&dArr", 8659}, {u"&hArr", 8660},
    // Symbols: mathematical operators and technical, geometric and other signs
    {u"&forall", 8704}, {u"&part", 8706}, {u"&exist", 8707}, {u"&empty", 8709}, {u"&nabla", 8711},
    {u"&isin", 8712}, {u"&notin", 8713}, {u"&ni", 8715}, {u"&prod", 8719}, {u"&sum", 8721},
    {u"&minus", 8722}, {u"&lowast", 8727}, {u"&radic", 8730}, {u"&prop", 8733}, {u"&infin", 8734},
    {u"&ang", 8736}, {u"&and", 8743}, {u"&or", 8744}, {u"&cap", 8745}, {u"&cup", 8746},
    {u"&int", 8747}, {u"&there4", 8756}, {u"&sim", 8764}, {u"&cong", 8773}, {u"&asymp", 8776},
    {u"&ne", 8800}, {u"&equiv", 8801}, {u"&le", 8804}, {u"&ge", 8805}, {u"&sub", 8834},
    {u"&sup", 8835}, {u"&nsub", 8836}, {u"&sube", 8838}, {u"&supe", 8839}, {u"&oplus", 8853},
    {u"&otimes", 8855}, {u"&sdot", 8901}, {u"&lceil", 8968}, {u"&rceil", 8969}, {u"&lfloor", 8970},
    {u"&rfloor", 8971}, {u"&lang", 9001}, {u"&rang", 9002}, {u"&loz", 9674}, {u"&spades", 9824},
    {u"&clubs", 9827}, {u"&hearts", 9829}, {u"&diams", 9830},
    // Markup-significant and internationalisation characters
    {u"&quot", 34}, {u"&amp", 38}, {u"&lt", 60}, {u"&gt", 62}, {u"&OElig", 338},
    {u"&oelig", 339}, {u"&Scaron", 352}, {u"&scaron", 353}, {u"&Yuml", 376}, {u"&circ", 710},
    {u"&tilde", 732}, {u"&ensp", 8194}, {u"&emsp", 8195}, {u"&thinsp", 8201}, {u"&zwnj", 8204},
    {u"&zwj", 8205}, {u"&lrm", 8206}, {u"&rlm", 8207}, {u"&ndash", 8211}, {u"&mdash", 8212},
    {u"&lsquo", 8216}, {u"&rsquo", 8217}, {u"&sbquo", 8218}, {u"&ldquo", 8220}, {u"&rdquo", 8221},
    {u"&bdquo", 8222}, {u"&dagger", 8224}, {u"&Dagger", 8225}, {u"&permil", 8240}, {u"&lsaquo", 8249},
    {u"&rsaquo", 8250},
};
static_assert(std::size(NAMED_ENTITIES) == 249);

// Codes accepted as numeric references without a name of their own: 9, 10,
// 32, 33, 35 to 37, 39 to 59, 61 and 63 to 159 (126 codes).
constexpr bool IsUnnamedNumber(char32_t code)
{
    return code == 9 || code == 10 || code == 32 || code == 33 || (code >= 35 && code <= 37) ||
           (code >= 39 && code <= 59) || code == 61 || (code >= 63 && code <= 159);
}

constexpr int UnnamedNumberCount()
{
    int count = 0;
    for (char32_t code = 0; code < 256; ++code)
        count += IsUnnamedNumber(code) ? 1 : 0;
    return count;
}
static_assert(UnnamedNumberCount() == 126);

// Numeric references to 130..159 mean the Windows-1252 characters of
// those bytes; 128, 129, 141 to 144, 157 and 158 keep their own number.
constexpr std::pair<char16_t, char16_t> CP1252_REMAP[] = {
    {130, 0x201A}, {131, 0x0192}, {132, 0x201E}, {133, 0x2026}, {134, 0x2020}, {135, 0x2021},
    {136, 0x02C6}, {137, 0x2030}, {138, 0x0160}, {139, 0x2039}, {140, 0x0152}, {145, 0x2018},
    {146, 0x2019}, {147, 0x201C}, {148, 0x201D}, {149, 0x2022}, {150, 0x2013}, {151, 0x2014},
    {152, 0x02DC}, {153, 0x2122}, {154, 0x0161}, {155, 0x203A}, {156, 0x0153}, {159, 0x0178},
};

// The decoder's table: names in code-unit order, and the codes numeric
// references may name.
class EntityTable {
public:
    EntityTable()
    {
        m_Names.assign(std::begin(NAMED_ENTITIES), std::end(NAMED_ENTITIES));
        std::sort(m_Names.begin(), m_Names.end(), [](const NamedEntity& a, const NamedEntity& b) {
            return std::u16string_view(a.Name) < std::u16string_view(b.Name);
        });
        for (const NamedEntity& entity : NAMED_ENTITIES)
            m_Numbers.set(entity.Code);
        for (char32_t code = 0; code < 256; ++code) {
            if (IsUnnamedNumber(code))
                m_Numbers.set(code);
        }
    }

    char32_t ByName(std::u16string_view name) const
    {
        const auto found = std::lower_bound(
            m_Names.begin(), m_Names.end(), name,
            [](const NamedEntity& entity, std::u16string_view key) { return std::u16string_view(entity.Name) < key; });
        return found != m_Names.end() && std::u16string_view(found->Name) == name ? found->Code : 0;
    }

    // Numbers past Latin-1 name their Unicode character; below it, the
    // codes of the table.
    char32_t ByNumber(char32_t number) const
    {
        if (number >= 256)
            return number;
        if (!m_Numbers.test(number))
            return 0;
        for (const auto& [from, to] : CP1252_REMAP) {
            if (from == number)
                return to;
        }
        return number;
    }

private:
    std::vector<NamedEntity> m_Names;
    std::bitset<0x10000> m_Numbers;
};

const EntityTable& Table()
{
    // Built once, thread-safely, on first use; only read afterwards.
    static const EntityTable table;
    return table;
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The value of an ASCII digit of base 10 or 16; -1 for any other character.
int ReferenceDigit(char16_t c, bool hexadecimal)
{
    if (IsAsciiDigit(c))
        return c - u'0';
    if (!hexadecimal)
        return -1;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Whether the reference at `text[hash]` ("#" after the ampersand) is
// hexadecimal ("&#x41", "&#X41").
bool IsHexadecimalReference(std::u16string_view text, std::size_t hash)
{
    return hash + 1 < text.size() && (text[hash + 1] == u'x' || text[hash + 1] == u'X');
}

void AppendCharacter(std::u16string& target, char32_t code)
{
    if (code > 0xFFFF) {
        code -= 0x10000;
        target.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        target.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        target.push_back(static_cast<char16_t>(code));
    }
}

// Appends `count` bytes in `charset` to `target` as UTF-16; an incomplete
// sequence at the end is dropped.
void AppendConverted(Vorsk::CHARSET charset, const char* bytes, std::uint32_t count, std::u16string& target)
{
    using namespace VorskCharset::Conv;
    // One conversion for the whole text: a byte order chosen by a mark at
    // its start holds to its end.
    const ConversionFunction function = FastConversionFunction(charset, Vorsk::CHARSET_UCS2LE);
    std::optional<ConversionClass> chain;
    if (function == nullptr)
        chain.emplace(charset, Vorsk::CHARSET_UCS2LE);
    ConversionStep convert = chain ? ConversionStep(*chain) : ConversionStep(function);
    constexpr std::uint32_t STEP = 4096;
    char16_t step[STEP / 2];
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t consumed = 0;
        std::uint32_t produced = 0;
        convert(bytes + done, count - done, consumed, step, STEP, produced, false, false);
        target.append(step, produced / 2);
        if (consumed == 0)
            break;
        done += consumed;
    }
}

// Replaces the references of `text`, appending the result to `target`.
void ReplaceReferences(const std::u16string& text, std::u16string& target, bool only8Bit)
{
    constexpr std::size_t WINDOW = 12;
    target.reserve(target.size() + text.size());
    std::size_t position = 0;
    for (;;) {
        const std::size_t amp = text.find(u'&', position);
        if (amp == std::u16string::npos)
            break;
        target.append(text, position, amp - position);
        const std::size_t windowEnd = amp + std::min(WINDOW, text.size() - amp);
        std::size_t end = amp + 1;
        if (end < windowEnd && text[end] == u'#') {
            const bool hexadecimal = IsHexadecimalReference(std::u16string_view(text).substr(0, windowEnd), end);
            end += hexadecimal ? 2 : 1;
            // A number reads to its last digit, however long: a run of
            // digits is one reference, never a reference and digits.
            while (end < text.size() && ReferenceDigit(text[end], hexadecimal) >= 0)
                ++end;
        } else {
            while (end < windowEnd && VorskCharset::Unicode::IsAlpha(text[end]))
                ++end;
        }
        const std::u16string_view candidate(text.data() + amp, end - amp);
        const char32_t code = LookupSGMLEntity(candidate);
        const bool semicolon = end < text.size() && text[end] == u';';
        // Under only8Bit a name past Latin-1 stays as written: in a query it
        // is a parameter's name ("&sup=", "&lang="); numbers are characters.
        const bool numeric = candidate.size() > 1 && candidate[1] == u'#';
        if (code != 0 && (!only8Bit || code <= 255 || numeric)) {
            AppendCharacter(target, code);
        } else {
            target.append(candidate);
            if (semicolon)
                target.push_back(u';');
        }
        position = semicolon ? end + 1 : end;
    }
    target.append(text, position, std::u16string::npos);
}

} // namespace

char32_t LookupSGMLEntity(std::u16string_view candidate)
{
    const EntityTable& table = Table();
    if (candidate.size() < 2)
        return 0;
    if (candidate[1] != u'#')
        return table.ByName(candidate);
    // Saturates above the last code point, so that no number wraps into a
    // valid one.
    constexpr char32_t CAP = 0x110000;
    const bool hexadecimal = IsHexadecimalReference(candidate, 1);
    char32_t number = 0;
    bool digits = false;
    for (std::size_t i = hexadecimal ? 3 : 2; i < candidate.size(); ++i) {
        const int digit = ReferenceDigit(candidate[i], hexadecimal);
        if (digit < 0)
            break;
        digits = true;
        if (number < CAP)
            number = number * (hexadecimal ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (!digits)
        return 0;
    if (number >= CAP)
        return SGML_REPLACEMENT_CHARACTER;
    // A number with digits that names no character (zero, a surrogate, a
    // value past U+10FFFF) stands for the replacement character.
    if (number == 0 || (number >= 0xD800 && number <= 0xDFFF))
        return SGML_REPLACEMENT_CHARACTER;
    return table.ByNumber(number);
}

void DecodeSGMLText(Vorsk::CHARSET charset, const char* bytes, std::uint32_t count, std::u16string& target,
                    bool only8Bit)
{
    if (charset == Vorsk::CHARSET_UNSUPPORTED)
        throw ParserInvalidEncodingException();
    // The text is converted straight onto the target; only a text with
    // references is taken back off it to have them replaced.
    const std::size_t start = target.size();
    try {
        AppendConverted(charset, bytes, count, target);
    } catch (...) {
        target.resize(start);
        throw;
    }
    if (target.size() == start || target[start] == 0 || target.find(u'&', start) == std::u16string::npos)
        return;
    const std::u16string text(target, start);
    target.resize(start);
    ReplaceReferences(text, target, only8Bit);
}

void DecodeSGMLText(Vorsk::CHARSET charset, const std::string& text, std::u16string& target, bool only8Bit)
{
    DecodeSGMLText(charset, text.data(), static_cast<std::uint32_t>(text.size()), target, only8Bit);
}

void DecodeSGMLURI(Vorsk::CHARSET charset, const std::string& text, std::u16string& target)
{
    if (charset == Vorsk::CHARSET_UNSUPPORTED)
        throw ParserInvalidEncodingException();
    const std::size_t query = text.find('?');
    if (query == std::string::npos) {
        DecodeSGMLText(charset, text, target, false);
        return;
    }
    if (query > 0)
        DecodeSGMLText(charset, text.data(), static_cast<std::uint32_t>(query), target, false);
    if (query + 1 < text.size())
        DecodeSGMLText(charset, text.data() + query, static_cast<std::uint32_t>(text.size() - query), target, true);
}

} // namespace VorskParser
