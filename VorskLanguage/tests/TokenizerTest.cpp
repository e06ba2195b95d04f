// The tokenizer: raw tokens, punctuation, limits, sources, word classes,
// abbreviations, compounds and sentence boundaries, with a knowledge base
// whose lists the tests choose.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenizer.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <VorskFile/VorskDiskVector.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace TokenizerTests {

using namespace VorskLanguage::Quorin;
namespace KB = VorskLanguage::Quorin::KnowledgeBaseImport;

// A knowledge base with small lists of the tests' choosing.
class TestKnowledge : public KB::Language {
public:
    // Init() runs in this constructor because virtual calls made while the base class is being
    // constructed would not reach the overrides below.
    TestKnowledge() { Init(); }

protected:
    // The abbreviation test also expects "mrs" and "km" to be abbreviations although they are not
    // in this list, so those do not depend on it.
    void v_InitAbbreviations(KB::WordSet& set) override { set.Insert(u"etc"); }
    // "then" is known as a stop word here and not to the context's StopWords, which lets the word
    // class test tell the two sources apart by the missing TYPE_STOPWORD.
    void v_InitStopWords(KB::WordSet& set) override
    {
        set.Insert(u"the");
        set.Insert(u"then");
    }
    // "email" is entered without a hyphen: the compound test writes "e-mail" and expects both
    // parts to carry the class of the joined word.
    void v_InitPartOfSpeech(PartOfSpeechMap& map) override
    {
        map[u"email"] = POS_PARTICLE;
        map[u"the"] = POS_DEFINITE_DET;
    }
    void v_InitNumbers(KB::WordSet& set) override { set.Insert(u"seven"); }
    void v_InitSureVerbs(KB::WordSet& set) override { set.Insert(u"is"); }
    void v_InitValidRhetoricalWords(KB::WordSet& set) override { set.Insert(u"however"); }
};

// A copy of a token's values that stays usable after the list is filled again, so a test can hold
// two results at once. Tokens() fills it by position, so the order of the fields must match the
// order there.
struct Tokenized {
    std::u16string raw;
    std::u16string canon;
    std::uint32_t position, length, sentence, wordPos, state, type, flags;
};

// Joins a context, its helpers and one list for a test. Limits set on the context stay in force
// for later calls on the same object, while the list starts afresh with each text.
class Tokenizing {
public:
    explicit Tokenizing(std::uint32_t rules) { context.ProcessingRules(rules); }

    // The state is cut to its low byte, so higher state bits do not disturb the exact comparisons
    // in the tests.
    std::vector<Tokenized> Tokens() const
    {
        std::vector<Tokenized> tokens;
        for (auto it = list.TokensBegin(); it != list.TokensEnd(); ++it)
            tokens.push_back({it->RawText(), it->CanonText(), it->SourcePosition(), it->SourceLength(),
                              it->SentenceNumber(), it->WordPos(), it->GetStateFlags() & 0xFF, it->GetTypeFlags(),
                              it->GetPartOfSpeechTypeFlags()});
        return tokens;
    }
    std::vector<Tokenized> Of(const std::u16string& text)
    {
        Tokenizer::Tokenize(text, context, list);
        return Tokens();
    }
    std::vector<std::u16string> Raws(const std::u16string& text)
    {
        std::vector<std::u16string> raws;
        for (const Tokenized& token : Of(text))
            raws.push_back(token.raw);
        return raws;
    }
    std::vector<std::uint32_t> Sentences(const std::u16string& text)
    {
        std::vector<std::uint32_t> sentences;
        for (const Tokenized& token : Of(text))
            sentences.push_back(token.sentence);
        return sentences;
    }

    // Members are built in the order they are declared: the stemmer and the stop words must exist
    // before the context that receives them, and the knowledge base before m_UseKnowledge hands
    // over its address.
    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    TestKnowledge knowledge;
    Context context{Vorsk::LANGUAGE_ENGLISH, stemmer, stopWords, nullptr};
    TokenList list;

    // The context holds the address of this object's own knowledge base, so a copy would point
    // into the object it was copied from.
    Tokenizing(const Tokenizing&) = delete;

private:
    // A member whose constructor does the wiring. Being declared last, it runs when context and
    // knowledge are complete, and before the body of the Tokenizing constructor sets the rules.
    struct UseKnowledge {
        explicit UseKnowledge(Tokenizing& owner) { owner.context.LanguageSpecificKnowledge(&owner.knowledge); }
    } m_UseKnowledge{*this};
};

using Words = std::vector<std::u16string>;

TEST(Tokenizer, HyphensJoinedAcrossOneLineFeed)
{
    Tokenizing tokenizing(0);
    const auto tokens = tokenizing.Of(u"co-\noperate");
    ASSERT_EQ(tokens.size(), 3u);
    // The dash at 2 takes in the line feed at 3, hence its length of 2, and "operate" starts at 4.
    // All three tokens keep word position 0, so the word counts as one.
    const std::vector<std::uint32_t> positions = {0, 2, 4}, lengths = {2, 2, 7};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tokens[i].position, positions[i]) << i;
        EXPECT_EQ(tokens[i].length, lengths[i]) << i;
        EXPECT_EQ(tokens[i].wordPos, 0u) << i;
    }
    EXPECT_EQ(tokens[1].type, std::uint32_t{TYPE_PUNCTUATION});
    EXPECT_EQ(tokens[1].flags, std::uint32_t{PUNCT_DASH});

    // With a second line feed the dash keeps length 1, and "operate" at 5 begins a new word
    // position.
    const auto apart = tokenizing.Of(u"co-\n\noperate");
    ASSERT_EQ(apart.size(), 3u);
    EXPECT_EQ(apart[1].length, 1u);
    EXPECT_EQ(apart[2].position, 5u);
    EXPECT_EQ(apart[2].wordPos, 1u);
    // More than five dashes are not joined.
    EXPECT_EQ(tokenizing.Raws(u"a-b-c-d-e-f-\ng").back(), u"g");
    // Six dashes stand before the line feed, one more than may be joined, so "g" moves on to word
    // position 1.
    EXPECT_EQ(tokenizing.Of(u"a-b-c-d-e-f-\ng").back().wordPos, 1u);
}

TEST(Tokenizer, PunctuationRunsAndBrackets)
{
    Tokenizing tokenizing(RULE_SENTENCES);
    // Three dots stay three tokens, while the seven dashes below become one token of length 7.
    // Under the sentence rule that run also closes its sentence, so "after" belongs to the next
    // one.
    EXPECT_EQ(tokenizing.Raws(u"..."), (Words{u".", u".", u"."}));
    const auto run = tokenizing.Of(u"before ------- after");
    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(run[1].raw, u"-------");
    EXPECT_EQ(run[1].length, 7u);
    EXPECT_EQ(run[2].sentence, run[1].sentence + 1);

    const auto bracketed = tokenizing.Of(u"(word),");
    ASSERT_EQ(bracketed.size(), 4u);
    // The bracket is at 0, "word" fills 1 to 4, the closing bracket is at 5 and the comma at 6:
    // punctuation touching a word is split off one character at a time.
    const std::vector<std::uint32_t> positions = {0, 1, 5, 6}, lengths = {1, 4, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bracketed[i].position, positions[i]);
        EXPECT_EQ(bracketed[i].length, lengths[i]);
    }
    EXPECT_EQ(bracketed[0].flags, std::uint32_t{PUNCT_OPENBRACKET});
    EXPECT_EQ(bracketed[3].flags, std::uint32_t{PUNCT_COMMA});
    // Separators other than white space are separators too.
    EXPECT_EQ(tokenizing.Raws(u"a\u0001b\u00a0c"), (Words{u"a", u"b", u"c"}));
    // Empty text and text made of white space give an empty list and no error.
    EXPECT_TRUE(tokenizing.Raws(u"").empty());
    EXPECT_TRUE(tokenizing.Raws(u" \n\t ").empty());
}

TEST(Tokenizer, Limits)
{
    {
        Tokenizing tokenizing(0);
        // The cut shortens the raw and the canonical text to five letters, but the source length
        // stays 13, so the token still covers the whole word in the text.
        tokenizing.context.MaxWordLength(5);
        const auto tokens = tokenizing.Of(u"Extraordinary");
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].raw, u"Extra");
        EXPECT_EQ(tokens[0].canon, u"extra");
        EXPECT_EQ(tokens[0].length, 13u);
    }
    {
        Tokenizing tokenizing(0);
        tokenizing.context.MaxTokens(3);
        EXPECT_EQ(tokenizing.Raws(u"a b c d e"), (Words{u"a", u"b", u"c"}));
    }
    {
        Tokenizing tokenizing(0);
        // The word limit drops the third word entirely and leaves the first two whole.
        tokenizing.context.MaxWords(2);
        EXPECT_EQ(tokenizing.Raws(u"one two three"), (Words{u"one", u"two"}));
    }
    {
        Tokenizing tokenizing(RULE_SENTENCES);
        // With room for one sentence the list stops after the first period; nothing of "Second
        // one" stays behind.
        tokenizing.context.CutLastSentence(true);
        tokenizing.context.MaxSentences(1);
        EXPECT_EQ(tokenizing.Raws(u"First one. Second one. Third"), (Words{u"First", u"one", u"."}));
        // The list cut by the token limit ends with a complete sentence.
        tokenizing.context.MaxSentences(10);
        // Four tokens reach "Hi", ".", "Bb" and "cc". The second sentence is then incomplete, so
        // both of its tokens are taken away again. The sentence limit was raised to 10 beforehand
        // to keep it from acting first.
        tokenizing.context.MaxTokens(4);
        EXPECT_EQ(tokenizing.Raws(u"Hi. Bb cc dd ee"), (Words{u"Hi", u"."}));
        // A complete text within the sentence limit keeps its last sentence.
        tokenizing.context.MaxTokens(100);
        // Here the text ends before a limit is met, so "Bb cc" stays although no period closes it.
        EXPECT_EQ(tokenizing.Raws(u"Hi. Bb cc").size(), 4u);
    }
    {
        Tokenizing tokenizing(0);
        // "cd" starts at position 3 and is still taken whole, while "ef" at 6 is left out: the
        // size limit does not cut a word in two.
        tokenizing.context.MaxSize(3);
        EXPECT_EQ(tokenizing.Raws(u"ab cd ef"), (Words{u"ab", u"cd"}));
    }
    {
        // A set stop flag ends tokenizing before the first raw token.
        Tokenizing tokenizing(0);
        std::atomic<bool> stop{true};
        // This context is separate because the stop flag is given at construction; the fixture's
        // own context has a null pointer in that place.
        Context stopped(Vorsk::LANGUAGE_ENGLISH, tokenizing.stemmer, tokenizing.stopWords, &stop);
        Tokenizer::Tokenize(u"a b c", stopped, tokenizing.list);
        EXPECT_EQ(tokenizing.list.TokenCount(), 0u);
    }
}

TEST(Tokenizer, Sources)
{
    Tokenizing tokenizing(0);
    // "Hello" is spread over two runs with an empty one between. The word is not broken at the
    // border and takes the state of the run in which it starts, so it is bold although "lo" is
    // not.
    const std::vector<Tokenizer::Run> runs = {{STATE_BOLD, u"Hel"}, {0, u""}, {0, u"lo world"}};
    Tokenizer::Tokenize(runs, tokenizing.context, tokenizing.list);
    auto tokens = tokenizing.Tokens();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].raw, u"Hello");
    EXPECT_EQ(tokens[0].state, std::uint32_t{STATE_BOLD});
    EXPECT_EQ(tokens[1].raw, u"world");
    EXPECT_EQ(tokens[1].state, 0u);
    // Positions count through the runs: "Hel" is 0 to 2, "lo" 3 to 4, the space 5, and "world"
    // starts at 6.
    EXPECT_EQ(tokens[1].position, 6u);

    VorskFile::DiskVector onDisk;
    for (const Tokenizer::Run& run : runs)
        onDisk.push_back(run);
    // The same runs read back from a DiskVector must give the same words and states as the vector
    // in memory.
    Tokenizer::Tokenize(onDisk, tokenizing.context, tokenizing.list);
    const auto fromDisk = tokenizing.Tokens();
    ASSERT_EQ(fromDisk.size(), 2u);
    EXPECT_EQ(fromDisk[0].raw, u"Hello");
    EXPECT_EQ(fromDisk[0].state, std::uint32_t{STATE_BOLD});
    // The list still holds two tokens from the call before, so a count of 0 shows that a source
    // without characters empties it.
    Tokenizer::Tokenize(std::vector<Tokenizer::Run>{{1, u""}}, tokenizing.context, tokenizing.list);
    EXPECT_EQ(tokenizing.list.TokenCount(), 0u);

    // 4097 bytes: 2048 characters, the last byte is not one.
    std::u16string text;
    for (int i = 0; i < 1024; ++i)
        text += u"x ";
    // The stream carries UTF-16 characters as raw bytes, two for each: 1024 times "x " is 2048
    // characters or 4096 bytes. The extra 'y' makes the count odd.
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    bytes += 'y';
    Vorsk::ByteStreamBuf stream(bytes);
    Tokenizer::Tokenize(stream, tokenizing.context, tokenizing.list);
    tokens = tokenizing.Tokens();
    ASSERT_EQ(tokens.size(), 1024u);
    // The last "x" is character 2046, followed by a space at 2047. A token made from the odd byte
    // would have raised the count to 1025.
    EXPECT_EQ(tokens.back().position, 2046u);
    // Characters from a stream carry STATE_TO_SUMMARIZE, unlike a run, which brings its own state.
    EXPECT_EQ(tokens.back().state, std::uint32_t{STATE_TO_SUMMARIZE});
    // The byte limit: 7 bytes are 3 characters.
    tokenizing.context.MaxSize(7);
    // The first stream has been read to its end, so the limited call gets a new one over the same
    // bytes.
    Vorsk::ByteStreamBuf limited(bytes);
    Tokenizer::Tokenize(limited, tokenizing.context, tokenizing.list);
    // Three characters are "x x", which makes two tokens.
    EXPECT_EQ(tokenizing.list.TokenCount(), 2u);
}

TEST(Tokenizer, AbbreviationsAndInnerPunctuation)
{
    Tokenizing tokenizing(0);
    struct Case {
        std::u16string text;
        Words raws;
        bool abbreviation;  // of the first token
    };
    // Inner periods stay in "U.S.A" and "Ph.D", and the closing period becomes a token of its own.
    // "abc.d" is split at its period, and so are numbers at a comma or a period.
    const Case cases[] = {
        {u"U.S.A.", {u"U.S.A", u"."}, true},
        {u"Ph.D", {u"Ph.D"}, true},
        {u"abc.d", {u"abc", u".", u"d"}, false},
        {u"mrs", {u"mrs"}, true},
        {u"km", {u"km"}, true},
        {u"word", {u"word"}, false},
        {u"etc.", {u"etc", u"."}, true},
        {u"1,000", {u"1", u",", u"000"}, false},
        {u"3.14", {u"3", u".", u"14"}, false},
        {u"me@host/x", {u"me", u"@", u"host", u"/", u"x"}, false},
        // "c" (without its punctuation) is a unit of measure.
        {u"C++", {u"C++"}, true},
        {u"C#", {u"C#"}, true},
    };
    for (const Case& c : cases) {
        const auto tokens = tokenizing.Of(c.text);
        Words raws;
        for (const Tokenized& token : tokens)
            raws.push_back(token.raw);
        EXPECT_EQ(raws, c.raws) << Vorsk::Testing::Utf8(c.text);
        // The next check reads the first token, so an empty result has to end the test here.
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ((tokens[0].flags & POS_ABBREVIATION) != 0, c.abbreviation) << Vorsk::Testing::Utf8(c.text);
    }
    // The direct call takes the lower-case word without its closing period; with that period
    // "u.s." is refused, in line with the tokenizer splitting it off first. A dash among the
    // periods is refused as well.
    EXPECT_TRUE(Tokenizer::IsAbbreviationWord(u"u.s.a", tokenizing.context));
    EXPECT_FALSE(Tokenizer::IsAbbreviationWord(u"u.s-a", tokenizing.context));
    EXPECT_FALSE(Tokenizer::IsAbbreviationWord(u"u.s.", tokenizing.context));
}

TEST(Tokenizer, Compounds)
{
    Tokenizing tokenizing(RULE_WORD_OCCURRENCES);
    const auto tokens = tokenizing.Of(u"state-of-the-art");
    ASSERT_EQ(tokens.size(), 7u);
    for (const Tokenized& token : tokens)
        EXPECT_EQ(token.wordPos, 0u);
    // The four words are tokens 0, 2, 4 and 6, with the dashes between them. Each run of two or
    // more neighbouring parts is recorded at the index of its first token: three pairs, two
    // triples and the whole, six in all.
    const std::vector<std::pair<std::u16string, std::uint32_t>> occurrences = {
        {u"state-of", 0}, {u"of-the", 2}, {u"the-art", 4}, {u"state-of-the", 0}, {u"of-the-art", 2},
        {u"state-of-the-art", 0}};
    for (const auto& [text, index] : occurrences) {
        TokenList::Word word;
        ASSERT_TRUE(tokenizing.list.FindWord(text, word)) << Vorsk::Testing::Utf8(text);
        ASSERT_EQ(word.Positions().size(), 1u);
        EXPECT_EQ(word.Positions()[0], index);
    }

    Tokenizing classes(RULE_SENTENCES | RULE_WORD_CLASSES);
    const auto email = classes.Of(u"Write an e-mail.");
    // The tokens are "Write", "an", "e", the dash, "mail" and the period, so the parts of the
    // compound are 2 and 4 and the dash is 3.
    ASSERT_EQ(email.size(), 6u);
    EXPECT_TRUE((email[2].flags & POS_PARTICLE) != 0);
    EXPECT_TRUE((email[4].flags & POS_PARTICLE) != 0);
    EXPECT_EQ(email[3].type, std::uint32_t{TYPE_PUNCTUATION});
    EXPECT_EQ(email[4].wordPos, email[2].wordPos);

    const auto covid = classes.Of(u"covid-19");
    ASSERT_EQ(covid.size(), 3u);
    // A number after the dash gets a word position of its own, unlike the letters in
    // "state-of-the-art", and is classed as a number.
    EXPECT_EQ(covid[2].wordPos, covid[0].wordPos + 1);
    EXPECT_TRUE((covid[2].flags & POS_NUMBER) != 0);
    const auto doubled = classes.Of(u"a--b");
    // Two dashes in a row are two tokens and do not join, so "b" is at word position 1.
    ASSERT_EQ(doubled.size(), 4u);
    EXPECT_EQ(doubled[3].wordPos, 1u);

    // A hostile word of many parts records runs of at most 16 parts.
    std::u16string many = u"a";
    for (int i = 0; i < 2000; ++i)
        many += u"-a";
    tokenizing.Of(many);
    // There are 2001 parts and 2000 dashes. Without a cap, runs of two or more parts would number
    // 2001 * 2000 / 2 = 2001000; with at most 16 parts they are 29895, which keeps the growth
    // linear.
    EXPECT_EQ(tokenizing.list.TokenCount(), 4001u);
    TokenList::Word word;
    EXPECT_TRUE(tokenizing.list.FindWord(u"a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a", word));
    EXPECT_FALSE(tokenizing.list.FindWord(u"a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a", word));
}

TEST(Tokenizer, WordClasses)
{
    // Rules 0: the abbreviation test and the context's stop words only.
    Tokenizing plain(0);
    const auto tokens = plain.Of(u"The o is seven");
    // With no rules set, the stop word is still marked in both the type and the part of speech,
    // because that test uses the context's own list.
    EXPECT_EQ(tokens[0].type, std::uint32_t{TYPE_WORD | TYPE_STOPWORD});
    EXPECT_EQ(tokens[0].flags, std::uint32_t{POS_STOPWORD});
    EXPECT_EQ(tokens[1].flags, 0u);

    // The sentence rule adds one-letter words and the knowledge base's stop
    // words to POS_STOPWORD, without TYPE_STOPWORD.
    Tokenizing sentences(RULE_SENTENCES);
    const auto withRule = sentences.Of(u"The o then");
    EXPECT_EQ(withRule[1].flags, std::uint32_t{POS_STOPWORD});
    EXPECT_EQ(withRule[1].type, std::uint32_t{TYPE_WORD});
    EXPECT_EQ(withRule[2].flags, std::uint32_t{POS_STOPWORD});

    // Rules 0x3: numbers, the part of speech, sure verbs and rhetorical
    // words.
    Tokenizing classes(RULE_SENTENCES | RULE_WORD_CLASSES);
    // The text has one word for each source of a class: "the" from the part of speech map, "seven"
    // from the number list, "42" from its digits, "is" from the sure verbs and "however" from the
    // rhetorical words.
    const auto full = classes.Of(u"The seven 42 is however");
    EXPECT_TRUE((full[0].flags & POS_DEFINITE_DET) != 0);
    EXPECT_TRUE((full[1].flags & POS_NUMBER) != 0);
    EXPECT_TRUE((full[2].flags & POS_NUMBER) != 0);
    EXPECT_TRUE((full[3].flags & POS_VERB) != 0);
    EXPECT_TRUE((full[4].flags & POS_RHETORICAL_MARKER) != 0);
    // Rule 0x2 alone does nothing.
    Tokenizing alone(RULE_WORD_CLASSES);
    // "seven" stays without flags here although it is in the number list, so the class rule takes
    // effect only beside the sentence rule.
    EXPECT_EQ(alone.Of(u"seven")[0].flags, 0u);
}

TEST(Tokenizer, SentenceStarts)
{
    Tokenizing tokenizing(RULE_SENTENCES);
    // The vector holds one sentence number for each token, punctuation included, so "Dr. Smith
    // came" needs four.
    struct Case {
        std::u16string text;
        std::vector<std::uint32_t> sentences;
    };
    // Several cases differ in one point. A period after "etc" ends the sentence and one after "Dr"
    // does not. "then" needs a space after the period to start a sentence. "Wow!" is too little to
    // stand alone, but "It is big!" is enough; likewise "1." against "Item 1.". An opening
    // quotation mark already belongs to the new sentence.
    const Case cases[] = {
        {u"Dr. Smith came", {0, 0, 0, 0}},
        {u"We sell food etc. The end", {0, 0, 0, 0, 0, 1, 1}},
        {u"J. Smith came", {0, 0, 0, 0}},
        {u"Hello .World", {0, 0, 0}},
        {u"The end. then more", {0, 0, 0, 1, 1}},
        {u"The end.then more", {0, 0, 0, 0, 0}},
        {u"Why? because", {0, 0, 1}},
        {u"Wow! Then", {0, 0, 0}},
        {u"It is big! Then", {0, 0, 0, 0, 1}},
        {u"He said: no (not now). Then", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {u"It was 3.5 today", {0, 0, 0, 0, 0, 0}},
        {u"Item 1. Next", {0, 0, 0, 1}},
        {u"1. Next", {0, 0, 0}},
        {u"He left. \"Quote\" stays", {0, 0, 0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokenizing.Sentences(c.text), c.sentences) << Vorsk::Testing::Utf8(c.text);

    // Without the sentence rule everything is sentence 0.
    Tokenizing off(0);
    // The text holds periods, a double line feed and a run of dashes, which close sentences when
    // the rule is on.
    for (const std::uint32_t sentence : off.Sentences(u"One. Two.\n\nThree ------- four"))
        EXPECT_EQ(sentence, 0u);
}

TEST(Tokenizer, LongSentencesAndLineBreaks)
{
    Tokenizing tokenizing(RULE_SENTENCES);
    // A sentence that has run for more than 500 characters closes before
    // the next tested token.
    std::u16string text = u"start";
    // "start" and 60 times ten characters give 605. The repeated words begin at 6, 16 and so on,
    // so 496 is the last start within the limit and 506 the first beyond it; the checks below
    // leave room for no other place.
    for (int i = 0; i < 60; ++i)
        text += u" lowercase";
    auto tokens = tokenizing.Of(text);
    std::size_t first = 0;
    while (first < tokens.size() && tokens[first].sentence == 0)
        ++first;
    // If the sentence had not closed, first would equal the token count and the lines below would
    // read past the end.
    ASSERT_LT(first, tokens.size());
    EXPECT_GT(tokens[first].position, 500u);
    EXPECT_LE(tokens[first - 1].position, 500u);
    // After a line break the limit is 300.
    text = u"start";
    // This text has 305 characters before the line feed: more than 300 but fewer than 500, so only
    // the lower limit can close the sentence. "next" starts at 306.
    for (int i = 0; i < 30; ++i)
        text += u" lowercase";
    text += u"\nnext words";
    tokens = tokenizing.Of(text);
    // Counted from the end, the tokens are "words", "next" and the last "lowercase", so the new
    // sentence begins exactly at the line break.
    EXPECT_EQ(tokens[tokens.size() - 2].sentence, 1u);
    EXPECT_EQ(tokens[tokens.size() - 3].sentence, 0u);

    struct Case {
        std::u16string text;
        std::vector<std::uint32_t> sentences;
    };
    // The expected values again count tokens, not lines. In the "Title" case the first line closes
    // at a single line feed, and the three short words then form sentence 1.
    const Case cases[] = {
        // Two line feeds close the sentence.
        {u"one two\n\nthree", {0, 0, 1}},
        // One line feed after a long lower-case sentence does not.
        {u"several little words here\nmore", {0, 0, 0, 0, 0}},
        // One line feed after a line of three tokens that followed a line
        // break does.
        {u"Title\nthree short words\nnext line", {0, 1, 1, 1, 2, 2}},
        // A wide gap closes the sentence too.
        {u"left column              right column", {0, 0, 1, 1}},
        {u"tabbed\t\tcells", {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokenizing.Sentences(c.text), c.sentences) << Vorsk::Testing::Utf8(c.text);
}

TEST(Tokenizer, CapitalisedSentences)
{
    Tokenizing tokenizing(RULE_SENTENCES);
    const auto tokens = tokenizing.Of(u"BIG NEWS TODAY. Some words are lowercase. LAST ONE");
    std::vector<bool> marked;
    // The flag lies in the low byte that Tokens() keeps; otherwise it would be masked out before
    // this test.
    for (const Tokenized& token : tokens)
        marked.push_back((token.state & STATE_ALL_CAP_SENTENCE) != 0);
    // The first sentence's capitalised words; not the second (it holds
    // "words"), never the last.
    EXPECT_EQ(marked, (std::vector<bool>{true, true, true, false, false, false, false, false, false, false, false}));
}

} // namespace TokenizerTests
