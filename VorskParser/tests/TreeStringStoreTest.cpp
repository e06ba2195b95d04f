#include <VorskParser/VorskTreeStringStore.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using VorskParser::TreeStringStore;

TEST(TreeStringStoreTest, SharesEqualTextsOnlyWhenAsked)
{
    TreeStringStore store(32768, true, 500);
    const char* first = store.Add("td", true);
    EXPECT_EQ(store.Add("td", true), first);
    EXPECT_STREQ(first, "td");
    const char* unshared = store.Add("td", false);
    EXPECT_NE(unshared, first);
    EXPECT_NE(store.Add("td", false), unshared);

    TreeStringStore plain(32768, false, 500);
    EXPECT_NE(plain.Add("td", true), plain.Add("td", true));
    const char* found = nullptr;
    EXPECT_FALSE(plain.Lookup("td", found));
}

TEST(TreeStringStoreTest, LargeTextsGetTheirOwnAllocation)
{
    TreeStringStore store(32768, true, 500);
    const char* small = store.Add("a", false);
    const std::string large(40000, 'x');
    const char* big = store.Add(large, false);
    EXPECT_EQ(std::string(big), large);
    // The next small text still goes to the current block, after the first.
    const char* next = store.Add("b", false);
    EXPECT_EQ(next, small + 2);
    // An empty text takes one byte.
    const char* empty = store.Add("", false);
    EXPECT_EQ(empty, next + 2);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(store.Add("c", false), empty + 1);
}

TEST(TreeStringStoreTest, AFullBlockLetsTheNextTextStartANewOne)
{
    TreeStringStore store(16, false, 500);
    const char* a = store.Add(std::string(15, 'a'), false); // 16 bytes: the block is exactly full
    const char* b = store.Add(std::string(20, 'b'), false); // becomes the current block, full at once
    const char* c = store.Add("c", false);                   // starts a new block
    EXPECT_EQ(std::string(a), std::string(15, 'a'));
    EXPECT_EQ(std::string(b), std::string(20, 'b'));
    EXPECT_STREQ(c, "c");
    EXPECT_EQ(store.Add("d", false), c + 2);
}

TEST(TreeStringStoreTest, TheIndexForgetsTheLeastRecentlyUsed)
{
    TreeStringStore store(32768, true, 500);
    std::vector<const char*> copies;
    for (int i = 0; i <= 500; ++i)
        copies.push_back(store.Add("text" + std::to_string(i), true));
    const char* found = nullptr;
    EXPECT_FALSE(store.Lookup("text0", found));
    EXPECT_STREQ(copies[0], "text0");
    EXPECT_TRUE(store.Lookup("text1", found));
    EXPECT_EQ(found, copies[1]);

    // Used again, a text survives the next eviction; the next oldest goes.
    store.Add("text501", true);
    EXPECT_TRUE(store.Lookup("text1", found));
    EXPECT_FALSE(store.Lookup("text2", found));
}

TEST(TreeStringStoreTest, ClearIndexKeepsTheTexts)
{
    TreeStringStore store(32768, true, 500);
    const char* first = store.Add("title", true);
    store.ClearIndex();
    const char* second = store.Add("title", true);
    EXPECT_NE(second, first);
    EXPECT_STREQ(first, "title");
    EXPECT_EQ(store.Add("title", true), second);
}

TEST(TreeStringStoreTest, AddBufferReadsInPlaceAndReusesSharedSpace)
{
    TreeStringStore store(64, true, 500);
    VorskFile::MemoryBuffer buffer(1024);
    buffer.Put("hello", 5);
    buffer.SeekG(3);
    const char* first = store.AddBuffer(buffer, true);
    EXPECT_STREQ(first, "hello");
    // An equal shared text gives back its space in the current block.
    EXPECT_EQ(store.AddBuffer(buffer, true), first);
    const char* next = store.Add("x", false);
    EXPECT_EQ(next, first + 6);

    VorskFile::MemoryBuffer large(1024);
    const std::string text(100, 'y');
    large.Put(text.data(), static_cast<std::uint32_t>(text.size()));
    const char* big = store.AddBuffer(large, true);
    EXPECT_EQ(std::string(big), text);
    EXPECT_EQ(store.AddBuffer(large, true), big);
    // The current block was not full and the text is not small: it stays.
    EXPECT_EQ(store.Add("z", false), next + 2);
}

} // namespace
