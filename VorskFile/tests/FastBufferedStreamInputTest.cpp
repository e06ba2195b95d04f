// The buffered character reader: reading, peeking, looking ahead and
// consuming across block boundaries, and reads that stop on an odd byte.

#include <VorskFile/VorskFastBufferedStreamInput.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using VorskFile::FastBufferedStreamInput;

// The bytes keep the host's order, two per code unit. The explicit length lets zero bytes inside
// the text through.
std::string Utf16Bytes(const std::u16string& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// A buffer whose reads return at most `step` bytes, like a pipe.
class TricklingBuffer : public Vorsk::ByteStreamBuf {
public:
    TricklingBuffer(std::string_view bytes, std::uint32_t step) : ByteStreamBuf(bytes), m_Step(step) {}

protected:
    // Returning less than was asked is no end of input here. An odd step can hand over half a
    // character, which the reader must keep until its other byte arrives.
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        return ByteStreamBuf::vGet(destination, std::min(count, m_Step));
    }

private:
    std::uint32_t m_Step;
};

std::u16string ReadAll(FastBufferedStreamInput& input)
{
    std::u16string text;
    char16_t c;
    while (input.Get(c))
        text.push_back(c);
    return text;
}

std::u16string LongText()
{
    std::u16string text;
    // Letters repeat every 26 and the added 0x100 every 7, so the pattern recurs after 182
    // characters. The non-zero high bytes expose swapped or mispaired bytes.
    for (int i = 0; i < 10000; ++i)
        text.push_back(static_cast<char16_t>(u'a' + i % 26 + (i % 7 == 0 ? 0x100 : 0)));
    return text;
}

TEST(FastBufferedStreamInput, ReadsEveryCharacterWhateverTheReadSizes)
{
    const std::u16string text = LongText();
    // The text is 20000 bytes: a step of 1 splits every character, 8192 needs several reads, and
    // 100000 asks no limit below the whole text.
    for (std::uint32_t step : {1u, 3u, 7u, 8192u, 100000u}) {
        TricklingBuffer buffer(Utf16Bytes(text), step);
        FastBufferedStreamInput input(buffer);
        EXPECT_EQ(ReadAll(input), text) << step;
        EXPECT_TRUE(input.AtEnd());
    }
}

TEST(FastBufferedStreamInput, PeekLookAheadAndConsumeAcrossBlocks)
{
    const std::u16string text = LongText();
    TricklingBuffer buffer(Utf16Bytes(text), 5);
    FastBufferedStreamInput input(buffer);
    input.Consume(4090);
    char16_t c = 0;
    ASSERT_TRUE(input.Peek(c));
    EXPECT_EQ(c, text[4090]);
    for (std::size_t k = 0; k <= FastBufferedStreamInput::MAX_LOOK_AHEAD; ++k) {
        ASSERT_TRUE(input.LookAhead(k, c));
        EXPECT_EQ(c, text[4090 + k]) << k;
    }
    EXPECT_FALSE(input.LookAhead(FastBufferedStreamInput::MAX_LOOK_AHEAD + 1, c));
    // Still character 4090, so neither Peek nor LookAhead moved the position.
    ASSERT_TRUE(input.Get(c));
    EXPECT_EQ(c, text[4090]);
    input.Consume(5000);
    ASSERT_TRUE(input.Get(c));
    // 4090 skipped, one read and 5000 more skipped make 9091.
    EXPECT_EQ(c, text[9091]);
    // With 908 characters left, consuming too many stops at the end without an error.
    input.Consume(100000);
    EXPECT_TRUE(input.AtEnd());
    EXPECT_FALSE(input.Peek(c));
    EXPECT_FALSE(input.Get(c));
}

TEST(FastBufferedStreamInput, TheEndOfTheInput)
{
    Vorsk::ByteStreamBuf empty;
    FastBufferedStreamInput none(empty);
    char16_t c = u'x';
    EXPECT_FALSE(none.Get(c));
    // A failed Get leaves the caller's variable as it was.
    EXPECT_EQ(c, u'x');
    EXPECT_TRUE(none.AtEnd());

    // A trailing odd byte is no character.
    Vorsk::ByteStreamBuf odd(Utf16Bytes(u"ab") + "z");
    FastBufferedStreamInput input(odd);
    EXPECT_EQ(ReadAll(input), u"ab");

    // Looking ahead past the end fails without consuming.
    Vorsk::ByteStreamBuf shortText(Utf16Bytes(u"xy"));
    FastBufferedStreamInput ahead(shortText);
    // Index 0 is the next character, so in a text of two, index 1 is the last and 2 is past the
    // end.
    EXPECT_FALSE(ahead.LookAhead(2, c));
    EXPECT_TRUE(ahead.LookAhead(1, c));
    EXPECT_EQ(c, u'y');
    EXPECT_EQ(ReadAll(ahead), u"xy");
}

} // namespace
