// Header fields, encoded words, parameters and dates of mail headers.

#include <VorskNetworkHelper/VorskMailHeader.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskEncoding/VorskBase64Codec.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace VorskNetwork::MailHeader {

namespace {

constexpr std::string_view BLANKS = " \t";
// The longest encoded word read.
constexpr std::size_t MAXIMUM_ENCODED_WORD = 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text, std::string_view blanks = BLANKS)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int HexValue(char c)
{
    return Vorsk::HexDigitValue(static_cast<unsigned char>(c));
}

// True when every byte sequence of the text is well-formed UTF-8.
bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t minimum = 0;
        char32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, minimum = 0x10000, code = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3, minimum = 0x800, code = lead & 0x0F;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, minimum = 0x80, code = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// IANA names of the charsets the library implements, beside its own names.
constexpr std::pair<std::string_view, Vorsk::CHARSET> IANA_NAMES[] = {
    {"windows-1250", 1250},   {"ansi_x3.4-1968", 20127}, {"ascii", 20127},     {"us", 20127},
    {"iso646-us", 20127},     {"cp367", 20127},          {"ibm367", 20127},    {"csascii", 20127},
    {"iso_8859-1", 28591},    {"latin1", 28591},         {"l1", 28591},        {"cp819", 28591},
    {"ibm819", 28591},        {"iso-ir-100", 28591},     {"csisolatin1", 28591}, {"iso_8859-2", 28592},
    {"latin2", 28592},        {"l2", 28592},             {"iso-ir-101", 28592}, {"csisolatin2", 28592},
    {"macintosh", 10000},     {"mac", 10000},            {"csmacintosh", 10000}, {"cp850", 850},
    {"850", 850},             {"cp437", 437},            {"437", 437},
    // One line per charset from here on.
    {"cp866", 866}, {"866", 866}, {"csibm866", 866},
    // TIS-620 is read as Windows-874, its superset, as mail readers do.
    {"cswindows874", 874}, {"tis-620", 874}, {"cstis620", 874},
    {"cswindows1251", 1251},
    {"cswindows1253", 1253},
    {"cswindows1254", 1254},
    {"cswindows1255", 1255},
    {"cswindows1256", 1256},
    {"cswindows1257", 1257},
    {"cswindows1258", 1258},
    {"cskoi8r", 20866},
    {"cskoi8u", 21866},
    {"iso_8859-3", 28593}, {"iso-ir-109", 28593}, {"latin3", 28593}, {"l3", 28593}, {"csisolatin3", 28593},
    {"iso_8859-4", 28594}, {"iso-ir-110", 28594}, {"latin4", 28594}, {"l4", 28594}, {"csisolatin4", 28594},
    {"iso_8859-5", 28595}, {"iso-ir-144", 28595}, {"cyrillic", 28595}, {"csisolatincyrillic", 28595},
    // The -i (logical order) and -e (explicit directions) forms of the
    // Arabic and Hebrew parts hold the same characters in the same bytes.
    {"iso_8859-6", 28596}, {"iso-ir-127", 28596}, {"ecma-114", 28596}, {"asmo-708", 28596}, {"arabic", 28596},
    {"csisolatinarabic", 28596}, {"iso-8859-6-i", 28596}, {"csiso88596i", 28596}, {"iso-8859-6-e", 28596},
    {"csiso88596e", 28596},
    {"iso_8859-7", 28597}, {"iso-ir-126", 28597}, {"elot_928", 28597}, {"ecma-118", 28597}, {"greek", 28597},
    {"greek8", 28597}, {"csisolatingreek", 28597},
    {"iso_8859-8", 28598}, {"iso-ir-138", 28598}, {"hebrew", 28598}, {"csisolatinhebrew", 28598},
    {"iso-8859-8-i", 28598}, {"csiso88598i", 28598}, {"iso-8859-8-e", 28598}, {"csiso88598e", 28598},
    {"iso_8859-9", 28599}, {"iso-ir-148", 28599}, {"latin5", 28599}, {"l5", 28599}, {"csisolatin5", 28599},
    {"iso-ir-157", 28600}, {"latin6", 28600}, {"l6", 28600}, {"csisolatin6", 28600},
    {"csiso885913", 28603},
    {"iso_8859-14", 28604}, {"iso-ir-199", 28604}, {"latin8", 28604}, {"l8", 28604}, {"iso-celtic", 28604},
    {"csiso885914", 28604},
    {"iso_8859-15", 28605}, {"latin-9", 28605}, {"csiso885915", 28605},
    {"iso_8859-16", 28606}, {"iso-ir-226", 28606}, {"latin10", 28606}, {"l10", 28606}, {"csiso885916", 28606},
};

std::optional<Vorsk::CHARSET> KnownCharset(std::string_view name)
{
    const Vorsk::CHARSET charset = CharsetOf(name);
    if (charset == Vorsk::CHARSET_UNSUPPORTED)
        return std::nullopt;
    return charset;
}

void AppendConverted(Vorsk::CHARSET charset, const std::string& bytes, std::string& output)
{
    if (charset == Vorsk::CHARSET_UTF8 && IsUtf8(bytes)) {
        output += bytes;
        return;
    }
    VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UTF8, bytes, output);
}

// Text outside encoded words: UTF-8 as it is, anything else as Windows-1252.
void AppendPlain(std::string_view text, std::string& output)
{
    if (IsUtf8(text))
        output.append(text);
    else
        VorskCharset::Conv::Convert(Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UTF8, std::string(text), output);
}

// The bytes of an encoded word's text; empty when it is malformed.
std::optional<std::string> DecodeWordText(char encoding, std::string_view text)
{
    if (encoding == 'B' || encoding == 'b') {
        std::size_t padding = 0;
        for (char c : text) {
            const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                  c == '+' || c == '/';
            if (c == '=')
                ++padding;
            else if (!alphabet || padding > 0)
                return std::nullopt;
        }
        // A lone character in the last group carries no byte: not a text.
        if (padding > 2 || (text.size() - padding) % 4 == 1)
            return std::nullopt;
        Vorsk::ByteStreamBuf input{std::string(text)};
        Vorsk::ByteStreamBuf decoded;
        VorskEncoding::Base64Codec().Decode(input, decoded);
        return decoded.Bytes();
    }
    if (encoding == 'Q' || encoding == 'q') {
        std::string bytes;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '_') {
                bytes.push_back(' ');
            } else if (c == '=') {
                if (i + 2 >= text.size())
                    return std::nullopt;
                const int high = HexValue(text[i + 1]);
                const int low = HexValue(text[i + 2]);
                if (high < 0 || low < 0)
                    return std::nullopt;
                bytes.push_back(static_cast<char>((high << 4) | low));
                i += 2;
            } else if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
                return std::nullopt;
            } else {
                bytes.push_back(c);
            }
        }
        return bytes;
    }
    return std::nullopt;
}

// An encoded word that starts at `at` ("=?"): its length and its text in
// UTF-8, or nothing when no well-formed word starts there.
std::optional<std::pair<std::size_t, std::string>> EncodedWordAt(std::string_view value, std::size_t at)
{
    // RFC 2047 allows 75 characters; longer words of careless senders are
    // read up to a bound, which caps what each "=?" of a text may cost.
    value = value.substr(0, std::min(value.size(), at + MAXIMUM_ENCODED_WORD));
    const std::size_t charsetEnd = value.find('?', at + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= value.size() || value[charsetEnd + 2] != '?')
        return std::nullopt;
    const std::size_t textStart = charsetEnd + 3;
    const std::size_t end = value.find("?=", textStart);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view charsetName = value.substr(at + 2, charsetEnd - at - 2);
    const std::string_view text = value.substr(textStart, end - textStart);
    const auto blank = [](char c) { return IsBlank(c) || c == '\r' || c == '\n'; };
    if (std::any_of(charsetName.begin(), charsetName.end(), blank) || std::any_of(text.begin(), text.end(), blank))
        return std::nullopt;
    const std::optional<Vorsk::CHARSET> charset = KnownCharset(charsetName);
    if (!charset)
        return std::nullopt;
    const std::optional<std::string> bytes = DecodeWordText(value[charsetEnd + 1], text);
    if (!bytes)
        return std::nullopt;
    std::string decoded;
    AppendConverted(*charset, *bytes, decoded);
    return std::make_pair(end + 2 - at, std::move(decoded));
}

// One parameter as written: its name (lower case, without a section
// number or "*"), its section (-1 without one), whether it is extended
// ("*" at its end) and its value (unquoted).
struct RawParameter {
    std::string name;
    int section = -1;
    bool extended = false;
    std::string value;
};

std::vector<RawParameter> RawParameters(std::string_view value)
{
    std::vector<RawParameter> parameters;
    std::size_t at = value.find(';');
    while (at != std::string_view::npos && at < value.size()) {
        ++at;
        const std::size_t equals = value.find_first_of("=;", at);
        if (equals == std::string_view::npos)
            break;
        if (value[equals] == ';') {
            at = equals;
            continue;
        }
        RawParameter parameter;
        std::string attribute = Vorsk::ToLower(std::string(Trimmed(value.substr(at, equals - at), " \t\r\n")));
        if (!attribute.empty() && attribute.back() == '*') {
            parameter.extended = true;
            attribute.pop_back();
        }
        if (const std::size_t star = attribute.find('*'); star != std::string::npos) {
            const std::string digits = attribute.substr(star + 1);
            if (digits.empty() || digits.size() > 4 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                parameter.section = -2;  // not a section number: never matches
            else
                parameter.section = std::atoi(digits.c_str());
            attribute.resize(star);
        }
        parameter.name = std::move(attribute);
        at = value.find_first_not_of(" \t\r\n", equals + 1);
        if (at == std::string_view::npos) {
            parameters.push_back(std::move(parameter));
            break;
        }
        if (value[at] == '"') {
            for (++at; at < value.size() && value[at] != '"'; ++at) {
                if (value[at] == '\\' && at + 1 < value.size())
                    ++at;
                parameter.value.push_back(value[at]);
            }
            at = value.find(';', at);
        } else {
            const std::size_t end = value.find(';', at);
            parameter.value.assign(Trimmed(value.substr(at, end == std::string_view::npos ? end : end - at), " \t\r\n"));
            at = end;
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// The bytes of an extended value: "%XX" turned into bytes.
std::string PercentDecoded(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>((HexValue(text[i + 1]) << 4) | HexValue(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// ---- Dates ----------------------------------------------------------------------

constexpr std::array<std::string_view, 12> MONTHS = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// Minutes east of UTC of an obsolete zone name; military letters read as
// -0000 (RFC 5322 section 4.3: their meaning was never settled).
std::optional<int> ZoneMinutes(const std::string& zone)
{
    static const std::map<std::string, int> zones = {
        {"ut", 0},        {"gmt", 0},       {"z", 0},         {"est", -5 * 60}, {"edt", -4 * 60},
        {"cst", -6 * 60}, {"cdt", -5 * 60}, {"mst", -7 * 60}, {"mdt", -6 * 60}, {"pst", -8 * 60},
        {"pdt", -7 * 60},
    };
    if (const auto found = zones.find(zone); found != zones.end())
        return found->second;
    if (zone.size() == 1 && zone[0] >= 'a' && zone[0] <= 'z' && zone[0] != 'j')
        return 0;
    return std::nullopt;
}

// The words of a date: runs of letters or digits, and the signs and colons
// between them; a comment (in parentheses) ends the date.
std::vector<std::string> DateTokens(std::string_view value)
{
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '(')
            break;
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (digit || letter) {
            std::size_t end = i;
            while (end < value.size() && ((value[end] >= '0' && value[end] <= '9') == digit) &&
                   (digit || (value[end] >= 'a' && value[end] <= 'z') || (value[end] >= 'A' && value[end] <= 'Z')))
                ++end;
            tokens.push_back(Vorsk::ToLower(std::string(value.substr(i, end - i))));
            i = end;
        } else {
            if (c == '+' || c == '-' || c == ':')
                tokens.emplace_back(1, c);
            ++i;
        }
    }
    return tokens;
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

Vorsk::CHARSET CharsetOf(std::string_view name)
{
    name = Trimmed(name.substr(0, name.find('*')));
    if (name.empty() || name.size() > 64)
        return Vorsk::CHARSET_UNSUPPORTED;
    std::string lower;
    std::u16string wide;
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return Vorsk::CHARSET_UNSUPPORTED;
        lower.push_back(Vorsk::ToLower(c));
        wide.push_back(static_cast<char16_t>(c));
    }
    Vorsk::CHARSET charset = VorskCharset::Conv::CharsetID(wide);
    for (const auto& [iana, id] : IANA_NAMES)
        if (charset == Vorsk::CHARSET_UNSUPPORTED && lower == iana)
            charset = id;
    if (charset <= Vorsk::CHARSET_UNSURE || !VorskCharset::Conv::IsImplemented(charset))
        return Vorsk::CHARSET_UNSUPPORTED;
    return charset;
}

bool HeaderBound::Keep(std::string_view line, std::size_t bytes)
{
    if (m_Cut)
        return false;
    const bool starts = line.empty() || !IsBlank(line.front());
    if ((starts && m_Fields == MAXIMUM_HEADER_FIELDS) || bytes > MAXIMUM_HEADER_BYTES - m_Bytes) {
        m_Cut = true;
        return false;
    }
    m_Fields += starts ? 1 : 0;
    m_Bytes += bytes;
    return true;
}

bool ParseFields(std::string_view header, Fields& fields)
{
    std::string name;
    std::string value;
    // The first occurrence of a field wins.
    const auto store = [&] {
        if (!name.empty() && !value.empty())
            fields.try_emplace(Vorsk::ToLower(name), value);
    };
    HeaderBound bound;
    std::size_t position = 0;
    while (position < header.size()) {
        const std::size_t start = position;
        position = header.find_first_not_of("\r\n", position);
        if (position == std::string_view::npos)
            break;
        std::size_t end = header.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = header.size();
        const std::string_view line = header.substr(position, end - position);
        // The line breaks before the line count with it.
        if (!bound.Keep(line, end - start))
            break;
        position = end;
        if (IsBlank(line.front())) {
            // A folded line continues the value: only the line break goes.
            if (line.find_first_not_of(BLANKS) != std::string_view::npos)
                value.append(line);
            continue;
        }
        store();
        const std::size_t colon = line.find(": ");
        if (colon != std::string_view::npos) {
            name.assign(line.substr(0, colon));
            value.assign(line.substr(colon + 2));
        }
    }
    store();
    return !bound.Cut();
}

Fields ReadFields(std::string_view text)
{
    // The block ends at the first empty line, or where the bounds cut it
    // (no need to look further).
    HeaderBound bound;
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t lineEnd = text.find('\n', end);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        const std::string_view line = text.substr(end, lineEnd - end);
        if (line.empty() || line == "\r" || !bound.Keep(line, lineEnd + 1 - end))
            break;
        end = lineEnd + 1;
    }
    Fields fields;
    ParseFields(text.substr(0, std::min(end, text.size())), fields);
    return fields;
}

std::string DecodeText(std::string_view value)
{
    std::string output;
    std::size_t plainStart = 0;
    // The end of the last encoded word when only blanks have followed it.
    std::optional<std::size_t> afterWord;
    for (std::size_t at = value.find("=?"); at != std::string_view::npos; at = value.find("=?", at + 1)) {
        const auto word = EncodedWordAt(value, at);
        if (!word)
            continue;
        const std::string_view between = value.substr(plainStart, at - plainStart);
        const bool adjacent = afterWord && between.find_first_not_of(" \t\r\n") == std::string_view::npos;
        if (!adjacent)
            AppendPlain(between, output);
        output += word->second;
        plainStart = at + word->first;
        afterWord = plainStart;
        at = plainStart - 1;
    }
    AppendPlain(value.substr(std::min(plainStart, value.size())), output);
    return output;
}

std::optional<std::string> Parameter(std::string_view value, std::string_view name)
{
    std::optional<std::string> plain;
    std::map<int, RawParameter> sections;
    for (RawParameter& parameter : RawParameters(value)) {
        if (parameter.name != name)
            continue;
        if (parameter.section == -1 && !parameter.extended) {
            if (!plain)
                plain = DecodeText(parameter.value);
        } else if (parameter.section >= -1) {
            // "name*" is the one section of an extended value.
            sections.try_emplace(std::max(parameter.section, 0), std::move(parameter));
        }
    }
    if (sections.empty() || sections.begin()->first != 0)
        return plain;
    // The sections in order, up to the first one missing.
    std::string bytes;
    std::optional<Vorsk::CHARSET> charset;
    int expected = 0;
    for (auto& [number, parameter] : sections) {
        if (number != expected++)
            break;
        std::string_view text = parameter.value;
        if (number == 0 && parameter.extended) {
            // charset'language'text
            const std::size_t first = text.find('\'');
            const std::size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
            if (second != std::string_view::npos) {
                charset = KnownCharset(text.substr(0, first));
                text = text.substr(second + 1);
            }
        }
        bytes += parameter.extended ? PercentDecoded(text) : std::string(text);
    }
    std::string decoded;
    if (charset)
        AppendConverted(*charset, bytes, decoded);
    else
        AppendPlain(bytes, decoded);
    return decoded;
}

std::optional<std::int64_t> ParseDate(std::string_view value)
{
    std::vector<std::string> tokens = DateTokens(value);
    std::size_t at = 0;
    // The day name, when there is one.
    if (at < tokens.size() && !AllDigits(tokens[at]) && tokens[at].size() >= 3 &&
        std::find(MONTHS.begin(), MONTHS.end(), tokens[at].substr(0, 3)) == MONTHS.end())
        ++at;
    const auto next = [&]() -> const std::string* { return at < tokens.size() ? &tokens[at++] : nullptr; };
    const std::string* day = next();
    const std::string* monthName = next();
    if (day != nullptr && monthName != nullptr && !AllDigits(*day) && AllDigits(*monthName))
        std::swap(day, monthName);  // "Nov 15 1994"
    const std::string* year = next();
    if (day == nullptr || monthName == nullptr || year == nullptr || !AllDigits(*day) || !AllDigits(*year) ||
        day->size() > 2 || year->size() > 4 || monthName->size() < 3)
        return std::nullopt;
    const auto month = std::find(MONTHS.begin(), MONTHS.end(), monthName->substr(0, 3));
    if (month == MONTHS.end())
        return std::nullopt;
    std::int64_t years = std::atoi(year->c_str());
    if (year->size() == 2)
        years += years < 50 ? 2000 : 1900;
    else if (year->size() == 3)
        years += 1900;
    // The time of day, when there is one: hours and minutes, seconds optional.
    int clock[3] = {0, 0, 0};
    if (at < tokens.size() && AllDigits(tokens[at])) {
        for (int part = 0; part < 3; ++part) {
            if (part > 0) {
                if (at >= tokens.size() || tokens[at] != ":") {
                    if (part == 1)
                        return std::nullopt;
                    break;
                }
                ++at;
            }
            const std::string* digits = next();
            if (digits == nullptr || !AllDigits(*digits) || digits->size() > 2)
                return std::nullopt;
            clock[part] = std::atoi(digits->c_str());
        }
    }
    const int days = std::atoi(day->c_str());
    if (days < 1 || days > 31 || clock[0] > 23 || clock[1] > 59 || clock[2] > 60)
        return std::nullopt;
    int offset = 0;
    if (at < tokens.size()) {
        const std::string& sign = tokens[at];
        if ((sign == "+" || sign == "-") && at + 1 < tokens.size() && AllDigits(tokens[at + 1]) &&
            tokens[at + 1].size() == 4) {
            const int hhmm = std::atoi(tokens[at + 1].c_str());
            offset = (hhmm / 100 * 60 + hhmm % 100) * (sign == "-" ? -1 : 1);
        } else if (const std::optional<int> minutes = ZoneMinutes(sign)) {
            offset = *minutes;
        }
    }
    std::tm fields{};
    fields.tm_year = static_cast<int>(years - 1900);
    fields.tm_mon = static_cast<int>(month - MONTHS.begin());
    fields.tm_mday = days;
    fields.tm_hour = clock[0];
    fields.tm_min = clock[1];
    fields.tm_sec = clock[2];
    return static_cast<std::int64_t>(timegm(&fields)) - std::int64_t{offset} * 60;
}

} // namespace VorskNetwork::MailHeader
