/*
 * Runs a parser over bytes held in memory and checks, after a fetch, what was stored, which byte
 * is current and which offset is reported. A Parsed object pairs a buffer with its parser. Fetches
 * on one parser continue where the last one stopped, so the statements within a test depend on
 * their order. Several texts are sized around 4096 bytes, where a match can straddle two blocks
 * and where the keyword stops growing.
 */
#include <VorskFile/VorskBinaryStreamParser.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using VorskFile::BinaryStreamParser;
using VorskFile::MemoryBuffer;

// A parser over a seekable memory buffer holding `text`.
struct Parsed {
    // The length is passed explicitly, so null bytes inside the text reach the buffer.
    explicit Parsed(const std::string& text, bool caseSensitive = false)
        : buffer(text.data(), static_cast<std::uint32_t>(text.size())), parser(buffer, caseSensitive)
    {
    }
    // Built from pointer and length, so a keyword holding null bytes is compared whole.
    std::string Keyword() const { return std::string(parser.GetKeywordBuffer(), parser.GetKeywordLen()); }

    // Must stay declared before the parser: members are constructed in this order, and the
    // parser's constructor is handed the buffer.
    MemoryBuffer buffer;
    BinaryStreamParser parser;
};

// Returns the buffer's whole content from its start, wherever its read position was. The maximal
// count asks for more than is there, so the copy ends with the data.
std::string Contents(MemoryBuffer& buffer)
{
    std::string text;
    buffer.SeekG(0);
    buffer.Copy(text, 0xFFFFFFFFu);
    return text;
}

TEST(BinaryStreamParser, FetchToAndBeyond)
{
    // The '<' is at offset 3 and the '>' at 5. FetchTo stops on its delimiter, so '<' opens the
    // next keyword; FetchBeyond consumes its delimiter without storing it, so offset 6 is current
    // afterwards.
    Parsed p("abc<x>rest");
    EXPECT_TRUE(p.parser.FetchTo('<', true));
    EXPECT_EQ(p.Keyword(), "abc");
    EXPECT_EQ(p.parser.GetCurrentChar(), '<');
    EXPECT_EQ(p.parser.GetCurrentStreamOffset(), 3u);
    EXPECT_TRUE(p.parser.FetchBeyond(">", true));
    EXPECT_EQ(p.Keyword(), "<x");
    EXPECT_EQ(p.parser.GetCurrentChar(), 'r');
    EXPECT_EQ(p.parser.GetCurrentStreamOffset(), 6u);
    // A failed search leaves the output string untouched, though the bytes it passed over are
    // consumed and go to the keyword.
    std::string out = "unchanged";
    EXPECT_FALSE(p.parser.FetchTo('#', out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(p.Keyword(), "rest") << "everything up to the end is consumed and stored";
    EXPECT_EQ(p.parser.GetCurrentChar(), 0);
    EXPECT_FALSE(p.parser.Fetch(1, true, false));
}

TEST(BinaryStreamParser, CaseFolding)
{
    // The 'a' finds the 'A' at index 3. The sequence below leaves out the final '>', which
    // therefore becomes the current byte.
    Parsed insensitive("xyzAbc</title>");
    EXPECT_TRUE(insensitive.parser.FetchTo('a', true));
    EXPECT_EQ(insensitive.Keyword(), "xyz");
    std::string title;
    EXPECT_TRUE(insensitive.parser.FetchBeyond("</TITLE", title));
    EXPECT_EQ(title, "Abc");
    EXPECT_EQ(insensitive.parser.GetCurrentChar(), '>');

    // The 'A' at index 3 no longer matches, so the search runs on to the 'a' at index 6.
    Parsed sensitive("xyzAbca</title>", true);
    EXPECT_TRUE(sensitive.parser.FetchTo('a', true));
    EXPECT_EQ(sensitive.Keyword(), "xyzAbc");
    // After the first byte a sequence matches in either case.
    EXPECT_TRUE(sensitive.parser.FetchBeyond("</TITLE>", true));
    EXPECT_EQ(sensitive.Keyword(), "a");
    // The set holds a lower-case 't' and the text an upper-case 'T', so the fetch fails and
    // consumes everything.
    Parsed first("<TITLE>", true);
    EXPECT_FALSE(first.parser.FetchUntil("t", true)) << "a set matches its own bytes only";
    EXPECT_EQ(first.Keyword(), "<TITLE>");
}

TEST(BinaryStreamParser, Sets)
{
    Parsed blanks("  \tword");
    EXPECT_TRUE(blanks.parser.FetchUntilNot(" \t", true));
    EXPECT_EQ(blanks.Keyword(), "  \t");
    EXPECT_EQ(blanks.parser.GetCurrentChar(), 'w');

    // The set's second byte ends this fetch: a set matches any one of its bytes, unlike a
    // sequence, which must match as a whole.
    Parsed list("ab;c");
    std::string out;
    EXPECT_TRUE(list.parser.FetchUntil(",;", out));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(list.parser.GetCurrentChar(), ';');

    // An empty set: "until" finds nothing, "until not" stops at once.
    Parsed empty("abc");
    // This order matters: the first call consumes nothing, so the failing one after it still has
    // the three bytes to collect.
    EXPECT_TRUE(empty.parser.FetchUntilNot("", true));
    EXPECT_EQ(empty.parser.GetCurrentChar(), 'a');
    EXPECT_FALSE(empty.parser.FetchUntil("", true));
    EXPECT_EQ(empty.Keyword(), "abc");
    EXPECT_THROW(empty.parser.FetchBeyond("", true), std::invalid_argument);
}

TEST(BinaryStreamParser, SequencesAcrossBlocks)
{
    // "-->" with its first two bytes ending the first block.
    std::string text(4094, 'x');
    text += "-->after";
    Parsed across(text);
    EXPECT_TRUE(across.parser.FetchBeyond("-->", true));
    // The 4094 data bytes still fit the keyword; the offset counts the delimiter as well, 4094 + 3
    // = 4097.
    EXPECT_EQ(across.parser.GetKeywordLen(), 4094u);
    EXPECT_EQ(across.parser.GetCurrentChar(), 'a');
    EXPECT_EQ(across.parser.GetCurrentStreamOffset(), 4097u);

    // "--" ending the block but followed by another byte is data, and the
    // search goes on with the byte after the first '-'. (The fetched bytes
    // pass the keyword's 4096, so they are checked in a memory buffer.)
    text = std::string(4094, 'x') + "--x-->after";
    // The '-' at 4094 and 4095 look like a start until the 'x' at 4096. The real match covers 4097
    // to 4099, which makes 4100 the current offset.
    Parsed partial(text);
    Vorsk::RefCount<MemoryBuffer> into;
    EXPECT_TRUE(partial.parser.FetchIntoBeyond(into, "-->", nullptr, false, false));
    EXPECT_TRUE(Contents(*into) == std::string(4094, 'x') + "--x");
    EXPECT_EQ(partial.parser.GetCurrentChar(), 'a');
    EXPECT_EQ(partial.parser.GetCurrentStreamOffset(), 4094u + 6);

    // "---->" split at the block end: the match starts at the third '-'.
    text = std::string(4095, 'y') + "---->z";
    // The dashes are at 4095 to 4098 and the '>' at 4099. Each failed attempt must resume one byte
    // after its own start: dropping both matched dashes at once would miss the match starting at
    // 4097.
    Parsed shifted(text);
    Vorsk::RefCount<MemoryBuffer> shiftedInto;
    EXPECT_TRUE(shifted.parser.FetchIntoBeyond(shiftedInto, "-->", nullptr, false, false));
    EXPECT_TRUE(Contents(*shiftedInto) == std::string(4095, 'y') + "--");
    EXPECT_EQ(shifted.parser.GetCurrentChar(), 'z');

    // The data ends inside a partial match: those bytes are data.
    Parsed cut("abc--");
    // The two dashes held back as a possible match must be released when the data ends, which is
    // why the offset is 5 and not 3.
    EXPECT_FALSE(cut.parser.FetchBeyond("-->", true));
    EXPECT_EQ(cut.Keyword(), "abc--");
    EXPECT_EQ(cut.parser.GetCurrentStreamOffset(), 5u);
}

TEST(BinaryStreamParser, TheKeywordKeepsTheFirstBytesAndTheUnsavedDataTheLast)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    // With 5000 bytes before the '|', the keyword is full at 4096 while the unsaved data follows
    // the fetch to its end and keeps bytes 4872 to 4999.
    Parsed p(text + "|");
    EXPECT_TRUE(p.parser.FetchTo('|', true));
    EXPECT_EQ(p.parser.GetKeywordLen(), 4096u);
    EXPECT_TRUE(p.Keyword() == text.substr(0, 4096));
    EXPECT_EQ(p.parser.GetUnsavedDataLen(), 128u);
    EXPECT_EQ(std::string(p.parser.GetUnsavedData()), text.substr(5000 - 128));

    // A length of 0 does not empty the keyword.
    p.parser.SetKeywordBuffer(text.c_str(), 0);
    EXPECT_EQ(p.parser.GetKeywordLen(), 4096u);
    // The given length sets the keyword's length, but copying ends at the null: "cd" is not taken
    // over and zeros fill the rest.
    p.parser.SetKeywordBuffer("ab\0cd", 5);
    EXPECT_EQ(p.parser.GetKeywordLen(), 5u);
    EXPECT_EQ(std::string(p.parser.GetKeywordBuffer(), 5), std::string("ab\0\0\0", 5));
}

TEST(BinaryStreamParser, FetchingIntoAMemoryBuffer)
{
    // The array form keeps the embedded nulls, and subtracting 1 drops the literal's terminator.
    static const char bytes[] = "   text<more  \0with\0nulls>";
    Parsed p(std::string(bytes, sizeof bytes - 1));
    Vorsk::RefCount<MemoryBuffer> into;
    // The three skipped blanks come out as a single space because the last argument is true.
    EXPECT_TRUE(p.parser.FetchIntoUntil(into, "<", " ", false, true));
    ASSERT_FALSE(into.IsNull());
    EXPECT_EQ(Contents(*into), " text");
    Vorsk::RefCount<MemoryBuffer> text;
    // Steps over the '<' that the fetch before left current; otherwise it would begin the next
    // output.
    p.parser.Fetch(1, false, false);
    // Here the fourth argument drops the nulls. No skip set is given, so the two blanks after
    // "more" stay.
    EXPECT_TRUE(p.parser.FetchIntoBeyond(text, ">", nullptr, true, false));
    EXPECT_EQ(Contents(*text), "more  withnulls");
    EXPECT_EQ(p.parser.GetCurrentChar(), 0);

    // Skipped bytes without a space; a fetch of skipped bytes only stores nothing.
    Parsed q("  \n  x");
    Vorsk::RefCount<MemoryBuffer> none;
    EXPECT_TRUE(q.parser.FetchIntoTo(none, "x", " \n", false, false));
    // The reference is still null: no buffer is made when there is nothing to store.
    EXPECT_TRUE(none.IsNull());
    Parsed r("  x;");
    Vorsk::RefCount<MemoryBuffer> word;
    EXPECT_TRUE(r.parser.FetchIntoUntilNot(word, " x", nullptr, false, false));
    EXPECT_EQ(Contents(*word), "  x");
}

TEST(BinaryStreamParser, IgnoredNullsReachNoOutputAndAreNotCounted)
{
    // In the raw bytes the '|' is at index 6. Three nulls precede it, so the offset and the record
    // size are both 3.
    const std::string text("a\0b\0\0c|d", 8);
    Parsed p(text);
    p.parser.IgnoreNulls(true);
    p.parser.SetRecordFetching(true);
    std::string out;
    EXPECT_TRUE(p.parser.FetchTo('|', out));
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(p.parser.GetCurrentStreamOffset(), 3u);
    EXPECT_EQ(p.parser.GetRecordFetchingSize(), 3u);
}

TEST(BinaryStreamParser, SeeksOnSeekableAndForwardOnlyBuffers)
{
    std::string text;
    // The bytes repeat every 251 positions, and the five offsets below leave remainders 0, 80,
    // 231, 214 and 17, so a seek landing on another of them reads a different byte.
    for (int i = 0; i < 9000; ++i)
        text.push_back(static_cast<char>(i * 7 % 251));
    Parsed seekable(text);
    Vorsk::ByteStreamBuf plainBuffer(text);
    BinaryStreamParser plain(plainBuffer, true);
    for (BinaryStreamParser* parser : {&seekable.parser, &plain}) {
        // The last offset lies behind the one before it, so both parsers must also go back.
        for (std::uint32_t offset : {0u, 4096u, 5000u, 8999u, 17u}) {
            parser->Seek(offset);
            EXPECT_EQ(parser->GetCurrentStreamOffset(), offset);
            ASSERT_TRUE(parser->Fetch(1, true, false)) << offset;
            EXPECT_EQ(parser->GetKeywordBuffer()[0], text[offset]) << offset;
        }
    }
    // One position past the last byte, and below it far past the end: neither seek throws, and the
    // current character is 0.
    seekable.parser.Seek(9000);
    EXPECT_EQ(seekable.parser.GetCurrentChar(), 0);
    plain.Seek(20000);
    EXPECT_EQ(plain.GetCurrentChar(), 0);
}

TEST(BinaryStreamParser, TheRecordHoldsWhatAFetchConsumed)
{
    Vorsk::ByteStreamBuf buffer("key=value;next");
    Vorsk::BinaryStream stream(buffer);
    BinaryStreamParser parser(stream, false);
    EXPECT_EQ(parser.GetRecordFetchingSize(), 0u);
    parser.SetRecordFetching(true);
    // Recording must be on before the fetch. It works although the fetch is told not to store.
    EXPECT_TRUE(parser.FetchTo('=', false));
    std::string record;
    // Two zeros yield the whole record.
    parser.GetRecordFetchingContent(record, 0, 0);
    EXPECT_EQ(record, "key");
    EXPECT_TRUE(parser.FetchBeyond(";", false));
    EXPECT_EQ(parser.GetRecordFetchingSize(), 1u) << "only the delimiter's last byte";
    parser.Fetch(4, false, false);
    MemoryBuffer copy;
    parser.GetRecordFetchingContent(copy, 1, 2);
    EXPECT_EQ(Contents(copy), "ne");
    parser.SetRecordFetching(false);
    EXPECT_EQ(parser.GetRecordFetchingSize(), 0u);
}

} // namespace
