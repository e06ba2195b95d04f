// The token list's saved forms: binary (marker DE AD, token records, word
// list) and UTF-16 text (byte-order mark, token dumps, word lines).

#include <VorskLanguage/VorskTokenForms.h>
#include <VorskLanguage/VorskTokenList.h>

#include <VorskBase/VorskBinaryStream.h>

#include <charconv>

namespace VorskLanguage::Quorin {

namespace TokenListSaveDetail {

constexpr std::uint16_t BINARY_MARKER = 0xADDE;  // bytes DE AD
constexpr std::uint16_t TEXT_MARKER = 0xFEFF;    // bytes FF FE
// The text form goes to the buffer in pieces of just over this many
// characters.
constexpr std::size_t TEXT_CHUNK = 12288;

void AppendDecimal(std::u16string& out, std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room. to_chars
    // writes no terminator, which is why the end pointer bounds the append.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void PutText(Vorsk::BinaryStreamBuf& buffer, std::u16string& text)
{
    // Write takes bytes, so the character count is doubled. The text is cleared afterwards and can
    // be filled again by the caller.
    if (!text.empty())
        buffer.Write(text.data(), static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
    text.clear();
}

void FlushIfLong(Vorsk::BinaryStreamBuf& buffer, std::u16string& text)
{
    // The test comes after a whole token dump or word line has been added, so a piece may exceed
    // the limit by that much, and exactly 12288 characters still wait.
    if (text.size() > TEXT_CHUNK)
        PutText(buffer, text);
}

void SaveBinary(Vorsk::BinaryStreamBuf& buffer, const TokenList& list)
{
    // Counts go through the stream and token records through the buffer operator, both into the
    // same buffer. The order of these statements is therefore the layout that LoadBinary reads
    // back.
    Vorsk::BinaryStream stream(buffer);
    stream << BINARY_MARKER << list.TokenCount();
    Token token;
    for (std::uint32_t i = 0; i < list.TokenCount(); ++i) {
        list.GetAt(i, token);
        buffer << token;
    }
    stream << static_cast<std::uint32_t>(list.Words().size());
    for (const auto& [word, positions] : list.Words()) {
        // The length prefix precedes the characters even for an empty word, because LoadBinary
        // extracts a string for each entry.
        Vorsk::WriteStringLength(stream, word.size());
        if (!word.empty())
            stream.Write(word.data(), static_cast<std::uint32_t>(word.size() * sizeof(char16_t)));
        stream << static_cast<std::uint32_t>(positions->size());
        for (const std::uint32_t index : *positions)
            stream << index;
    }
}

void SaveText(Vorsk::BinaryStreamBuf& buffer, const TokenList& list)
{
    // The byte-order mark is the first character of the text. Load consumes it to choose the form,
    // so LoadText starts at the count line.
    std::u16string text(1, char16_t(TEXT_MARKER));
    text += u"Token Count: ";
    AppendDecimal(text, list.TokenCount());
    text += u'\n';
    Token token;
    for (std::uint32_t i = 0; i < list.TokenCount(); ++i) {
        list.GetAt(i, token);
        AppendTokenDump(text, token);
        FlushIfLong(buffer, text);
    }
    text += u"WordLookup count: ";
    AppendDecimal(text, list.Words().size());
    text += u'\n';
    for (const auto& [word, positions] : list.Words()) {
        // Quotes inside the word are not escaped; ParseWordLine copes by taking the outermost
        // pair.
        text += u"  \"";
        text += word;
        text += u"\" : (";
        AppendDecimal(text, positions->size());
        text += u") ";
        for (const std::uint32_t index : *positions) {
            AppendDecimal(text, index);
            text += u' ';
        }
        text += u'\n';
        FlushIfLong(buffer, text);
    }
    // Whatever FlushIfLong held back goes out here; for a small list that is the whole text.
    PutText(buffer, text);
}

void LoadBinary(Vorsk::BinaryStreamBuf& buffer, TokenList& list)
{
    // A plain get: a buffer that ends inside the count leaves the bytes it
    // had, and the first record or the word count then reports the end.
    unsigned char countBytes[4] = {0, 0, 0, 0};
    buffer.Get(countBytes, sizeof countBytes);
    // Shifting byte by byte gives the same count on any machine: 02 01 00 00 is 258.
    const std::uint32_t count = static_cast<std::uint32_t>(countBytes[0]) |
                                static_cast<std::uint32_t>(countBytes[1]) << 8 |
                                static_cast<std::uint32_t>(countBytes[2]) << 16 |
                                static_cast<std::uint32_t>(countBytes[3]) << 24;
    Token token;
    for (std::uint32_t i = 0; i < count; ++i) {
        buffer >> token;
        list.Add(token);
    }
    Vorsk::BinaryStream stream(buffer);
    // The word table follows the last record directly, so all the tokens must have been read
    // before this count.
    std::uint32_t entries;
    stream >> entries;
    std::u16string word;
    for (std::uint32_t e = 0; e < entries; ++e) {
        std::uint32_t indexes;
        stream >> word >> indexes;
        for (std::uint32_t j = 0; j < indexes; ++j) {
            std::uint32_t index;
            stream >> index;
            list.AddWordOccurence(word, index);
        }
    }
}

// One word line: the word between the first and the last double quote, then
// ": (count) " and the indexes. False when the line does not parse.
bool ParseWordLine(const std::u16string& line, std::u16string& word, std::vector<std::uint32_t>& indexes)
{
    // For the line `  "a"b" : (2) 3 7 ` the first quote is at 2 and the last at 6. The word is the
    // three characters a"b, and rest starts after the last quote, so a colon or bracket inside the
    // word cannot be taken for the count's.
    const std::size_t first = line.find(u'"');
    const std::size_t last = line.rfind(u'"');
    std::u16string_view rest(line);
    if (first == std::u16string::npos) {
        // Without a quote the whole line serves as the word, and rest is still the whole line.
        word = line;
    } else {
        // With a single quote the word runs to the end of the line. The separate case is needed
        // because last - first - 1 would wrap below zero.
        word = last == first ? line.substr(first + 1) : line.substr(first + 1, last - first - 1);
        rest = rest.substr(last + 1);
    }
    TokenTextReader reader(rest);
    std::uint32_t count = 0;
    if (!reader.SkipPast(u':') || !reader.SkipPast(u'(') || !reader.ReadNumber(count) || !reader.SkipPast(u')'))
        return false;
    indexes.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index;
        // Fewer indexes than the count announces fail the line; numbers beyond the count are
        // ignored.
        if (!reader.ReadNumber(index))
            return false;
        indexes.push_back(index);
    }
    return true;
}

void LoadText(Vorsk::BinaryStreamBuf& buffer, TokenList& list)
{
    std::u16string text;
    // The rest of the buffer is parsed in memory, with the largest 32-bit value as the limit on
    // what is copied.
    buffer.Copy(text, 0xFFFFFFFF);
    TokenTextReader reader(text);
    std::uint32_t count = 0;
    // Only the colon is looked for, so the wording of the label does not matter. If no number
    // follows, count stays 0 and the token loop is skipped.
    reader.SkipPast(u':');
    reader.ReadNumber(count);
    reader.SkipLine();
    Token token;
    for (std::uint32_t i = 0; i < count && reader.Good(); ++i) {
        // A token that does not parse ends the load quietly, and the tokens added before it stay
        // in the list.
        if (!reader.ReadToken(token))
            return;
        list.Add(token);
    }
    std::uint32_t entries = 0;
    reader.SkipPast(u':');
    if (!reader.ReadNumber(entries))
        return;
    reader.SkipLine();
    std::u16string line, word;
    std::vector<std::uint32_t> indexes;
    for (std::uint32_t e = 0; e < entries; ++e) {
        // The line is parsed completely before any of its indexes are added, so a bad line adds
        // nothing, while earlier lines remain.
        if (!reader.ReadLine(line) || !ParseWordLine(line, word, indexes))
            return;
        for (const std::uint32_t index : indexes)
            list.AddWordOccurence(word, index);
    }
}

} // namespace TokenListSaveDetail

void TokenList::Save(Vorsk::BinaryStreamBuf& buffer, const TokenList& list, bool binary)
{
    if (binary)
        TokenListSaveDetail::SaveBinary(buffer, list);
    else
        TokenListSaveDetail::SaveText(buffer, list);
}

void TokenList::Load(Vorsk::BinaryStreamBuf& buffer, const Context& context, TokenList& list)
{
    // Clearing first means that a buffer too short for a marker, or one with an unknown marker,
    // leaves an empty list. The limits are set before any token is added.
    list.ResetContent();
    list.SetLimits(context);
    unsigned char marker[2];
    if (buffer.Get(marker, sizeof marker) != sizeof marker)
        return;
    // The low byte comes first: DE AD becomes 0x00DE | 0xAD00 = 0xADDE.
    const std::uint16_t kind = static_cast<std::uint16_t>(marker[0] | marker[1] << 8);
    if (kind == TokenListSaveDetail::BINARY_MARKER)
        TokenListSaveDetail::LoadBinary(buffer, list);
    else if (kind == TokenListSaveDetail::TEXT_MARKER)
        TokenListSaveDetail::LoadText(buffer, list);
}

} // namespace VorskLanguage::Quorin
