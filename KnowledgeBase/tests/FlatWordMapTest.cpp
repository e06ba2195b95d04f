// The flat word map of the word facts index and the analysis caches.

#include <ZorvoKnowledgeBase/KnowledgeBaseFlatWordMap.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

using VorskLanguage::Quorin::KnowledgeBaseImport::FlatWordMap;

// Against an ordered map of the same words: every word inserted is found
// with its value after the table has grown many times, and no other word
// is (prefixes, extensions, the empty word, words differing in one unit).
TEST(FlatWordMap, FindsWhatWasInsertedAndNothingElse)
{
    FlatWordMap<std::uint32_t> map;
    std::map<std::u16string, std::uint32_t> reference;
    std::mt19937 random(211);
    EXPECT_EQ(map.Find(u""), nullptr);
    for (std::uint32_t i = 0; i < 20000; ++i) {
        std::u16string word;
        const std::size_t length = random() % 10;
        for (std::size_t k = 0; k < length; ++k)
            word.push_back(static_cast<char16_t>(u'a' + random() % 6 + (random() % 50 == 0 ? 0xE0 - u'a' : 0)));
        if (reference.count(word) != 0) {
            ASSERT_NE(map.Find(word), nullptr);
            continue;
        }
        ASSERT_EQ(map.Find(word), nullptr) << i;
        map.Insert(word, i);
        reference.emplace(word, i);
    }
    EXPECT_EQ(map.Size(), reference.size());
    for (const auto& [word, value] : reference) {
        const std::uint32_t* found = map.Find(word);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, value);
        for (const std::u16string& other : {word + u"z", word + u'\0', u"z" + word})
            EXPECT_EQ(map.Find(other) != nullptr, reference.count(other) != 0);
    }
}

} // namespace
