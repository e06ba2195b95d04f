// The dictionary of normalised words.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStemmingBase.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskWordLookup.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

namespace {

using VorskLanguage::Language;
using VorskLanguage::StopWords;
using VorskLanguage::WordLookup;

TEST(WordLookupTable, FromTexts)
{
    const Language porter(Language::PORTER_STEMMING);
    const StopWords stopWords(true);
    const WordLookup folded(u"The Running dogs", &porter, stopWords, 100, true);
    // Stop words are kept in the dictionary as well. Lookup takes its argument as it stands,
    // without folding or stemming, so "Running" is missing although its stem "run" was stored.
    EXPECT_EQ(folded.Lookup(u"the"), 0u);
    EXPECT_EQ(folded.Lookup(u"run"), 0u);
    EXPECT_EQ(folded.Lookup(u"dogs"), 0u);
    EXPECT_EQ(folded.Lookup(u"Running"), WordLookup::NOT_FOUND);
    EXPECT_EQ(folded.NumberOfWords(), 3u);

    const WordLookup unfolded(u"The Running dogs", &porter, stopWords, 100, false);
    // Without folding, the capital letters stay and "Running" is stored unstemmed, so the
    // lower-case "the" is not found.
    EXPECT_EQ(unfolded.Lookup(u"The"), 0u);
    EXPECT_EQ(unfolded.Lookup(u"Running"), 0u);
    EXPECT_EQ(unfolded.Lookup(u"dogs"), 0u);
    EXPECT_EQ(unfolded.Lookup(u"the"), WordLookup::NOT_FOUND);

    const WordLookup empty(u"", &porter, stopWords, 100, true);
    EXPECT_EQ(empty.NumberOfWords(), 0u);
    const WordLookup shortWords(u"apples pie", &porter, stopWords, 4, true);
    // The length limit applies before stemming: "apples" has six letters and is skipped, although
    // its stem would fit into four. "pie" remains.
    EXPECT_EQ(shortWords.Lookup(u"appl"), WordLookup::NOT_FOUND);
    EXPECT_EQ(shortWords.NumberOfWords(), 1u);
    // Folding removes accents and spells ligatures out (after the scanner,
    // for which a ligature above U+00FF separates words).
    const WordLookup french(u"\u00C6sops \u00C9T\u00C9 \u0152uvres", &porter, stopWords, 100, true);
    EXPECT_EQ(french.Lookup(u"aesop"), 0u);
    EXPECT_EQ(french.Lookup(u"ete"), 0u);
    // The leading ligature is cut off by the scanner, which leaves "uvres", stemmed to "uvr".
    EXPECT_EQ(french.Lookup(u"uvr"), 0u);
}

TEST(WordLookupTable, FromWordListsAndBuffers)
{
    const Language porter(Language::PORTER_STEMMING);
    const StopWords stopWords(true);
    const WordLookup list(std::vector<std::u16string>{u"red apple", u"green apple"}, &porter, stopWords, 100, true);
    std::u16string appleStem;
    // The stem is taken from the same stemmer, so the test does not rest on how it spells it.
    porter.GetStemmingAlgo()->StemWord(u"apple", appleStem);
    // Lookup gives the index of the list entry. "apple" is in both entries and keeps the first, 0.
    EXPECT_EQ(list.Lookup(appleStem), 0u);
    EXPECT_EQ(list.Lookup(u"green"), 1u);
    EXPECT_EQ(list.Lookup(u"red"), 0u);

    const std::u16string text = u"The connections extraordinarily";
    Vorsk::ByteStreamBuf buffer(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    // At a limit of 12, "connections" with its 11 letters is kept, while the 15 of
    // "extraordinarily" are too many.
    const WordLookup fromBuffer(buffer, &porter, stopWords, 12, true);
    EXPECT_EQ(fromBuffer.Lookup(u"the"), 0u);
    EXPECT_EQ(fromBuffer.Lookup(u"connect"), 0u);
    EXPECT_EQ(fromBuffer.NumberOfWords(), 2u);  // the long word is skipped

    // A language without stemmer keeps the words.
    const Language none(static_cast<Language::StemmingType>(9));
    const WordLookup plain(u"Running dogs", &none, stopWords, 100, true);
    // Folding still works without a stemmer, hence the small "r".
    EXPECT_EQ(plain.Lookup(u"running"), 0u);
}

} // namespace
