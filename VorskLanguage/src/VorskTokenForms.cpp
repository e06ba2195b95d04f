// The binary record, the text dumps, their parser and the construction
// statement of a token.

#include <VorskLanguage/VorskTokenForms.h>

#include "VorskTokenRecord.h"

#include <VorskCharset/VorskConvert.h>

#include <VorskBase/VorskBinaryStream.h>

#include <array>
#include <charconv>

namespace VorskLanguage::Quorin {

namespace TokenFormsDetail {

// The rows join a flag's value to its C++ name, which PrintAsTokenSet writes, and to its dump
// word, which AppendDump writes and FlagsOfLine looks for. Changing a dump word therefore changes
// both what is written and what can be read back. The row order sets the order of the words in the
// output.
constexpr FlagName STATE_NAMES[] = {
    {STATE_BOLD, "STATE_BOLD", "BOLD"},
    {STATE_UNDERLINED, "STATE_UNDERLINED", "UNDERLINED"},
    {STATE_ITALIC, "STATE_ITALIC", "ITALIC"},
    {STATE_TITLE, "STATE_TITLE", "TITLE"},
    {STATE_HEADER_OR_FOOTER, "STATE_HEADER_OR_FOOTER", "HEADER_OR_FOOTER"},
    {STATE_SECTION_TITLE, "STATE_SECTION_TITLE", "SECTION_TITLE"},
    {STATE_ALL_CAP_SENTENCE, "STATE_ALL_CAP_SENTENCE", "ALL_CAP_SENTENCE"},
    {STATE_TO_SUMMARIZE, "STATE_TO_SUMMARIZE", "TO_SUMMARIZE"},
};

// The ENTITY_ rows use the same text for both names, while the TYPE_ rows drop their prefix in the
// dump. The dump word STOPWORD also stands in the part-of-speech table; the two don't clash
// because a line is searched with the table that belongs to it.
constexpr FlagName TYPE_NAMES[] = {
    {TYPE_STOPWORD, "TYPE_STOPWORD", "STOPWORD"},
    {TYPE_WORD, "TYPE_WORD", "WORD"},
    {TYPE_PUNCTUATION, "TYPE_PUNCTUATION", "PUNCTUATION"},
    {TYPE_NOUNPHRASE, "TYPE_NOUNPHRASE", "NOUNPHRASE"},
    {TYPE_KEYPHRASE, "TYPE_KEYPHRASE", "KEYPHRASE"},
    {ENTITY_PERSON, "ENTITY_PERSON", "ENTITY_PERSON"},
    {ENTITY_LOCATION, "ENTITY_LOCATION", "ENTITY_LOCATION"},
    {ENTITY_ORGANIZATION, "ENTITY_ORGANIZATION", "ENTITY_ORGANIZATION"},
    {ENTITY_NOTHING, "ENTITY_NOTHING", "ENTITY_NOTHING"},
    {ENTITY_MONEY, "ENTITY_MONEY", "ENTITY_MONEY"},
    {ENTITY_MEASURE, "ENTITY_MEASURE", "ENTITY_MEASURE"},
    {ENTITY_PERCENT, "ENTITY_PERCENT", "ENTITY_PERCENT"},
    {ENTITY_TIME, "ENTITY_TIME", "ENTITY_TIME"},
    {ENTITY_DATE, "ENTITY_DATE", "ENTITY_DATE"},
};

// These words are written and applied for tokens of TYPE_WORD only; for other tokens the dump
// leaves the line empty and the reader drops its content.
constexpr FlagName PART_OF_SPEECH_NAMES[] = {
    {POS_CONJUNCTION, "POS_CONJUNCTION", "CONJUNCTION"},
    {POS_DEFINITE_DET, "POS_DEFINITE_DET", "DEFINITE_DET"},
    {POS_DEMONSTRATIVE_DET, "POS_DEMONSTRATIVE_DET", "DEMONSTRATIVE_DET"},
    {POS_INDEFINITE_DET, "POS_INDEFINITE_DET", "INDEFINITE_DET"},
    {POS_POSSESSIVE_DET, "POS_POSSESSIVE_DET", "POSSESSIVE_DET"},
    {POS_NUMBER, "POS_NUMBER", "NUMBER"},
    {POS_NUMBER_MULTIPLICATOR, "POS_NUMBER_MULTIPLICATOR", "NUMBER_MULTIPLICATOR"},
    {POS_POSITIVE_CUE, "POS_POSITIVE_CUE", "POSITIVE_CUE"},
    {POS_PREPOSITION, "POS_PREPOSITION", "PREPOSITION"},
    {POS_PRONOUN, "POS_PRONOUN", "PRONOUN"},
    {POS_RHETORICAL_MARKER, "POS_RHETORICAL_MARKER", "RHETORICAL_MARKER"},
    {POS_VERB, "POS_VERB", "VERB"},
    {POS_AUXILIAR, "POS_AUXILIAR", "AUXILIAR"},
    {POS_NEGATION, "POS_NEGATION", "NEGATION"},
    {POS_PARTICLE, "POS_PARTICLE", "PARTICLE"},
    {POS_PRONOUN_SUBSET, "POS_PRONOUN_SUBSET", "PRONOUN_SUBSET"},
    {POS_QUANTIFIER_DET, "POS_QUANTIFIER_DET", "QUANTIFIER_DET"},
    {POS_DEMONSTRATIVE_PRONOUN, "POS_DEMONSTRATIVE_PRONOUN", "DEMONSTRATIVE_PRONOUN"},
    {POS_POSSESSIVE_PRONOUN, "POS_POSSESSIVE_PRONOUN", "POSSESSIVE_PRONOUN"},
    {POS_QUANTIFIER_PRONOUN, "POS_QUANTIFIER_PRONOUN", "QUANTIFIER_PRONOUN"},
    {POS_DET_SUBSET, "POS_DET_SUBSET", "DET_SUBSET"},
    {POS_CLITIQUE, "POS_CLITIQUE", "CLITIQUE"},
    {POS_SUBJECT_PRONOUN, "POS_SUBJECT_PRONOUN", "SUBJECT_PRONOUN"},
    {POS_SURE_CLITIQUE, "POS_SURE_CLITIQUE", "SURE_CLITIQUE"},
    {POS_RELATIVE_PRONOUN, "POS_RELATIVE_PRONOUN", "RELATIVE_PRONOUN"},
    {POS_STOPWORD, "POS_STOPWORD", "STOPWORD"},
    {POS_ABBREVIATION, "POS_ABBREVIATION", "ABBREVIATION"},
    {NP_MIDDLE_WORD, "NP_MIDDLE_WORD", "NP_MIDDLE_WORD"},
    {ENTITY_MIDDLE_WORD, "ENTITY_MIDDLE_WORD", "ENTITY_MIDDLE_WORD"},
    {ADVERB, "ADVERB", "ADVERB"},
};

// The dump writes these words without the comma that follows the words of the other tables, so the
// reader looks them up with `withComma` off and keeps one value instead of a union.
constexpr FlagName PUNCTUATION_NAMES[] = {
    {PUNCT_BOUNDARY, "PUNCT_BOUNDARY", "BOUNDARY"},
    {PUNCT_COMMA, "PUNCT_COMMA", "COMMA"},
    {PUNCT_PERIOD, "PUNCT_PERIOD", "PERIOD"},
    {PUNCT_APOSTROPHE, "PUNCT_APOSTROPHE", "APOSTROPHE"},
    {PUNCT_QUOTE, "PUNCT_QUOTE", "QUOTE"},
    {PUNCT_EXCLAMATION, "PUNCT_EXCLAMATION", "EXCLAMATION"},
    {PUNCT_QUESTION, "PUNCT_QUESTION", "QUESTION"},
    {PUNCT_COLON, "PUNCT_COLON", "COLON"},
    {PUNCT_SEMICOLON, "PUNCT_SEMICOLON", "SEMICOLON"},
    {PUNCT_ARITHMETIC, "PUNCT_ARITHMETIC", "ARITHMETIC"},
    {PUNCT_ASTERISK, "PUNCT_ASTERISK", "ASTERISK"},
    {PUNCT_DASH, "PUNCT_DASH", "DASH"},
    {PUNCT_SLASH, "PUNCT_SLASH", "SLASH"},
    {PUNCT_BULLET, "PUNCT_BULLET", "BULLET"},
    {PUNCT_OPENBRACKET, "PUNCT_OPENBRACKET", "OPENBRACKET"},
    {PUNCT_CLOSEBRACKET, "PUNCT_CLOSEBRACKET", "CLOSEBRACKET"},
    {PUNCT_CURRENCY, "PUNCT_CURRENCY", "CURRENCY"},
    {PUNCT_COPYRIGHT, "PUNCT_COPYRIGHT", "COPYRIGHT"},
    {PUNCT_TRADEMARK, "PUNCT_TRADEMARK", "TRADEMARK"},
    {PUNCT_COMMERCIALAT, "PUNCT_COMMERCIALAT", "COMMERCIALAT"},
    {PUNCT_PERCENT, "PUNCT_PERCENT", "PERCENT"},
    {PUNCT_AMPERSAND, "PUNCT_AMPERSAND", "AMPERSAND"},
    {PUNCT_INVERTED, "PUNCT_INVERTED", "INVERTED"},
    {PUNCT_OTHER, "PUNCT_OTHER", "OTHER"},
};

void AppendAscii(std::u16string& out, std::string_view text)
{
    // Each char becomes one UTF-16 unit by plain conversion, with no character set involved, so
    // the text must be ASCII.
    out.append(text.begin(), text.end());
}

void AppendNumber(std::u16string& out, std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so 24 characters are enough and the error code of
    // to_chars needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void AppendText(std::u16string& out, const char16_t* text)
{
    // A null text adds nothing, so null and empty look the same in a dump.
    if (text != nullptr)
        out += text;
}

// A text for the narrow forms: characters above U+00FF as "\x" and their
// lower-case hexadecimal value; with `quoted`, '"' and '\' escaped too.
std::u16string EscapedText(const char16_t* text, bool quoted)
{
    std::u16string out;
    if (text == nullptr)
        return out;
    for (; *text != 0; ++text) {
        const char16_t c = *text;
        // U+20AC becomes the six characters \x20ac, while U+00E9 stays as it is. A character
        // outside the basic plane is stored as two surrogates and so gives two escapes.
        if (c > 0xFF) {
            // One UTF-16 unit has at most four hexadecimal digits, so the buffer cannot run out.
            char digits[8];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(c), 16).ptr;
            out += u"\\x";
            out.append(digits, end);
        } else if (quoted && (c == u'"' || c == u'\\')) {
            out += u'\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// The texts come apart from the token so that the narrow dump can pass escaped copies while the
// UTF-16 dump passes the originals. TokenTextReader::ReadToken finds the values by counting lines
// and words, not by checking labels, so the line order and the number of words in a label are part
// of the format: three for a number, as in "Source Position =", and two for a flag line, as in
// "State =".
void AppendDump(std::u16string& out, const char16_t* raw, const char16_t* canon, const Token& token)
{
    AppendAscii(out, "Token: \n    Raw = \"");
    AppendText(out, raw);
    AppendAscii(out, "\"\n    Canon = \"");
    AppendText(out, canon);
    AppendAscii(out, "\"\n    Source Position = ");
    AppendNumber(out, token.SourcePosition());
    AppendAscii(out, "\n    Source Length = ");
    AppendNumber(out, token.SourceLength());
    AppendAscii(out, "\n    Sentence Number = ");
    AppendNumber(out, token.SentenceNumber());
    AppendAscii(out, "\n    Word Position = ");
    AppendNumber(out, token.WordPos());
    AppendAscii(out, "\n    State = ");
    // The separator follows the last word too, as in "BOLD, ITALIC, ". The reader needs that
    // comma, since it ignores a word without one.
    for (const FlagName& flag : STATE_NAMES)
        if (token.IsState(flag.value)) {
            AppendAscii(out, flag.dumpWord);
            AppendAscii(out, ", ");
        }
    AppendAscii(out, "\n    Type = ");
    for (const FlagName& flag : TYPE_NAMES)
        if (token.IsType(flag.value)) {
            AppendAscii(out, flag.dumpWord);
            AppendAscii(out, ", ");
        }
    AppendAscii(out, "\n    PartOfSpeechType = ");
    // The label is written in any case, so the line count stays the same for tokens that are not
    // words.
    if (token.IsType(TYPE_WORD) && token.GetPartOfSpeechTypeFlags() != 0)
        for (const FlagName& flag : PART_OF_SPEECH_NAMES)
            if (token.IsPartOfSpeechType(flag.value)) {
                AppendAscii(out, flag.dumpWord);
                AppendAscii(out, ", ");
            }
    AppendAscii(out, "\n    PunctuationType = ");
    // As with the parts of speech, the line stays empty unless the token has the matching type and
    // some flag set.
    if (token.IsType(TYPE_PUNCTUATION) && token.GetPunctuationTypeFlags() != 0)
        for (const FlagName& flag : PUNCTUATION_NAMES)
            if (token.IsPunctuationType(flag.value))
                AppendAscii(out, flag.dumpWord);
    AppendAscii(out, "\n");
}

// The text is converted to code page 1252 and written with an unformatted write, so a width or
// fill set on the stream has no effect. Callers escape the token texts first, which keeps
// characters above U+00FF out of the conversion.
void WriteNarrow(std::ostream& out, const std::u16string& text)
{
    std::string narrow;
    VorskCharset::Conv::ConvertFromWide(1252, text, narrow);
    out.write(narrow.data(), static_cast<std::streamsize>(narrow.size()));
}

// The length goes first, counted in characters, then the units without a terminator: a text of
// three characters passes 3 as its length and is followed by six bytes. Null is written like an
// empty text, so a reader cannot tell them apart.
void WriteWideString(Vorsk::BinaryStream& stream, const char16_t* text)
{
    const std::u16string_view view = text != nullptr ? std::u16string_view(text) : std::u16string_view();
    Vorsk::WriteStringLength(stream, view.size());
    if (!view.empty())
        stream.Write(view.data(), static_cast<std::uint32_t>(view.size() * sizeof(char16_t)));
}

// The words of a rest of line that match dump words followed by a comma.
std::uint32_t FlagsOfLine(std::u16string_view line, std::span<const FlagName> names, bool withComma,
                          bool lastWins)
{
    std::uint32_t flags = 0;
    std::size_t position = 0;
    while (position < line.size()) {
        // Spaces and tabs alone separate words here, since the line was already cut at its line
        // break.
        while (position < line.size() && (line[position] == u' ' || line[position] == u'\t'))
            ++position;
        std::size_t end = position;
        while (end < line.size() && line[end] != u' ' && line[end] != u'\t')
            ++end;
        const std::u16string_view word = line.substr(position, end - position);
        position = end;
        // Blanks at the end of the line leave an empty word; the position is then at the end and
        // the outer loop stops.
        if (word.empty())
            continue;
        for (const FlagName& flag : names) {
            const std::string_view dump(flag.dumpWord);
            // With commas, "BOLD," has five characters against the four of BOLD plus one, and its
            // last character must be the comma. The length test also makes sure that the
            // comparison below stays inside the word.
            if (word.size() != dump.size() + (withComma ? 1 : 0) || (withComma && word.back() != u','))
                continue;
            if (std::equal(dump.begin(), dump.end(), word.begin())) {
                // With `lastWins` a later match replaces the earlier one; otherwise the values are
                // joined, so "BOLD, ITALIC, " gives STATE_BOLD | STATE_ITALIC. Unknown words add
                // nothing.
                flags = lastWins ? flag.value : flags | flag.value;
                break;
            }
        }
    }
    return flags;
}

// Takes what lies between the first and the last quote, so quotes inside the text survive although
// the UTF-16 dump does not escape them: Raw = "a"b" gives a"b. A line without a quote is returned
// whole.
std::u16string BetweenQuotes(const std::u16string& line)
{
    const std::size_t first = line.find(u'"');
    if (first == std::u16string::npos)
        return line;
    const std::size_t last = line.rfind(u'"');
    // With a single quote on the line, the rest after it is the text.
    if (last == first)
        return line.substr(first + 1);
    return line.substr(first + 1, last - first - 1);
}

} // namespace TokenFormsDetail

// This span and those of the next three functions view constant tables with static storage, so
// callers may keep them.
std::span<const FlagName> StateFlagNames()
{
    return TokenFormsDetail::STATE_NAMES;
}

std::span<const FlagName> TypeFlagNames()
{
    return TokenFormsDetail::TYPE_NAMES;
}

std::span<const FlagName> PartOfSpeechFlagNames()
{
    return TokenFormsDetail::PART_OF_SPEECH_NAMES;
}

std::span<const FlagName> PunctuationFlagNames()
{
    return TokenFormsDetail::PUNCTUATION_NAMES;
}

// ---- Binary record ------------------------------------------------------------------

Vorsk::BinaryStreamBuf& operator<<(Vorsk::BinaryStreamBuf& buffer, const Token& token)
{
    // The order and width of the fields are the record format, and operator>> must read them in
    // the same way.
    Vorsk::BinaryStream stream(buffer);
    TokenFormsDetail::WriteWideString(stream, token.RawText());
    TokenFormsDetail::WriteWideString(stream, token.CanonText());
    // The casts fix the length, the state and the type at two bytes in the record, matching the
    // 16-bit variables that operator>> reads them into.
    stream << token.SourcePosition() << static_cast<std::uint16_t>(token.SourceLength()) << token.SentenceNumber()
           << token.WordPos() << static_cast<std::uint16_t>(token.GetStateFlags())
           << static_cast<std::uint16_t>(token.GetTypeFlags()) << token.GetPartOfSpeechTypeFlags()
           << token.GetPunctuationTypeFlags();
    return buffer;
}

Vorsk::BinaryStreamBuf& operator>>(Vorsk::BinaryStreamBuf& buffer, Token& token)
{
    // The token is emptied first and then filled field by field. Should a read throw, it holds the
    // fields read up to that point, with the texts not yet set.
    token.Clear();
    Vorsk::BinaryStream stream(buffer);
    std::u16string raw, canon;
    stream >> raw >> canon;
    std::uint32_t position = 0, sentence = 0, wordPos = 0, flags = 0;
    std::uint16_t length = 0, state = 0, type = 0;
    stream >> position;
    // The positions are set again after every read because SetPositions takes all four at once;
    // those not yet read are passed as 0.
    token.SetPositions(position, 0, 0, 0);
    stream >> length;
    token.SetPositions(position, length, 0, 0);
    stream >> sentence;
    token.SetPositions(position, length, sentence, 0);
    stream >> wordPos;
    token.SetPositions(position, length, sentence, wordPos);
    stream >> state;
    token.SetState(state, true);
    stream >> type;
    token.SetType(type, true);
    stream >> flags;
    token.SetPartOfSpeechType(flags, true);
    stream >> flags;
    token.SetPunctuationType(flags, true);
    // The two strings are local, so the token must get copies of its own rather than pointers to
    // them.
    token.SetCopyOfTexts(raw, canon);
    return buffer;
}

// ---- Dumps ----------------------------------------------------------------------------

void AppendTokenDump(std::u16string& out, const Token& token)
{
    // The texts go in unescaped, which is the form that TokenTextReader::ReadToken reads back.
    TokenFormsDetail::AppendDump(out, token.RawText(), token.CanonText(), token);
}

std::ostream& operator<<(std::ostream& out, const Token& token)
{
    // Quotes and backslashes stay as they are in this dump; just the characters above U+00FF are
    // escaped.
    const std::u16string raw = TokenFormsDetail::EscapedText(token.RawText(), false);
    const std::u16string canon = TokenFormsDetail::EscapedText(token.CanonText(), false);
    std::u16string dump;
    TokenFormsDetail::AppendDump(dump, raw.c_str(), canon.c_str(), token);
    TokenFormsDetail::WriteNarrow(out, dump);
    return out;
}

// Builds a C++ statement that sets up an equal token. The texts are escaped as for a string
// literal, including quotes and backslashes, and the arguments follow in the order raw, canon,
// four numbers, then state, type, part of speech and punctuation.
void PrintAsTokenSet(std::ostream& out, const Token& token)
{
    using TokenFormsDetail::AppendAscii;
    using TokenFormsDetail::AppendNumber;
    std::u16string statement;
    AppendAscii(statement, "token.Set(L\"");
    statement += TokenFormsDetail::EscapedText(token.RawText(), true);
    AppendAscii(statement, "\", L\"");
    statement += TokenFormsDetail::EscapedText(token.CanonText(), true);
    AppendAscii(statement, "\", ");
    for (const std::uint32_t number :
         {token.SourcePosition(), token.SourceLength(), token.SentenceNumber(), token.WordPos()}) {
        AppendNumber(statement, number);
        AppendAscii(statement, ", ");
    }
    const auto appendNames = [&](std::span<const FlagName> names, std::uint32_t flags) {
        // A name is written when all bits of its value are set, so a value of several bits does
        // not match on a part of them.
        for (const FlagName& flag : names)
            if ((flags & flag.value) == flag.value) {
                AppendAscii(statement, "Quorin::");
                AppendAscii(statement, flag.name);
                AppendAscii(statement, " | ");
            }
        // The closing 0 ends the chain of " | " and stands alone when no flag matched. Bold and
        // italic give "Quorin::STATE_BOLD | Quorin::STATE_ITALIC | 0, ".
        AppendAscii(statement, "0, ");
    };
    appendNames(StateFlagNames(), token.GetStateFlags());
    appendNames(TypeFlagNames(), token.GetTypeFlags());
    // A token that is not a word gets an empty table, so its argument becomes a plain 0 whatever
    // its flags are.
    appendNames(token.IsType(TYPE_WORD) ? PartOfSpeechFlagNames() : std::span<const FlagName>(),
                token.GetPartOfSpeechTypeFlags());
    // This is the last argument, so no comma follows it, and its names are qualified with
    // VorskCharset::Unicode instead of Quorin.
    if (token.IsType(TYPE_PUNCTUATION) && token.GetPunctuationTypeFlags() != 0) {
        for (const FlagName& flag : PunctuationFlagNames())
            if (token.IsPunctuationType(flag.value)) {
                AppendAscii(statement, "VorskCharset::Unicode::");
                AppendAscii(statement, flag.name);
            }
    } else {
        AppendAscii(statement, "0");
    }
    AppendAscii(statement, ");");
    TokenFormsDetail::WriteNarrow(out, statement);
}

// ---- The parser of the UTF-16 dump ------------------------------------------------------

void TokenTextReader::SkipWhite()
{
    // Reaching the end is no failure here; callers that need more text test AtEnd afterwards.
    while (m_Position < m_Text.size() && IsWhite(m_Text[m_Position]))
        ++m_Position;
}

bool TokenTextReader::ReadLine(std::u16string& line)
{
    // Clearing first means that a failed read leaves an empty line, not the one before.
    line.clear();
    // A failure lasts: once m_Failed is set, the reading methods refuse to go on, so a caller may
    // chain many reads and ask for the result once at the end.
    if (m_Failed || AtEnd())
        return Fail();
    const std::size_t end = m_Text.find(u'\n', m_Position);
    const std::size_t lineEnd = end == std::u16string_view::npos ? m_Text.size() : end;
    // An overlong line is refused before it is copied, and the position stays at its start.
    if (lineEnd - m_Position > MAX_LINE)
        return Fail();
    line.assign(m_Text.substr(m_Position, lineEnd - m_Position));
    // The line break is consumed but not returned. A last line without one is accepted and leaves
    // the position at the end.
    m_Position = end == std::u16string_view::npos ? m_Text.size() : end + 1;
    return true;
}

bool TokenTextReader::ReadWord(std::u16string& word)
{
    word.clear();
    if (m_Failed)
        return false;
    SkipWhite();
    if (AtEnd())
        return Fail();
    const std::size_t start = m_Position;
    while (m_Position < m_Text.size() && !IsWhite(m_Text[m_Position]))
        ++m_Position;
    word.assign(m_Text.substr(start, m_Position - start));
    return true;
}

// Moves like ReadWord but without copying. A word that ends with the text still counts; the
// failure comes when a further word is wanted.
bool TokenTextReader::SkipWords(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (m_Failed)
            return false;
        SkipWhite();
        if (AtEnd())
            return Fail();
        while (m_Position < m_Text.size() && !IsWhite(m_Text[m_Position]))
            ++m_Position;
    }
    return true;
}

bool TokenTextReader::ReadNumber(std::uint32_t& value, std::uint32_t max)
{
    if (m_Failed)
        return false;
    SkipWhite();
    // The value before each step is at most `max`, which fits 32 bits, so ten times it plus a
    // digit cannot overflow 64 bits. With a maximum of 65535, the text 65536 passes as 6553 and
    // fails at its last digit.
    std::uint64_t number = 0;
    const std::size_t start = m_Position;
    while (m_Position < m_Text.size() && m_Text[m_Position] >= u'0' && m_Text[m_Position] <= u'9') {
        number = number * 10 + static_cast<std::uint64_t>(m_Text[m_Position] - u'0');
        if (number > max)
            return Fail();
        ++m_Position;
    }
    // At least one digit is needed, so "-5" fails, while "12ab" gives 12 and leaves the position
    // at the a. On failure `value` keeps what it had.
    if (m_Position == start)
        return Fail();
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool TokenTextReader::SkipPast(char16_t c)
{
    if (m_Failed)
        return false;
    const std::size_t found = m_Text.find(c, m_Position);
    if (found == std::u16string_view::npos) {
        // A missing character uses up the rest of the text as well as failing.
        m_Position = m_Text.size();
        return Fail();
    }
    m_Position = found + 1;
    return true;
}

// Unlike the reading methods this does not look at m_Failed and reports nothing, so it also moves
// on after a failure, without clearing it.
void TokenTextReader::SkipLine()
{
    const std::size_t found = m_Text.find(u'\n', m_Position);
    m_Position = found == std::u16string_view::npos ? m_Text.size() : found + 1;
}

// Reads one dump as AppendDump lays it out, going by position alone. The steps run on after a
// failure, where the reads do nothing, so the token may be partly filled when the result is false.
bool TokenTextReader::ReadToken(Token& token)
{
    token.Clear();
    std::u16string line, raw, canon;
    // This takes the "Token:" line, whose content is not looked at.
    ReadLine(line);
    if (ReadLine(line))
        raw = TokenFormsDetail::BetweenQuotes(line);
    if (ReadLine(line))
        canon = TokenFormsDetail::BetweenQuotes(line);
    std::uint32_t numbers[4] = {0, 0, 0, 0};
    // The source length is held to 16 bits, the width it also has in the binary record.
    const std::uint32_t limits[4] = {0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i) {
        // The three words are those of a label such as "Source", "Position" and "=".
        SkipWords(3);
        ReadNumber(numbers[i], limits[i]);
    }
    token.SetPositions(numbers[0], numbers[1], numbers[2], numbers[3]);
    SkipWords(2);
    if (ReadLine(line))
        token.SetState(TokenFormsDetail::FlagsOfLine(line, StateFlagNames(), true, false), true);
    SkipWords(2);
    if (ReadLine(line))
        token.SetType(TokenFormsDetail::FlagsOfLine(line, TypeFlagNames(), true, false), true);
    SkipWords(2);
    // ReadLine must stand first in the condition: the line has to be consumed even when the token
    // is no word, or the later lines would be read out of step. The type must already be set for
    // the same test.
    if (ReadLine(line) && token.IsType(TYPE_WORD))
        token.SetPartOfSpeechType(TokenFormsDetail::FlagsOfLine(line, PartOfSpeechFlagNames(), true, false), false);
    SkipWords(2);
    if (ReadLine(line) && token.IsType(TYPE_PUNCTUATION)) {
        // A line without a known word gives 0, and the punctuation type is then left as Clear made
        // it.
        const std::uint32_t kind = TokenFormsDetail::FlagsOfLine(line, PunctuationFlagNames(), false, true);
        if (kind != 0)
            token.SetPunctuationType(kind, true);
    }
    token.SetCopyOfTexts(raw, canon);
    return Good();
}

} // namespace VorskLanguage::Quorin
