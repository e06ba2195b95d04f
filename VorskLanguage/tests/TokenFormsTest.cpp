// The forms of a token (binary record, dumps, parser, construction
// statement) and the saved forms of a token list.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenForms.h>
#include <VorskLanguage/VorskTokenList.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TokenFormsTests {

using namespace VorskLanguage::Quorin;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;

// Checks that tokens and token lists survive being written and read back. A token is tried as a
// binary record, as a readable dump with its parser and as a construction statement; a list is
// tried in a binary and a text form. Small helpers build tokens with fixed positions and state,
// turn them into bytes and read them again, so tests can patch or cut the bytes in between.
// FormsContext supplies the context that lists are made and loaded with, and its processing rules
// decide whether adding tokens also records word occurrences.
struct FormsContext {
    // Members are constructed in the order of their declaration, so the stemmer and the stop words
    // have to stay above the context, whose constructor receives them.
    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    Context context{Vorsk::LANGUAGE_FRENCH, stemmer, stopWords, nullptr};
};

// Source position 12, sentence 3 and word position 7 are fixed, and tests search for them in the
// dumps. The last argument also carries punctuation flags: a token has one flag word, and its type
// decides how the bits are read.
Token MakeToken(const std::u16string& raw, const std::u16string& canon, std::uint32_t type, std::uint32_t flags)
{
    Token token;
    token.SetCopyOfTexts(raw, canon);
    token.SetPositions(12, static_cast<std::uint32_t>(raw.size()), 3, 7);
    token.SetState(STATE_BOLD | STATE_TO_SUMMARIZE, true);
    token.SetType(type, true);
    token.SetPartOfSpeechType(flags, true);
    return token;
}

// The same operator writes a binary record to this buffer and a readable dump to an ordinary
// stream, as NarrowDump shows.
std::string BinaryOf(const Token& token)
{
    Vorsk::ByteStreamBuf buffer;
    buffer << token;
    return buffer.Bytes();
}

// Nothing is caught here, so a record that is too short reaches the test as an end of data
// exception.
Token ReadBinary(const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Token token;
    buffer >> token;
    return token;
}

std::string NarrowDump(const Token& token)
{
    std::ostringstream out;
    out << token;
    return out.str();
}

TEST(TokenForms, BinaryRecords)
{
    const Token word = MakeToken(u"Running", u"running", TYPE_WORD, POS_VERB | ADVERB);
    const std::string bytes = BinaryOf(word);
    // Two strings (2 + 14 bytes each), then 26 bytes of numbers and flags.
    EXPECT_EQ(bytes.size(), 16u + 16u + 26u);
    // The length 7 comes first as two bytes, low byte first, followed by the characters as two
    // bytes each, beginning with R, which is 52.
    EXPECT_EQ(Hex(bytes.substr(0, 4)), "07 00 52 00");
    const Token back = ReadBinary(bytes);
    EXPECT_EQ(back, word);
    EXPECT_TRUE(back.IsState(Token::STATE_OWNED_TEXTS));
    // An exact comparison: the two flags set by MakeToken come back together with the one for
    // owned texts, and nothing else.
    EXPECT_EQ(back.GetStateFlags(), STATE_BOLD | STATE_TO_SUMMARIZE | Token::STATE_OWNED_TEXTS);

    // One-character texts come back inline, whatever the stored state said.
    Token comma = MakeToken(u",", u",", TYPE_PUNCTUATION, PUNCT_COMMA);
    const Token commaBack = ReadBinary(BinaryOf(comma));
    EXPECT_EQ(commaBack, comma);
    EXPECT_TRUE(commaBack.IsState(Token::STATE_INLINE_TEXTS));
    EXPECT_FALSE(commaBack.IsState(Token::STATE_OWNED_TEXTS));

    // Of two differing flag words the second one counts.
    std::string twoWords = BinaryOf(comma);
    // The record ends with two flag words of four bytes each, low byte first. Counting 8 and 4
    // back from the end reaches the low byte of the first and of the second.
    twoWords[twoWords.size() - 8] = 0x04;
    EXPECT_EQ(ReadBinary(twoWords).GetPunctuationTypeFlags(), PUNCT_COMMA);
    twoWords[twoWords.size() - 4] = 0x04;
    EXPECT_EQ(ReadBinary(twoWords).GetPunctuationTypeFlags(), PUNCT_PERIOD);

    // A short record raises the end of data.
    EXPECT_THROW(ReadBinary(bytes.substr(0, bytes.size() - 1)), Vorsk::BinaryStreamGetEOFException);
    EXPECT_THROW(ReadBinary(""), Vorsk::BinaryStreamGetEOFException);

    // A cleared token has two empty texts.
    EXPECT_EQ(ReadBinary(BinaryOf(Token())), Token());
}

TEST(TokenForms, WideDumpAndParser)
{
    const Token word = MakeToken(u"say \"yes\"", u"say yes", TYPE_WORD | TYPE_STOPWORD, POS_CLITIQUE | POS_SUBJECT_PRONOUN);
    std::u16string dump;
    AppendTokenDump(dump, word);
    // Quotes inside a text are written without escapes, so the parser has to take the last quote
    // of a line as the closing one. The source length 9 counts the inner quotes. The state line
    // names the two flags that were set and leaves out the one for owned texts.
    EXPECT_EQ(Platform::NarrowToUtf8(dump),
              "Token: \n"
              "    Raw = \"say \"yes\"\"\n"
              "    Canon = \"say yes\"\n"
              "    Source Position = 12\n"
              "    Source Length = 9\n"
              "    Sentence Number = 3\n"
              "    Word Position = 7\n"
              "    State = BOLD, TO_SUMMARIZE, \n"
              "    Type = STOPWORD, WORD, \n"
              "    PartOfSpeechType = CLITIQUE, SUBJECT_PRONOUN, \n"
              "    PunctuationType = \n");
    TokenTextReader reader(dump);
    Token back;
    ASSERT_TRUE(reader.ReadToken(back));
    EXPECT_EQ(back, word);

    struct Case {
        const char* what;
        Token token;
        const char* partOfSpeechLine;
        const char* punctuationLine;
        std::uint32_t flagsBack;
    };
    // The second row gives a word the semicolon bit. For a word that bit prints as PREPOSITION and
    // is read back as such, because both meanings share one flag word. In the third row the two
    // names are printed without a separator, the parser does not know the joined name, and the
    // flags come back as 0.
    const Case cases[] = {
        {"punctuation prints no part of speech", MakeToken(u";", u";", TYPE_PUNCTUATION, PUNCT_SEMICOLON),
         "    PartOfSpeechType = ", "    PunctuationType = SEMICOLON", PUNCT_SEMICOLON},
        {"a word prints no punctuation", MakeToken(u"ab", u"ab", TYPE_WORD, PUNCT_SEMICOLON),
         "    PartOfSpeechType = PREPOSITION, ", "    PunctuationType = ", POS_PREPOSITION},
        {"two punctuation kinds run together", MakeToken(u"?!", u"?!", TYPE_PUNCTUATION, PUNCT_EXCLAMATION | PUNCT_QUESTION),
         "    PartOfSpeechType = ", "    PunctuationType = EXCLAMATIONQUESTION", 0},
    };
    for (const Case& c : cases) {
        std::u16string text;
        AppendTokenDump(text, c.token);
        const std::string narrow = Platform::NarrowToUtf8(text);
        // The added line break makes the match reach the end of the line, so an extra flag name
        // would be noticed.
        EXPECT_NE(narrow.find(std::string(c.partOfSpeechLine) + "\n"), std::string::npos) << c.what;
        EXPECT_NE(narrow.find(std::string(c.punctuationLine) + "\n"), std::string::npos) << c.what;
        TokenTextReader parser(text);
        Token parsed;
        EXPECT_TRUE(parser.ReadToken(parsed)) << c.what;
        EXPECT_EQ(parsed.GetPartOfSpeechTypeFlags(), c.flagsBack) << c.what;
    }

    // A number that does not parse fails the reader; the texts stay.
    std::u16string damaged = dump;
    // The first "= 12" in the dump belongs to the source position. The texts stand above it, so
    // they have already been read when the parser fails.
    damaged.replace(damaged.find(u"= 12"), 4, u"= x");
    TokenTextReader bad(damaged);
    Token partial;
    EXPECT_FALSE(bad.ReadToken(partial));
    EXPECT_EQ(std::u16string(partial.CanonText()), u"say yes");
    // Lines up to 4095 characters parse; longer ones fail.
    for (const std::size_t length : {4083u, 4084u}) {
        // The line of the raw text adds 12 characters to the text: four spaces, Raw, the spaced
        // equals sign and two quotes. A text of 4083 gives a line of 4095, which still parses, and
        // 4084 gives 4096, which fails.
        const std::u16string longText(length, u'w');
        std::u16string longDump;
        AppendTokenDump(longDump, MakeToken(longText, u"w", TYPE_WORD, 0));
        TokenTextReader longReader(longDump);
        Token longToken;
        EXPECT_EQ(longReader.ReadToken(longToken), length == 4083u) << length;
    }
}

TEST(TokenForms, NarrowDumpAndConstructionStatement)
{
    const Token alpha = MakeToken(u"\u03b1\u00e9", u"\u03b1e", TYPE_WORD, 0);
    const std::string dump = NarrowDump(alpha);
    // The accented letter fits into one byte and is written as E9, while the Greek letter does not
    // and becomes an escape with its hexadecimal number.
    EXPECT_NE(dump.find("    Raw = \"\\x3b1\xe9\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Canon = \"\\x3b1e\"\n"), std::string::npos);

    Token plain;
    const std::u16string ab = u"ab";
    // The numbers are source position, length, sentence and word position, followed by state,
    // type, part of speech and punctuation. The statement below must repeat them in this order.
    plain.Set(ab.c_str(), ab.c_str(), 5, 2, 0, 1, 0, TYPE_WORD, 0, 0);
    std::ostringstream statement;
    PrintAsTokenSet(statement, plain);
    // Names of type flags are followed by a closing "| 0", while a field without flags is printed
    // as a bare 0.
    EXPECT_EQ(statement.str(), "token.Set(L\"ab\", L\"ab\", 5, 2, 0, 1, 0, Quorin::TYPE_WORD | 0, 0, 0);");

    const std::u16string quoted = u"a\"b\\\u03b1", comma = u",";
    Token punctuation;
    punctuation.Set(quoted.c_str(), comma.c_str(), 1, 4, 2, 3, STATE_ITALIC, TYPE_PUNCTUATION, 0, PUNCT_COMMA);
    std::ostringstream second;
    PrintAsTokenSet(second, punctuation);
    // Quotes and backslashes are escaped here, unlike in the dump, because the text has to be a
    // valid literal. The punctuation kind is a single name without the closing "| 0" that state
    // and type have.
    EXPECT_EQ(second.str(), "token.Set(L\"a\\\"b\\\\\\x3b1\", L\",\", 1, 4, 2, 3, Quorin::STATE_ITALIC | 0, "
                            "Quorin::TYPE_PUNCTUATION | 0, 0, VorskCharset::Unicode::PUNCT_COMMA);");
}

// ---- Saved lists ----------------------------------------------------------------------------

std::string Saved(const TokenList& list, bool binary)
{
    Vorsk::ByteStreamBuf buffer;
    TokenList::Save(buffer, list, binary);
    return buffer.Bytes();
}

void LoadInto(const std::string& bytes, const Context& context, TokenList& list)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    // Loading replaces what the list held before, so tests can pass the same list again and again.
    TokenList::Load(buffer, context, list);
}

// The ASSERT macros leave this helper at the first difference but do not end the calling test.
void ExpectSameList(const TokenList& a, const TokenList& b, const std::string& what)
{
    ASSERT_EQ(a.TokenCount(), b.TokenCount()) << what;
    for (std::uint32_t i = 0; i < a.TokenCount(); ++i)
        ASSERT_EQ(a[i], b[i]) << what << " token " << i;
    ASSERT_EQ(a.Words().size(), b.Words().size()) << what;
    // The two word maps are walked side by side. The size check above keeps this iterator from
    // running past the end of the second map.
    auto other = b.Words().begin();
    for (const auto& [word, positions] : a.Words()) {
        ASSERT_EQ(word, other->first) << what;
        ASSERT_EQ(std::vector<std::uint32_t>(positions->begin(), positions->end()),
                  std::vector<std::uint32_t>(other->second->begin(), other->second->end()))
            << what;
        ++other;
    }
}

TEST(TokenListForms, EmptyLists)
{
    FormsContext holder;
    TokenList list(holder.context);
    // The mark DE AD is followed by two counts of four bytes, one for the tokens and one for the
    // words.
    EXPECT_EQ(Hex(Saved(list, true)), "DE AD 00 00 00 00 00 00 00 00");
    std::u16string text = u"\ufeffToken Count: 0\nWordLookup count: 0\n";
    EXPECT_EQ(Saved(list, false),
              std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));

    // Puts a word into the list so that the load after it has something to clear.
    list.AddWordOccurence(u"x", 1);
    LoadInto(Saved(TokenList(holder.context), true), holder.context, list);
    EXPECT_TRUE(list.Words().empty());

    // Only DE AD: a count of 0, then the word count is missing.
    EXPECT_THROW(LoadInto(Bytes({0xDE, 0xAD}), holder.context, list), Vorsk::BinaryStreamGetEOFException);
    // A count cut short is made of the bytes there are.
    EXPECT_THROW(LoadInto(Bytes({0xDE, 0xAD, 0x01}), holder.context, list), Vorsk::BinaryStreamGetEOFException);
    // Input that starts with neither form's mark is not an error and gives an empty list. Tried
    // are the mark with its bytes swapped, a byte order mark of the other byte order, no data and
    // half a mark.
    for (const std::string& other : {Bytes({0xAD, 0xDE, 0, 0, 0, 0, 0, 0, 0, 0}), Bytes({0xFE, 0xFF}),
                                     std::string(), Bytes({0xDE})}) {
        LoadInto(other, holder.context, list);
        EXPECT_EQ(list.TokenCount(), 0u) << Hex(other);
    }
}

TEST(TokenListForms, RoundTripsAndDamagedForms)
{
    FormsContext holder;
    // With this rule Add also records each word under its canon text, and that fills the word map
    // checked below.
    holder.context.ProcessingRules(RULE_WORD_OCCURRENCES);
    TokenList list(holder.context);
    list.Add(MakeToken(u"Quoted \"word\"", u"quoted \"word\"", TYPE_WORD, POS_VERB));
    list.Add(MakeToken(u",", u",", TYPE_PUNCTUATION, PUNCT_COMMA));
    list.Add(MakeToken(u"\u00e9t\u00e9", u"ete", TYPE_WORD | TYPE_STOPWORD, 0));
    list.Add(MakeToken(u"Quoted", u"quoted \"word\"", TYPE_WORD, 0));
    list.AddWordOccurence(u"say \"hi\" now", 2);
    // Four tokens and one direct addition give two words: the first and the last token share a
    // canon text, the comma is no word, and the stop word is not recorded.
    ASSERT_EQ(list.Words().size(), 2u);

    // Loaded without the word-occurrence rule, the lists are equal.
    FormsContext plain;
    for (const bool binary : {true, false}) {
        TokenList loaded(plain.context);
        LoadInto(Saved(list, binary), plain.context, loaded);
        ExpectSameList(list, loaded, binary ? "binary" : "text");
    }

    // A damaged text stops at the first dump that does not parse.
    std::string text = Saved(list, false);
    std::u16string wide(reinterpret_cast<const char16_t*>(text.data()), text.size() / 2);
    // The search begins at the raw text of the third token, so the position line it finds is that
    // token's and not the first one in the document.
    const std::size_t third = wide.find(u"Source Position = 12", wide.find(u"\u00e9t\u00e9"));
    wide.replace(third, 20, u"Source Position = ?");
    TokenList damaged(plain.context);
    LoadInto(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2), plain.context, damaged);
    EXPECT_EQ(damaged.TokenCount(), 2u);
    // The words are stored after the tokens, so reading that stops within a token does not get to
    // them.
    EXPECT_TRUE(damaged.Words().empty());

    // A claimed count far beyond the data adds nothing more.
    const std::u16string lying = u"\ufeffToken Count: 4000000000\nToken: \n";
    // The single dump has no fields and does not parse, so not one of the claimed tokens is added.
    LoadInto(std::string(reinterpret_cast<const char*>(lying.data()), lying.size() * 2), plain.context, damaged);
    EXPECT_EQ(damaged.TokenCount(), 0u);
    // The number in brackets is how many positions follow. One line is present for the huge
    // claimed count, and that one word is kept.
    const std::u16string lyingWords = u"\ufeffToken Count: 0\nWordLookup count: 4000000000\n  \"a\" : (2) 1 2 \n";
    LoadInto(std::string(reinterpret_cast<const char*>(lyingWords.data()), lyingWords.size() * 2), plain.context,
             damaged);
    ASSERT_EQ(damaged.Words().size(), 1u);
    EXPECT_EQ(damaged.Words().at(u"a")->size(), 2u);
    std::string binary = Saved(list, true);
    // Bytes 2 to 5 hold the token count, low byte first. Setting the first to FF and the last to
    // 7F turns 4 into 7F0000FF, far more than the data can supply.
    binary[2] = '\xFF';
    binary[5] = '\x7F';
    EXPECT_THROW(LoadInto(binary, plain.context, damaged), Vorsk::BinaryStreamGetEOFException);
    // The four real tokens are read before the data runs out. Bytes of the word section may be
    // taken for further tokens, hence a lower bound and not an exact count.
    EXPECT_GE(damaged.TokenCount(), 4u);

    // Loaded with the rule, the saved words are added a second time.
    TokenList again(holder.context);
    LoadInto(Saved(list, true), holder.context, again);
    // The word occurs in two tokens. Adding these while loading records 2 positions, and the saved
    // word map brings the same 2 again, which makes 4.
    EXPECT_EQ(again.Words().at(u"quoted \"word\"")->size(), 4u);
}

// Every word of three word lists, in lists (of at most 40000 words each, to
// bound the memory of the text form) spilled and not, through both saved
// forms.
TEST(TokenListForms, DictionaryWordsRoundTrip)
{
    constexpr std::size_t WORDS_PER_LIST = 40000;
    for (const char* path : {"/usr/share/dict/american-english", "/usr/share/dict/french", "/usr/share/dict/ngerman"}) {
        std::ifstream file(path);
        if (!file) {
            ADD_FAILURE() << path << " is missing (wamerican, wfrench, wngerman)";
            continue;
        }
        std::vector<std::u16string> words;
        std::string line;
        while (std::getline(file, line))
            words.push_back(Platform::WidenUtf8(line));
        for (std::size_t first = 0; first < words.size(); first += WORDS_PER_LIST) {
            const std::size_t last = std::min(words.size(), first + WORDS_PER_LIST);
            // The same words in a list that stays in memory and in one that
            // spills; the binary form goes from memory to a spilling list,
            // the text form from a spilled list to memory.
            FormsContext inMemory, spilling;
            spilling.context.TokenListMaxMemoryForTokens(65536);
            // Both contexts need the rule while the lists are being filled, since the comparison
            // covers the word maps too.
            for (FormsContext* holder : {&inMemory, &spilling})
                holder->context.ProcessingRules(RULE_WORD_OCCURRENCES);
            TokenList memoryList(inMemory.context), spilledList(spilling.context);
            std::u16string lower;
            for (std::size_t w = first; w < last; ++w) {
                const auto i = static_cast<std::uint32_t>(w - first);
                lower = words[w];
                // Just the letters A to Z are lowered. Accented capitals stay as they are, which
                // does no harm because the canon text merely has to survive the round trip.
                for (char16_t& c : lower)
                    if (c >= u'A' && c <= u'Z')
                        c = static_cast<char16_t>(c + 32);
                Token token;
                token.SetCopyOfTexts(words[w], lower);
                // The positions are invented but regular, with 20 words to a sentence: word 45 of
                // a list gets source position 360 and sentence 2. Counting starts again at 0 in
                // each list.
                token.SetPositions(i * 8, static_cast<std::uint32_t>(words[w].size()), i / 20, i);
                // Each ninth word, beginning with the first, is a stop word, so the lists mix
                // words that are recorded with words that are not.
                token.SetType(i % 9 == 0 ? TYPE_WORD | TYPE_STOPWORD : TYPE_WORD, true);
                memoryList.Add(token);
                spilledList.Add(token);
            }
            ASSERT_FALSE(memoryList.IsSpilled());
            // The limit of 65536 bytes is passed after 2048 tokens, which works out at 32 bytes a
            // token. The last list of a file can be shorter than that and then stays in memory, so
            // the expected value is computed.
            ASSERT_EQ(spilledList.IsSpilled(), last - first > 2048);
            ExpectSameList(memoryList, spilledList, std::string(path) + " spilled");
            for (const bool binary : {true, false}) {
                VorskFile::MemoryBuffer saved(65536);
                TokenList::Save(saved, binary ? memoryList : spilledList, binary);
                FormsContext& loading = binary ? spilling : inMemory;
                // Switched off once both lists are complete. With the rule still on, loading would
                // record each word a second time and the word maps would differ.
                loading.context.ProcessingRules(0);
                TokenList loaded(loading.context);
                TokenList::Load(saved, loading.context, loaded);
                // The text form is loaded into the context without the small limit and stays in
                // memory. The binary form goes to the spilling context and spills under the same
                // condition as the list built there.
                EXPECT_EQ(loaded.IsSpilled(), binary && spilledList.IsSpilled());
                ExpectSameList(memoryList, loaded, std::string(path) + (binary ? " binary" : " text"));
            }
        }
    }
}

} // namespace TokenFormsTests
