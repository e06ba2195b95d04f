#include <VorskParser/VorskHtmlEntities.h>

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace VorskParser {

namespace {

struct EntityRow {
    const char16_t* name;
    char16_t code;
};

// The character entity references of HTML 4.01 (Latin-1, symbols and
// special characters). Each is also the escape of its character.
constexpr EntityRow HTML401_ENTITIES[] = {
    {u"&quot;", 34}, {u"&amp;", 38}, {u"&lt;", 60}, {u"&gt;", 62}, {u"&nbsp;", 160}, {u"&iexcl;", 161},
    {u"&cent;", 162}, {u"&pound;", 163}, {u"&curren;", 164}, {u"&yen;", 165}, {u"&brvbar;", 166},
    {u"&sect;", 167}, {u"&uml;", 168}, {u"&copy;", 169}, {u"&ordf;", 170}, {u"&laquo;", 171}, {u"&not;", 172},
    {u"&shy;", 173}, {u"&reg;", 174}, {u"&macr;", 175}, {u"&deg;", 176}, {u"&plusmn;", 177}, {u"&sup2;", 178},
    {u"&sup3;", 179}, {u"&acute;", 180}, {u"&micro;", 181}, {u"&para;", 182}, {u"&middot;", 183},
    {u"&cedil;", 184}, {u"&sup1;", 185}, {u"&ordm;", 186}, {u"&raquo;", 187}, {u"&frac14;", 188},
    {u"&frac12;", 189}, {u"&frac34;", 190}, {u"&iquest;", 191}, {u"&Agrave;", 192}, {u"&Aacute;", 193},
    {u"&Acirc;", 194}, {u"&Atilde;", 195}, {u"&Auml;", 196}, {u"&Aring;", 197}, {u"&AElig;", 198},
    {u"&Ccedil;", 199}, {u"&Egrave;", 200}, {u"&Eacute;", 201}, {u"&Ecirc;", 202}, {u"&Euml;", 203},
    {u"&Igrave;", 204}, {u"&Iacute;", 205}, {u"&Icirc;", 206}, {u"&Iuml;", 207}, {u"&ETH;", 208},
    {u"&Ntilde;", 209}, {u"&Ograve;", 210}, {u"&Oacute;", 211}, {u"&Ocirc;", 212}, {u"&Otilde;", 213},
    {u"&Ouml;", 214}, {u"&times;", 215}, {u"&Oslash;", 216}, {u"&Ugrave;", 217}, {u"&Uacute;", 218},
    {u"&Ucirc;", 219}, {u"&Uuml;", 220}, {u"&Yacute;", 221}, {u"&THORN;", 222}, {u"&szlig;", 223},
    {u"&agrave;", 224}, {u"&aacute;", 225}, {u"&acirc;", 226}, {u"&atilde;", 227}, {u"&auml;", 228},
    {u"&aring;", 229}, {u"&aelig;", 230}, {u"&ccedil;", 231}, {u"&egrave;", 232}, {u"&eacute;", 233},
    {u"&ecirc;", 234}, {u"&euml;", 235}, {u"&igrave;", 236}, {u"&iacute;", 237}, {u"&icirc;", 238},
    {u"&iuml;", 239}, {u"&eth;", 240}, {u"&ntilde;", 241}, {u"&ograve;", 242}, {u"&oacute;", 243},
    {u"&ocirc;", 244}, {u"&otilde;", 245}, {u"&ouml;", 246}, {u"&divide;", 247}, {u"&oslash;", 248},
    {u"&ugrave;", 249}, {u"&uacute;", 250}, {u"&ucirc;", 251}, {u"&uuml;", 252}, {u"&yacute;", 253},
    {u"&thorn;", 254}, {u"&yuml;", 255}, {u"&OElig;", 338}, {u"&oelig;", 339}, {u"&Scaron;", 352},
    {u"&scaron;", 353}, {u"&Yuml;", 376}, {u"&circ;", 710}, {u"&tilde;", 732}, {u"&ensp;", 8194},
    {u"&emsp;", 8195}, {u"&thinsp;", 8201}, {u"&zwnj;", 8204}, {u"&zwj;", 8205}, {u"&lrm;", 8206},
    {u"&rlm;", 8207}, {u"&ndash;", 8211}, {u"&mdash;", 8212}, {u"&lsquo;", 8216}, {u"&rsquo;", 8217},
    {u"&sbquo;", 8218}, {u"&ldquo;", 8220}, {u"&rdquo;", 8221}, {u"&bdquo;", 8222}, {u"&dagger;", 8224},
    {u"&Dagger;", 8225}, {u"&permil;", 8240}, {u"&lsaquo;", 8249}, {u"&rsaquo;", 8250}, {u"&euro;", 8364},
    {u"&fnof;", 402}, {u"&Alpha;", 913}, {u"&Beta;", 914}, {u"&Gamma;", 915}, {u"&Delta;", 916},
    {u"&Epsilon;", 917}, {u"&Zeta;", 918}, {u"&Eta;", 919}, {u"&Theta;", 920}, {u"&Iota;", 921},
    {u"&Kappa;", 922}, {u"&Lambda;", 923}, {u"&Mu;", 924}, {u"&Nu;", 925}, {u"&Xi;", 926}, {u"&Omicron;", 927},
    {u"&Pi;", 928}, {u"&Rho;", 929}, {u"&Sigma;", 931}, {u"&Tau;", 932}, {u"&Upsilon;", 933}, {u"&Phi;", 934},
    {u"&Chi;", 935}, {u"&Psi;", 936}, {u"&Omega;", 937}, {u"&alpha;", 945}, {u"&beta;", 946},
    {u"&gamma;", 947}, {u"&delta;", 948}, {u"&epsilon;", 949}, {u"&zeta;", 950}, {u"&eta;", 951},
    {u"&theta;", 952}, {u"&iota;", 953}, {u"&kappa;", 954}, {u"&lambda;", 955}, {u"&mu;", 956}, {u"&nu;", 957},
    {u"&xi;", 958}, {u"&omicron;", 959}, {u"&pi;", 960}, {u"&rho;", 961}, {u"&sigmaf;", 962},
    {u"&sigma;", 963}, {u"&tau;", 964}, {u"&upsilon;", 965}, {u"&phi;", 966}, {u"&chi;", 967}, {u"&psi;", 968},
    {u"&omega;", 969}, {u"&thetasym;", 977}, {u"&upsih;", 978}, {u"&piv;", 982}, {u"&bull;", 8226},
    {u"&hellip;", 8230}, {u"&prime;", 8242}, {u"&Prime;", 8243}, {u"&oline;", 8254}, {u"&frasl;", 8260},
    {u"&weierp;", 8472}, {u"&image;", 8465}, {u"&real;", 8476}, {u"&trade;", 8482}, {u"&alefsym;", 8501},
    {u"&larr;", 8592}, {u"&uarr;", 8593}, {u"&rarr;", 8594}, {u"&darr;", 8595}, {u"&harr;", 8596},
    {u"&crarr;", 8629}, {u"&lArr;", 8656}, {u"&uArr;", 8657}, {u"&rArr;", 8658}, {u"&dArr;", 8659},
    {u"&hArr;", 8660}, {u"&forall;", 8704}, {u"&part;", 8706}, {u"&exist;", 8707}, {u"&empty;", 8709},
    {u"&nabla;", 8711}, {u"&isin;", 8712}, {u"&notin;", 8713}, {u"&ni;", 8715}, {u"&prod;", 8719},
    {u"&sum;", 8721}, {u"&minus;", 8722}, {u"&lowast;", 8727}, {u"&radic;", 8730}, {u"&prop;", 8733},
    {u"&infin;", 8734}, {u"&ang;", 8736}, {u"&and;", 8743}, {u"&or;", 8744}, {u"&cap;", 8745},
    {u"&cup;", 8746}, {u"&int;", 8747}, {u"&there4;", 8756}, {u"&sim;", 8764}, {u"&cong;", 8773},
    {u"&asymp;", 8776}, {u"&ne;", 8800}, {u"&equiv;", 8801}, {u"&le;", 8804}, {u"&ge;", 8805},
    {u"&sub;", 8834}, {u"&sup;", 8835}, {u"&nsub;", 8836}, {u"&sube;", 8838}, {u"&supe;", 8839},
    {u"&oplus;", 8853}, {u"&otimes;", 8855}, {u"&perp;", 8869}, {u"&sdot;", 8901}, {u"&lceil;", 8968},
    {u"&rceil;", 8969}, {u"&lfloor;", 8970}, {u"&rfloor;", 8971}, {u"&lang;", 9001}, {u"&rang;", 9002},
    {u"&loz;", 9674}, {u"&spades;", 9824}, {u"&clubs;", 9827}, {u"&hearts;", 9829}, {u"&diams;", 9830},
};

// Misspellings and capitalised forms met in pages: read, never written.
constexpr EntityRow TOLERATED_ENTITIES[] = {
    {u"&shyp;", 32},     {u"&quote;", 34},   {u"&QUOT;", 34},    {u"&QUOTE;", 34},   {u"&percnt;", 37},
    {u"&percent;", 37},  {u"&apos;", 39},    {u"&APOS;", 39},    {u"&AMP;", 38},     {u"&raqno;", 187},
    {u"&LT;", 60},       {u"&GT;", 62},      {u"&NBSP;", 160},   {u"&COPY;", 169},   {u"&copia;", 169},
    {u"&laqno;", 171},   {u"&NOT;", 172},    {u"&REG;", 174},    {u"&degree;", 176}, {u"&TRADE;", 8482},
    {u"&Ecicr;", 202},   {u"&egraves;", 232}, {u"&EACUTE;", 233}, {u"&eactue;", 233}, {u"&Nacute;", 323},
    {u"&nacute;", 324},  {u"&endash;", 8211}, {u"&emdash;", 8212}, {u"&ldots;", 8230},
};

// Numeric references 128 to 159 name C1 controls in Unicode, but pages
// mean the Windows-1252 characters of those bytes. 129, 141, 143, 144 and
// 157 have no character there and stay as they are.
constexpr char16_t WINDOWS_1252_REMAPPING[][2] = {
    {128, 0x20AC}, {130, 0x201A}, {131, 0x0192}, {132, 0x201E}, {133, 0x2026}, {134, 0x2020}, {135, 0x2021},
    {136, 0x02C6}, {137, 0x2030}, {138, 0x0160}, {139, 0x2039}, {140, 0x0152}, {142, 0x017D}, {145, 0x2018},
    {146, 0x2019}, {147, 0x201C}, {148, 0x201D}, {149, 0x2022}, {150, 0x2013}, {151, 0x2014}, {152, 0x02DC},
    {153, 0x2122}, {154, 0x0161}, {155, 0x203A}, {156, 0x0153}, {158, 0x017E}, {159, 0x0178},
};

// The escape of control characters: one space. It is a key of the name map
// so that every slot is a map position; no reference can match it, since
// references start with "&".
constexpr char16_t CONTROL_PLACEHOLDER[] = u" ";

// Longest runs that a reference may hold.
constexpr std::size_t MAX_NAME_LETTERS = 8;
constexpr std::size_t MAX_DECIMAL_DIGITS = 10;
constexpr std::size_t MAX_HEX_DIGITS = 8;

constexpr std::uint32_t LAST_CODE_POINT = 0x10FFFF;

bool IsSurrogate(std::uint32_t value)
{
    return value >= 0xD800 && value <= 0xDFFF;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendDecimalReference(std::uint32_t value, std::u16string& target)
{
    char16_t digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    target += u"&#";
    while (count != 0)
        target.push_back(digits[--count]);
    target.push_back(u';');
}

std::uint32_t DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return c - u'A' + 10;
}

// Guards the first build only; the instance is read without it.
std::mutex g_InstanceLock;

} // namespace

std::atomic<HtmlEntities*> HtmlEntities::ms_pInstance{nullptr};

// Destroys the table when the library unloads, so that IsCreated answers
// false afterwards. No thread may use the table then.
struct HtmlEntitiesOwner {
    ~HtmlEntitiesOwner() { delete HtmlEntities::ms_pInstance.exchange(nullptr); }
};

namespace {
HtmlEntitiesOwner g_Owner;
} // namespace

const HtmlEntities* HtmlEntities::GetInstance()
{
    HtmlEntities* instance = ms_pInstance.load(std::memory_order_acquire);
    if (instance != nullptr)
        return instance;
    std::lock_guard<std::mutex> lock(g_InstanceLock);
    instance = ms_pInstance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        instance = new HtmlEntities;
        ms_pInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

bool HtmlEntities::IsCreated()
{
    return ms_pInstance.load(std::memory_order_acquire) != nullptr;
}

HtmlEntities::HtmlEntities() : m_Classes(CLASSIFIED_CODES, 0)
{
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        m_Classes[c] |= CLASS_ALPHA;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        m_Classes[c] |= CLASS_ALPHA;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        m_Classes[c] |= CLASS_DIGIT | CLASS_HEX_DIGIT;
    for (char16_t c = u'A'; c <= u'F'; ++c)
        m_Classes[c] |= CLASS_HEX_DIGIT;
    for (char16_t c = u'a'; c <= u'f'; ++c)
        m_Classes[c] |= CLASS_HEX_DIGIT;
    m_Classes[u'<'] |= CLASS_TAG_DELIMITER;
    m_Classes[u'>'] |= CLASS_TAG_DELIMITER;
    m_Classes[u'&'] |= CLASS_TAG_DELIMITER;

    m_EscapeSlots.assign(std::size_t(LAST_SLOT) + 1, m_Names.end());
    const NameMap::const_iterator placeholder = m_Names.emplace(CONTROL_PLACEHOLDER, 0).first;
    for (char16_t c = 0; c < 32; ++c) {
        if (c != u'\t' && c != u'\n' && c != u'\r')
            m_EscapeSlots[c] = placeholder;
    }
    for (char16_t c = 127; c < 160; ++c)
        m_EscapeSlots[c] = placeholder;

    for (const EntityRow& row : HTML401_ENTITIES)
        AddEntity(row.name, row.code, true);
    for (const EntityRow& row : TOLERATED_ENTITIES)
        AddEntity(row.name, row.code, false);
    for (const auto& pair : WINDOWS_1252_REMAPPING)
        m_Remapping.emplace(pair[0], pair[1]);
}

HtmlEntities::~HtmlEntities() = default;

void HtmlEntities::AddEntity(const char16_t* name, char16_t code, bool preferred)
{
    const NameMap::const_iterator row = m_Names.emplace(name, code).first;
    if (preferred && code <= LAST_SLOT)
        m_EscapeSlots[code] = row;
}

bool HtmlEntities::Unescape(const std::u16string& text, std::u16string& target) const
{
    return UnescapeInternal(text.data(), text.size(), target, false, false);
}

bool HtmlEntities::UnescapeURI(const std::u16string& address, std::u16string& target) const
{
    const std::size_t query = address.find(u'?');
    if (query == std::u16string::npos)
        return UnescapeInternal(address.data(), address.size(), target, true, false);
    bool replaced = false;
    if (query > 0)
        replaced = UnescapeInternal(address.data(), query, target, true, false);
    // A "?" with nothing after it is dropped.
    if (query + 1 < address.size())
        replaced |= UnescapeInternal(address.data() + query, address.size() - query, target, true, true);
    return replaced;
}

bool HtmlEntities::UnescapeInternal(const char16_t* text, std::size_t length, std::u16string& target,
                                    bool requireSemicolon, bool only8Bit) const
{
    target.reserve(target.size() + length);
    bool replaced = false;
    std::size_t position = 0;
    for (;;) {
        const char16_t* ampersand = std::char_traits<char16_t>::find(text + position, length - position, u'&');
        if (ampersand == nullptr) {
            target.append(text + position, length - position);
            return replaced;
        }
        const std::size_t at = static_cast<std::size_t>(ampersand - text);
        target.append(text + position, at - position);
        position = ReadReference(text, length, at, target, requireSemicolon, only8Bit, replaced);
    }
}

std::size_t HtmlEntities::ReadReference(const char16_t* text, std::size_t length, std::size_t at,
                                        std::u16string& target, bool requireSemicolon, bool only8Bit,
                                        bool& replaced) const
{
    // On failure everything from the "&" to where reading stopped is text;
    // the search for the next "&" goes on from there.
    auto fail = [&](std::size_t stop) {
        target.append(text + at, stop - at);
        return stop;
    };
    auto succeed = [&](std::uint32_t value, std::size_t end) {
        AppendCharacter(value, target);
        replaced = true;
        return end < length && text[end] == u';' ? end + 1 : end;
    };

    std::size_t position = at + 1;
    if (position == length)
        return fail(position);

    if (IsAlpha(text[position])) {
        const std::size_t first = position;
        while (position < length && position - first < MAX_NAME_LETTERS && IsAlpha(text[position]))
            ++position;
        if (position < length && IsAlpha(text[position]))
            return fail(position);
        if (requireSemicolon && (position == length || text[position] != u';'))
            return fail(position);
        std::u16string key;
        key.reserve(position - first + 2);
        key.push_back(u'&');
        key.append(text + first, position - first);
        key.push_back(u';');
        const NameMap::const_iterator row = m_Names.find(key);
        if (row == m_Names.end() || (only8Bit && row->second >= 255))
            return fail(position);
        return succeed(row->second, position);
    }

    if (text[position] != u'#')
        return fail(position);
    ++position;
    bool hexadecimal = false;
    if (position < length && (text[position] == u'x' || text[position] == u'X')) {
        hexadecimal = true;
        ++position;
    } else if (position == length || !IsDigit(text[position])) {
        return fail(position);
    }
    const std::size_t maxDigits = hexadecimal ? MAX_HEX_DIGITS : MAX_DECIMAL_DIGITS;
    const std::uint64_t base = hexadecimal ? 16 : 10;
    auto isDigit = [&](char16_t c) { return hexadecimal ? IsHexDigit(c) : IsDigit(c); };
    const std::size_t first = position;
    // Ten decimal digits stay below 2^34: the sum cannot wrap.
    std::uint64_t value = 0;
    while (position < length && position - first < maxDigits && isDigit(text[position])) {
        value = value * base + DigitValue(text[position]);
        ++position;
    }
    if (position == first)
        return fail(position);
    if (position < length && isDigit(text[position]))
        return fail(position);
    if (requireSemicolon && (position == length || text[position] != u';'))
        return fail(position);
    if (value == 0 || value > LAST_CODE_POINT || IsSurrogate(static_cast<std::uint32_t>(value)))
        return fail(position);
    if (only8Bit && value >= 255)
        return fail(position);
    if (value <= 0xFFFF) {
        const auto remapped = m_Remapping.find(static_cast<char16_t>(value));
        if (remapped != m_Remapping.end())
            value = remapped->second;
    }
    return succeed(static_cast<std::uint32_t>(value), position);
}

void HtmlEntities::AppendCharacter(std::uint32_t value, std::u16string& target) const
{
    if (value <= 0xFFFF) {
        target.push_back(static_cast<char16_t>(value));
        return;
    }
    value -= 0x10000;
    target.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    target.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
}

void HtmlEntities::Escape(const std::u16string& text, std::u16string& target, bool escapeMarkup,
                          bool numericAbove255) const
{
    target.reserve(target.size() + static_cast<std::size_t>(static_cast<double>(text.size()) * 1.05));
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (numericAbove255 && IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            const std::uint32_t value = 0x10000 + ((std::uint32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendDecimalReference(value, target);
            ++i;
            continue;
        }
        Escape(c, target, escapeMarkup, numericAbove255);
    }
}

void HtmlEntities::Escape(char16_t c, std::u16string& target, bool escapeMarkup, bool numericAbove255) const
{
    if (c <= LAST_SLOT && m_EscapeSlots[c] != m_Names.end()) {
        if (!escapeMarkup && IsTagDelimiter(c))
            target.push_back(c);
        else
            target += m_EscapeSlots[c]->first;
        return;
    }
    if (numericAbove255 && c > 255 && !IsSurrogate(c)) {
        AppendDecimalReference(c, target);
        return;
    }
    target.push_back(c);
}

} // namespace VorskParser
