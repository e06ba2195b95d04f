// Entry identifiers and record keys: order, text form, hand-over.

#include <VorskMAPI/VorskEntryID.h>

#include <VorskEncoding/VorskEncodingExceptions.h>

#include <gtest/gtest.h>

#include <string>

namespace VorskMAPIEntryIDTests {

using VorskMAPI::EntryID;
using VorskMAPI::RecordKey;

EntryID Identifier(const std::string& bytes)
{
    return EntryID(static_cast<std::uint32_t>(bytes.size()), reinterpret_cast<const Platform::ENTRYID*>(bytes.data()));
}

Platform::SPropValue BinaryValueOf(std::string& bytes)
{
    Platform::SPropValue value{};
    value.ulPropTag = Platform::PROP_TAG(Platform::PT_BINARY, 0x0FF9);
    value.Value.bin.cb = static_cast<std::uint32_t>(bytes.size());
    value.Value.bin.lpb = reinterpret_cast<std::uint8_t*>(bytes.data());
    return value;
}

TEST(EntryIDTest, OrderIsBytewiseWithPrefixesAndEmptyFirst)
{
    const EntryID empty;
    const EntryID a = Identifier("\x01\x02");
    const EntryID b = Identifier("\x01\x02\x03");
    const EntryID c = Identifier("\x01\x03");
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
    EXPECT_FALSE(a < a);
    for (const EntryID* id : {&a, &b, &c}) {
        EXPECT_TRUE(empty < *id);
        EXPECT_FALSE(*id < empty);
    }
    EXPECT_FALSE(empty < EntryID());
    // Bytes compare as unsigned numbers.
    EXPECT_TRUE(Identifier("\x7F") < Identifier("\x80"));
}

TEST(EntryIDTest, TextFormRoundTripsInEitherCase)
{
    const EntryID id = Identifier(std::string("\x00\x00\x00\x00\xAB\xcd\x7f\x10", 8));
    std::u16string text = u"left over";
    id.AsString(text);
    EXPECT_EQ(text, u"00000000abcd7f10");
    const EntryID back(text);
    EXPECT_EQ(back.Size(), 8u);
    EXPECT_FALSE(back < id);
    EXPECT_FALSE(id < back);
    const EntryID upper(u"00000000ABCD7F10");
    EXPECT_FALSE(upper < id || id < upper);
    // An odd last digit is ignored.
    EXPECT_EQ(EntryID(u"abc").Size(), 1u);

    EntryID empty(u"");
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.GetEntryID(), nullptr);
    empty.AsString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_THROW(EntryID(u"0g"), VorskEncoding::EncodingException);
    EXPECT_THROW(EntryID(u"0\u00e9"), VorskEncoding::EncodingException);
}

TEST(EntryIDTest, CopiesAndLongTermFlags)
{
    EntryID first = Identifier(std::string("\x80\x00\x00\x00\x01", 5));
    EXPECT_FALSE(first.LongTerm());
    EntryID second(first);
    first = Identifier(std::string("\x00\x00\x00\x00\x01", 5));
    EXPECT_TRUE(first.LongTerm());
    EXPECT_FALSE(second.LongTerm());
    const EntryID& alias = second;
    second = alias;
    EXPECT_EQ(second.Size(), 5u);
    for (const unsigned char flag : {0x40, 0x20, 0x10, 0x08})
        EXPECT_FALSE(Identifier(std::string(1, static_cast<char>(flag))).LongTerm());
    EXPECT_TRUE(Identifier(std::string(1, '\x07')).LongTerm());
    // An empty identifier has no flags to read.
    EXPECT_FALSE(EntryID().LongTerm());
    std::string bytes("\x01\x02", 2);
    const Platform::SPropValue value = BinaryValueOf(bytes);
    EXPECT_EQ(EntryID(value).Size(), 2u);
}

TEST(RecordKeyTest, CopyHandsTheBytesOver)
{
    std::string bytes("\x0A\x0B\x0C", 3);
    RecordKey key;
    key.SetRecordKey(BinaryValueOf(bytes));
    EXPECT_EQ(key.Size(), 3u);
    RecordKey taken(key);
    EXPECT_EQ(taken.Size(), 3u);
    EXPECT_EQ(key.Size(), 0u);
    std::u16string text = u"x";
    key.AsString(text);
    EXPECT_TRUE(text.empty());
    RecordKey assigned;
    assigned = taken;
    EXPECT_EQ(taken.Size(), 0u);
    assigned.AsString(text);
    EXPECT_EQ(text, u"0a0b0c");
    EXPECT_TRUE(taken < assigned);
    std::string none;
    RecordKey emptyKey;
    emptyKey.SetRecordKey(BinaryValueOf(none));
    EXPECT_EQ(emptyKey.Size(), 0u);
    EXPECT_EQ(emptyKey.Bytes(), nullptr);
}

} // namespace VorskMAPIEntryIDTests
