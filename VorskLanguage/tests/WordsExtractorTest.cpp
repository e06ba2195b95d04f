// Word extraction, next-word pairs, the occurrence records and their
// proximity tests.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskWordsExtractor.h>
#include <VorskLanguage/VorskWordsExtractorPredicate.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <vector>

namespace {

using VorskLanguage::Language;
using VorskLanguage::StopWords;
using VorskLanguage::WordsExtractor;
using Occurence = WordsExtractor::Occurence;
using Positions = std::vector<std::uint32_t>;

// Copies the record's positions into a plain vector, so a test can compare them with a literal
// list.
Positions PositionsOf(const Occurence& occurence)
{
    return Positions(occurence.GetWordPosition().begin(), occurence.GetWordPosition().end());
}

// Holds what one extraction produced, with positions in place of records. The end field is
// ExtractWords' return value, the position after the last word: two words from 10 give 12.
struct ExtractionResult {
    std::map<std::u16string, Positions> words;
    std::map<std::pair<std::u16string, std::u16string>, Positions> next;
    std::u16string lastWord;
    std::uint32_t end = 0;
};

// The same settings serve both sources, so a test can run one text through each and compare. A
// maximumPositions of 0 sets no limit, and stem is passed on inverted, because the last argument
// of ExtractWords turns stemming off.
ExtractionResult Extract(const std::u16string& text, std::uint32_t first, std::uint32_t maximumPositions = 0,
                         bool stem = false, bool fromBuffer = false, std::uint32_t maximumLength = 0xFFFFFFFF)
{
    const Language language(Language::PORTER_STEMMING);
    const StopWords stopWords(true);
    const VorskLanguage::DefaultWordsExtractorPredicate predicate;
    WordsExtractor::WordsMap words;
    WordsExtractor::NextWordsMap next;
    ExtractionResult result;
    if (fromBuffer) {
        // The length is given explicitly because UTF-16 text holds zero bytes, at which a C string
        // would end. Each character is two bytes, so "cat sat" passes 14.
        Vorsk::ByteStreamBuf buffer(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
        result.end = WordsExtractor::ExtractWords(words, &next, buffer, &language, stopWords, maximumLength,
                                                  result.lastWord, first, maximumPositions, predicate, 1, !stem);
    } else {
        result.end = WordsExtractor::ExtractWords(words, &next, text, &language, stopWords, maximumLength,
                                                  result.lastWord, first, maximumPositions, predicate, 1, !stem);
    }
    for (const auto& [word, occurence] : words)
        result.words[word] = PositionsOf(occurence);
    for (const auto& [pair, occurence] : next)
        result.next[pair] = PositionsOf(occurence);
    return result;
}

using Words = std::map<std::u16string, Positions>;
using Next = std::map<std::pair<std::u16string, std::u16string>, Positions>;

TEST(WordsExtraction, TheDesignedCases)
{
    for (bool fromBuffer : {false, true}) {
        ExtractionResult r = Extract(u"cat sat", 0, 0, false, fromBuffer);
        EXPECT_EQ(r.words, (Words{{u"cat", {0}}, {u"sat", {1}}}));
        EXPECT_EQ(r.next, (Next{{{u"cat", u"sat"}, {0}}}));
        EXPECT_EQ(r.end, 2u);
        EXPECT_EQ(r.lastWord, u"sat");

        // Starting at 10 shifts the positions to 10 and 11. The pair map is expected to stay empty
        // here, although the two words are neighbours.
        r = Extract(u"cat sat", 10, 0, false, fromBuffer);
        EXPECT_EQ(r.words, (Words{{u"cat", {10}}, {u"sat", {11}}}));
        EXPECT_TRUE(r.next.empty());
        EXPECT_EQ(r.end, 12u);
        EXPECT_EQ(r.lastWord, u"sat");

        // The stop word gets no entry among the words but still uses up position 0, so cat stands
        // at 1. In the pairs it appears as "*", and a pair carries the position of its first word.
        r = Extract(u"the cat sat", 0, 0, false, fromBuffer);
        EXPECT_EQ(r.words, (Words{{u"cat", {1}}, {u"sat", {2}}}));
        EXPECT_EQ(r.next, (Next{{{u"*", u"cat"}, {0}}, {{u"cat", u"sat"}, {1}}}));
        EXPECT_EQ(r.end, 3u);

        r = Extract(u"cat the sat", 0, 0, false, fromBuffer);
        EXPECT_EQ(r.next, (Next{{{u"cat", u"*"}, {0}}, {{u"*", u"sat"}, {1}}}));

        // With a limit of 2 the third cat, at position 2, is not recorded, while the first two
        // stay.
        r = Extract(u"cat cat cat", 0, 2, false, fromBuffer);
        EXPECT_EQ(r.words, (Words{{u"cat", {0, 1}}}));

        // The capitalised word keeps its spelling as its own term, and only the lower-case one is
        // stemmed. The last word is reported as the stemmed term, not as it was written.
        r = Extract(u"Connections connected", 0, 0, true, fromBuffer);
        EXPECT_EQ(r.words, (Words{{u"Connections", {0}}, {u"connect", {1}}}));
        EXPECT_EQ(r.lastWord, u"connect");

        // Empty text leaves the position where it started, so the end is 5.
        r = Extract(u"", 5, 0, false, fromBuffer);
        EXPECT_TRUE(r.words.empty());
        EXPECT_EQ(r.end, 5u);
    }
}

// A word met again comes to what it came to the first time (each word is
// judged once per extraction): stemmed terms, stop words, too long words
// and two spellings of one stem, over many distinct words (the term records
// found once stay valid while the map grows), from a text and a buffer.
TEST(WordsExtraction, RepeatedWordsComeToTheSameEveryTime)
{
    std::u16string text;
    Words words;
    Next next;
    std::uint32_t position = 0;
    // Builds the text and its expected records together. An empty term marks a word that must
    // leave no record; the position advances all the same, as it does in the extractor.
    const auto add = [&](const std::u16string& word, const std::u16string& term) {
        text += word + u' ';
        if (!term.empty())
            words[term].push_back(position);
        ++position;
    };
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 600; ++i) {
            // Consonants only: no stop word, nothing the stemmer changes.
            std::u16string distinct = u"q";
            // Writes the decimal digits of i as consonants, lowest digit first: 123 becomes "qfdc"
            // and 0 stays "q". Different numbers therefore give different words, none longer than
            // four characters.
            for (int n = i; n != 0; n /= 10)
                distinct += u"bcdfghjklm"[n % 10];
            add(distinct, distinct);
        }
        add(u"connections", u"connect");
        add(u"the", u"");
        add(u"connected", u"connect");
        add(u"enormousword", u"");
    }
    for (bool fromBuffer : {false, true}) {
        // The limit of 11 just admits "connections", which has 11 letters, and shuts out
        // "enormousword", which has 12.
        const ExtractionResult r = Extract(text, 0, 0, true, fromBuffer, 11);
        EXPECT_EQ(r.end, position);
        EXPECT_EQ(r.words, words);
        // From a buffer the long word ends the text as a stop word, so "*" is last. From a text it
        // leaves the last word as it was.
        EXPECT_EQ(r.lastWord, fromBuffer ? u"*" : u"connect");
        // The pairs around the stop word and the long word, each round.
        EXPECT_EQ(r.next.at({u"connect", u"*"}).size(), fromBuffer ? 6u : 3u);
        // Only "the connected" yields this pair, once in each of the three rounds, whichever
        // source is read.
        EXPECT_EQ(r.next.at({u"*", u"connect"}).size(), 3u);
    }
}

TEST(WordsExtraction, TooLongWords)
{
    // From a text a long word takes a position but breaks no pair.
    ExtractionResult r = Extract(u"cat enormous sat", 0, 0, false, false, 5);
    EXPECT_EQ(r.words, (Words{{u"cat", {0}}, {u"sat", {2}}}));
    // The pair skips over the long word, yet its position is 1, one before sat, and not 0, where
    // cat stands.
    EXPECT_EQ(r.next, (Next{{{u"cat", u"sat"}, {1}}}));
    EXPECT_EQ(r.end, 3u);
    // From a buffer it counts as a stop word.
    r = Extract(u"cat enormous sat", 0, 0, false, true, 5);
    EXPECT_EQ(r.words, (Words{{u"cat", {0}}, {u"sat", {2}}}));
    EXPECT_EQ(r.next, (Next{{{u"cat", u"*"}, {0}}, {{u"*", u"sat"}, {1}}}));
}

TEST(WordsExtraction, RejectedWordsStandAsStopWords)
{
    const Language language(Language::NO_STEMMING);
    const StopWords stopWords(false);
    const VorskLanguage::DidYouMeanPredicate predicate(4, false, false, false, false);
    WordsExtractor::WordsMap words;
    WordsExtractor::NextWordsMap next;
    std::u16string last;
    EXPECT_EQ(WordsExtractor::ExtractWords(words, &next, u"cats on mats", &language, stopWords, 100, last, 0, 0,
                                           predicate, 1, true),
              3u);
    // The predicate turns down "on", which still takes position 1 and shows up as "*" in both
    // pairs, so three words are counted but two recorded.
    EXPECT_EQ(words.size(), 2u);
    EXPECT_EQ(next.count({u"cats", u"*"}), 1u);
    EXPECT_EQ(next.count({u"*", u"mats"}), 1u);
    EXPECT_EQ(last, u"mats");
}

TEST(Occurences, AddAndCopy)
{
    Occurence record;
    for (std::uint32_t p = 0; p < 100; ++p)
        record.AddOccurence(p, 0);
    EXPECT_EQ(record.GetNumberOccurence(), 100u);
    Occurence limited;
    // The second argument caps the record's size: the second add finds one position already there
    // and changes nothing.
    limited.AddOccurence(1, 1);
    limited.AddOccurence(2, 1);
    EXPECT_EQ(PositionsOf(limited), Positions{1});
    Vorsk::SmartPtr<Occurence> held(new Occurence(record));
    Vorsk::SmartPtr<Occurence> again = held;
    EXPECT_EQ(held->NbRef(), 2);
    // Copying a record copies its positions but starts a new reference count at 0, since no
    // pointer holds the copy yet. A copied count of 2 would stand for owners the copy does not
    // have.
    const Occurence copy(*held);
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_EQ(copy.GetNumberOccurence(), 100u);
}

// Keeps the positions in the order given, so a test can also build a record that is not ascending.
Occurence Make(const Positions& positions)
{
    Occurence record;
    for (std::uint32_t p : positions)
        record.AddOccurence(p, 0);
    return record;
}

TEST(Occurences, Proximity)
{
    // The limit is inclusive: 10 and 14 are 4 apart, so 4 accepts them and 3 does not. Swapping
    // the records must not matter.
    EXPECT_TRUE(Occurence::IsNear(Make({10}), Make({14}), 4));
    EXPECT_FALSE(Occurence::IsNear(Make({10}), Make({14}), 3));
    EXPECT_TRUE(Occurence::IsNear(Make({14}), Make({10}), 4));
    EXPECT_FALSE(Occurence::IsNear(Make({}), Make({14}), 100));
    // Far apart positions: the difference is taken in 64 bits.
    EXPECT_FALSE(Occurence::IsNear(Make({0}), Make({0xFFFFFFFF}), 3));
    EXPECT_TRUE(Occurence::IsNear(Make({30, 1, 50}), Make({3}), 2));  // not ascending

    // The closest pair is 20 and 18, although 1 and 5 come first.
    EXPECT_EQ(WordsExtractor::SmallestDistance(Make({1, 20}), Make({5, 18})), 2u);
    // An empty record gives the largest value, the same as the real distance between 0 and
    // 0xFFFFFFFF below, so the result alone cannot tell the two cases apart.
    EXPECT_EQ(WordsExtractor::SmallestDistance(Make({7}), Make({})), 0xFFFFFFFFu);
    EXPECT_EQ(WordsExtractor::SmallestDistance(Make({100}), Make({1, 2})), 98u);
    EXPECT_EQ(WordsExtractor::SmallestDistance(Make({0}), Make({0xFFFFFFFF})), 0xFFFFFFFFu);
}

Vorsk::SmartPtr<Occurence> Shared(const Positions& positions)
{
    Vorsk::SmartPtr<Occurence> record(new Occurence(Make(positions)));
    return record;
}

TEST(Occurences, ExactPhrases)
{
    const auto a = Shared({3, 8});
    EXPECT_TRUE(Occurence::IsExactPhrase({{a, 0}, {Shared({4, 10}), 1}}));
    EXPECT_FALSE(Occurence::IsExactPhrase({{a, 0}, {Shared({5, 10}), 1}}));
    const Occurence::Phrase gapped = {{a, 0}, {Shared({5, 10}), 2}};
    EXPECT_TRUE(Occurence::IsExactPhrase(gapped));
    Occurence out;
    // Each match adds two positions: its start less 1 and its end plus 2. The match 3 to 5 gives 2
    // and 7, and 8 to 10 gives 7 and 12; the repeated 7 is kept.
    Occurence::GetExactPhrasePositions(gapped, out, 1, 2);
    EXPECT_EQ(PositionsOf(out), (Positions{2, 7, 7, 12}));
    // The first offset is the least position of the first word.
    EXPECT_FALSE(Occurence::IsExactPhrase({{a, 9}, {Shared({10}), 1}}));
    // Position 3 lies below the least position 4, so only 8 can start the phrase. The second
    // offset counts from there: 8 + 2 = 10.
    EXPECT_TRUE(Occurence::IsExactPhrase({{a, 4}, {Shared({10}), 2}}));
    // One word: any position; no position: false.
    EXPECT_TRUE(Occurence::IsExactPhrase({{a, 100}}));
    EXPECT_FALSE(Occurence::IsExactPhrase({{Shared({}), 0}, {a, 1}}));
    // A start before position 0 is position 0.
    Occurence clamped;
    Occurence::GetExactPhrasePositions({{a, 0}, {Shared({4}), 1}}, clamped, 5, 0);
    EXPECT_EQ(PositionsOf(clamped), (Positions{0, 4}));
}

TEST(Occurences, TheBinaryForm)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << Make({5, 9});
    // A 32-bit count comes first, then each position in 32 bits, low byte first.
    EXPECT_EQ(Vorsk::Testing::Hex(buffer.Bytes()), "02 00 00 00 05 00 00 00 09 00 00 00");
    Occurence back = Make({1});
    stream >> back;
    // Reading replaces the old contents, so the 1 is gone.
    EXPECT_EQ(PositionsOf(back), (Positions{5, 9}));
    // A count that claims more positions than arrive fails without
    // reserving it.
    Vorsk::ByteStreamBuf lying(Vorsk::Testing::Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00}));
    Vorsk::BinaryStream lyingStream(lying);
    EXPECT_THROW(lyingStream >> back, Vorsk::BinaryStreamGetEOFException);
}

// The licence texts of the system: positions ascending, one position per
// non-empty word, pairs matching consecutive terms.
TEST(WordsExtraction, InvariantsOverTheCommonLicences)
{
    const std::string folder = "/usr/share/common-licenses";
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        GTEST_SKIP();
    const Language language(Language::PORTER_STEMMING);
    const StopWords stopWords(true);
    const VorskLanguage::DefaultWordsExtractorPredicate predicate;
    std::size_t texts = 0;
    while (dirent* entry = readdir(directory)) {
        const std::string bytes = Vorsk::Testing::ReadFile(folder + "/" + entry->d_name);
        if (entry->d_name[0] == '.' || bytes.empty())
            continue;
        std::u16string text = Platform::WidenUtf8(bytes);
        std::u16string folded;
        // Folding comes first because a capitalised word would otherwise keep a term of its own,
        // as "Connections" does above.
        Language::Fold(text, folded);
        WordsExtractor::WordsMap words;
        WordsExtractor::NextWordsMap next;
        std::u16string last;
        const std::uint32_t end = WordsExtractor::ExtractWords(words, &next, folded, &language, stopWords, 0xFFFFFFFF,
                                                               last, 0, 0, predicate, 1, false);
        EXPECT_EQ(end, language.CountWords(folded)) << entry->d_name;
        // Turns the word map round, from position to term. A slot left empty is a stop word.
        std::vector<std::u16string> byPosition(end);
        std::size_t positions = 0;
        for (const auto& [term, occurence] : words) {
            EXPECT_TRUE(std::is_sorted(occurence.GetWordPosition().begin(), occurence.GetWordPosition().end()));
            for (std::uint32_t p : occurence.GetWordPosition()) {
                ASSERT_LT(p, end);
                EXPECT_TRUE(byPosition[p].empty()) << "two terms at " << p;
                byPosition[p] = term;
                ++positions;
            }
        }
        // Every position is a term or a stop word.
        std::size_t stops = 0;
        for (const std::u16string& term : byPosition)
            stops += term.empty() ? 1 : 0;
        EXPECT_EQ(positions + stops, end);
        for (const auto& [pair, occurence] : next) {
            for (std::uint32_t p : occurence.GetWordPosition()) {
                // A pair is stored at its first word, so the next position must exist too.
                ASSERT_LT(p + 1, end);
                const std::u16string& first = byPosition[p].empty() ? WordsExtractor::GetStopWordReplacement() : byPosition[p];
                const std::u16string& second =
                    byPosition[p + 1].empty() ? WordsExtractor::GetStopWordReplacement() : byPosition[p + 1];
                EXPECT_EQ(first, pair.first) << p;
                EXPECT_EQ(second, pair.second) << p;
            }
        }
        ++texts;
    }
    closedir(directory);
    // Keeps the test from passing when the loop checked hardly any text.
    EXPECT_GT(texts, 5u);
}

} // namespace
