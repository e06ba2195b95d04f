// The cached copy's header: written, its character set rewritten in place
// over a disk-spilling buffer, and read back; copies without it, cut
// headers and sets the character-set library does not convert.

#include <Tolvan/CachedDocumentCopy.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskDiskBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace CachedDocumentCopyTests {

namespace Copy = Tolvan::CachedDocumentCopy;

TEST(CachedDocumentCopy, HeaderBytesAndTheCharsetRewrittenInPlace)
{
    // A spilling buffer whose window is smaller than the copy: the word is
    // rewritten in the file, and writing goes on at the end.
    VorskFile::DiskBuffer copy("", 4, 4);
    Copy::WriteHeader(copy, 0);
    copy.Put("compressed", 10);
    Copy::SetCharset(copy, 1252);
    EXPECT_EQ(copy.TellP(), 22u);
    copy.Put("!", 1);
    std::string bytes;
    copy.SeekG(0);
    copy.Copy(bytes, copy.Size());
    EXPECT_EQ(bytes, std::string("\xBE\xBA\xAF\xDE\x61\x06\xB0\xB0\xE4\x04\x00\x00", 12) + "compressed!");

    copy.SeekG(0);
    EXPECT_EQ(Copy::ReadHeader(copy), Vorsk::CHARSET_CP1252);
    EXPECT_EQ(copy.TellG(), Copy::HEADER_SIZE);
}

TEST(CachedDocumentCopy, CopiesWithoutAUsableHeaderReadAsUtf8)
{
    struct Case {
        std::string bytes;
        std::uint32_t position; // the read position afterwards
    };
    const Case cases[] = {
        {"", 0},
        {"no marks here at all", 0},
        {std::string("\xBE\xBA\xAF\xDE\x61\x06\xB0", 7), 0},    // marks cut
        {std::string("\xBE\xBA\xAF\xDE\x61\x06\xB0\xB0\xE4", 9), 9}, // set cut
        {std::string("\xBE\xBA\xAF\xDE\x61\x06\xB0\xB0\x39\x30\x00\x00", 12), 12}, // 12345
    };
    for (const Case& c : cases) {
        Vorsk::ByteStreamBuf copy(c.bytes);
        EXPECT_EQ(Copy::ReadHeader(copy), Vorsk::CHARSET_UTF8) << c.bytes.size();
        EXPECT_EQ(copy.TellG(), c.position) << c.bytes.size();
    }
}

} // namespace CachedDocumentCopyTests
