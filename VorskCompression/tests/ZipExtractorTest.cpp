#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskZipExtractor.h>

#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskDateTime.h>

#include "VorskTestSupport.h"
#include "ZipTestWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace VorskCompression;
using namespace VorskCompression::Testing;
using Vorsk::Testing::Utf8;

// An archive over its own copy of the bytes.
struct Archive {
    explicit Archive(const std::string& bytes) : buffer(bytes) { extractor.SetZipBuffer(buffer); }
    std::vector<std::string> Names() const
    {
        std::vector<std::u16string> names;
        extractor.ListFiles(names);
        std::vector<std::string> result;
        for (const std::u16string& name : names)
            result.push_back(Utf8(name));
        return result;
    }
    std::string Extract(const std::u16string& name) const
    {
        Vorsk::ByteStreamBuf output;
        Vorsk::BinaryStream stream(output);
        if (!extractor.ExtractFile(name, stream))
            return "<missing>";
        return output.Bytes();
    }
    Vorsk::ByteStreamBuf buffer;
    ZipExtractor extractor;
};

void Attach(const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    ZipExtractor extractor(buffer);
}

std::string Text(std::size_t size, unsigned seed = 1)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * seed + i / 7) % 26);
    return text;
}

// ---- Attaching and listing ------------------------------------------------------------------

TEST(ZipExtractorTest, ListsAndExtractsStoredAndDeflatedEntries)
{
    const std::string deflated = Text(10000, 3);
    ZipEntry empty{"empty.txt", ""};
    empty.stored = std::string();
    Archive archive(BuildZip({
                                 {"b.txt", deflated},
                                 {"a.txt", "stored bytes", 0},
                                 {"docs/", "", 0},
                                 {"./c.txt", "see"},
                                 {"dup.txt", "first", 0},
                                 {"dup.txt", "second!", 0},
                                 empty,
                             })
                        .bytes);
    EXPECT_EQ(archive.Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "dup.txt", "empty.txt"}));
    EXPECT_EQ(archive.Extract(u"a.txt"), "stored bytes");
    EXPECT_EQ(archive.Extract(u"b.txt"), deflated);
    EXPECT_EQ(archive.Extract(u"c.txt"), "see");
    EXPECT_EQ(archive.Extract(u"./c.txt"), "<missing>");
    EXPECT_EQ(archive.Extract(u"dup.txt"), "second!");
    EXPECT_EQ(archive.Extract(u"empty.txt"), "");
    EXPECT_EQ(archive.Extract(u"A.txt"), "<missing>");
    EXPECT_EQ(archive.extractor.GetOriginalFileSize(u"b.txt"), 10000u);
    EXPECT_EQ(archive.extractor.GetOriginalFileSize(u"none"), 0u);
    EXPECT_EQ(archive.extractor.TotalOriginalFilesSize(), 10000u + 12 + 0 + 3 + 5 + 7);

    // Extraction writes at the stream's write position.
    Vorsk::ByteStreamBuf output(std::string("head:"));
    output.SeekP(5);
    Vorsk::BinaryStream stream(output);
    EXPECT_TRUE(archive.extractor.ExtractFile(u"c.txt", stream));
    EXPECT_EQ(output.Bytes(), "head:see");

    // A second archive replaces the first, total size included.
    Vorsk::ByteStreamBuf second(BuildZip({{"other.txt", "xy", 0}}).bytes);
    archive.extractor.SetZipBuffer(second);
    EXPECT_EQ(archive.Names(), std::vector<std::string>{"other.txt"});
    EXPECT_EQ(archive.extractor.TotalOriginalFilesSize(), 2u);
}

TEST(ZipExtractorTest, ReadsAnArchiveOfADebianTool)
{
    Archive archive(Vorsk::Testing::ReadFile(std::string(VORSK_COMPRESSION_TEST_DATA) + "/infozip.zip"));
    EXPECT_EQ(archive.Names(), (std::vector<std::string>{"-", "notes/readme.txt", "stored.bin"}));
    std::string readme;
    for (int i = 0; i < 20; ++i)
        readme += "The quick brown fox jumps over the lazy dog.\n";
    EXPECT_EQ(archive.Extract(u"notes/readme.txt"), readme);
    EXPECT_EQ(archive.Extract(u"stored.bin"), "stored");
    EXPECT_EQ(archive.Extract(u"-"), "from a pipe");
    ::setenv("TZ", "UTC", 1);
    EXPECT_EQ(archive.extractor.GetFileLastModDate(u"stored.bin"), Vorsk::DateTime(2010, 5, 15, 12, 34, 56, true));
}

TEST(ZipExtractorTest, ReadsNamesInTheirEncoding)
{
    Archive archive(BuildZip({
                                 {"\x82t\x82.txt", "cp850"},
                                 {"na\xC3\xAFve.txt", "utf8", 8, 0x0800},
                             })
                        .bytes);
    EXPECT_EQ(archive.Names(), (std::vector<std::string>{"na\xC3\xAFve.txt", "\xC3\xA9t\xC3\xA9.txt"}));
    EXPECT_EQ(archive.Extract(u"\u00E9t\u00E9.txt"), "cp850");
    EXPECT_EQ(archive.Extract(u"na\u00EFve.txt"), "utf8");
}

TEST(ZipExtractorTest, TurnsDosDatesIntoLocalTime)
{
    ::setenv("TZ", "UTC", 1);
    struct Case {
        std::uint16_t date;
        std::uint16_t time;
        Vorsk::DateTime expected;
    };
    const std::vector<Case> cases = {
        {0x3192, 0x7000 | (30 << 5) | 10, Vorsk::DateTime(2004, 11, 18, 14, 30, 20, true)},
        // Day 0 and month 0 become the first; the seconds field 30 and above 59.
        {0x0000, (8 << 11) | 31, Vorsk::DateTime(1980, 0, 1, 8, 0, 59, true)},
        // Year field 127 is 2037; month 15 is December; hour 31 is 23, minute 63 is 59.
        {(127 << 9) | (15 << 5) | 1, (31 << 11) | (63 << 5), Vorsk::DateTime(2037, 11, 1, 23, 59, 0, true)},
        // 31 February rolls over into March.
        {(24 << 9) | (2 << 5) | 31, 0, Vorsk::DateTime(2004, 2, 2, 0, 0, 0, true)},
    };
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < cases.size(); ++i)
        entries.push_back({"f" + std::to_string(i), "x", 0, 0, cases[i].time, cases[i].date});
    Archive archive(BuildZip(entries).bytes);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::u16string name = u"f" + std::u16string(1, char16_t(u'0' + i));
        EXPECT_EQ(archive.extractor.GetFileLastModDate(name), cases[i].expected) << i;
    }
    EXPECT_EQ(archive.extractor.GetFileLastModDate(u"none"), Vorsk::DateTime());
}

TEST(ZipExtractorTest, OpensAnEmptyArchiveAsEmpty)
{
    for (const std::string& prefix : {std::string(), std::string(100, 'x')}) {
        Archive archive(BuildZip({}, std::string(), prefix).bytes);
        EXPECT_TRUE(archive.Names().empty());
        EXPECT_EQ(archive.extractor.TotalOriginalFilesSize(), 0u);
    }
}

TEST(ZipExtractorTest, FindsTheEndRecordBehindAComment)
{
    // A signature in the comment with no room for a record after it is not
    // taken for the record.
    Archive archive(BuildZip({{"a.txt", "a"}}, std::string("PK\x05\x06tail", 8)).bytes);
    EXPECT_EQ(archive.Names(), std::vector<std::string>{"a.txt"});

    // A whole record in the comment is: it is the last one in the archive.
    const std::string fake = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    Archive fooled(BuildZip({{"a.txt", "a"}}, fake).bytes);
    EXPECT_TRUE(fooled.Names().empty());
}

TEST(ZipExtractorTest, RefusesCorruptArchives)
{
    const ZipLayout sound = BuildZip({{"a.txt", Text(1000)}, {"b.txt", "b", 0}});
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"no end record", Text(5000)});
    cases.push_back({"too short", "PK\x05\x06"});
    {
        // The end record claims a third record where it stands itself.
        std::string bytes = sound.bytes;
        bytes.replace(sound.endOffset + 8, 4, U16(3) + U16(3));
        cases.push_back({"truncated directory", bytes});
    }
    {
        std::string bytes = sound.bytes;
        Patch32(bytes, sound.endOffset + 16, static_cast<std::uint32_t>(sound.bytes.size() + 100));
        cases.push_back({"directory outside the archive", bytes});
    }
    {
        std::string bytes = sound.bytes;
        bytes[sound.centralOffset + 2] = 9;
        cases.push_back({"directory record without its signature", bytes});
    }
    {
        std::string bytes = sound.bytes;
        Patch32(bytes, sound.centralOffset + 42, 0x7FFFFFF0);
        cases.push_back({"local header outside the archive", bytes});
    }
    {
        std::string bytes = sound.bytes;
        bytes[sound.localOffsets[1] + 3] = 9;
        cases.push_back({"local header without its signature", bytes});
    }
    {
        std::string bytes = sound.bytes;
        Patch32(bytes, sound.centralOffset + 20, 0xFFFFFF00);
        cases.push_back({"data past the end", bytes});
    }
    {
        std::string bytes = sound.bytes;
        bytes.replace(sound.centralOffset + 28, 2, U16(0xFFFF));
        cases.push_back({"name past the end", bytes});
    }
    for (const Case& test : cases)
        EXPECT_THROW(Attach(test.bytes), CompressionCorruptedStreamException) << test.label;

    EXPECT_THROW(Attach(BuildZip({{"a.txt", "a"}, {"secret.txt", "s", 8, 1}}).bytes), CompressionFileEncryptedException);

    // After a failure the extractor holds nothing.
    Vorsk::ByteStreamBuf good(sound.bytes), bad(cases[2].bytes);
    ZipExtractor extractor(good);
    EXPECT_THROW(extractor.SetZipBuffer(bad), CompressionCorruptedStreamException);
    std::vector<std::u16string> names{u"stale"};
    extractor.ListFiles(names);
    EXPECT_TRUE(names.empty());
}

// ---- Checked extraction -----------------------------------------------------------------------

TEST(ZipExtractorTest, ChecksEveryEntryAgainstItsSizeAndCrc)
{
    const std::string text = Text(3000);
    ZipEntry crc{"crc.txt", text};
    crc.crc = Crc(text) ^ 1;
    ZipEntry shorter{"short.txt", text};
    shorter.size = 5000;
    ZipEntry longer{"long.txt", text};
    longer.size = 100;
    ZipEntry storedLonger{"stored.txt", text, 0};
    storedLonger.size = 100;
    ZipEntry broken{"broken.txt", text};
    broken.stored = std::string("\xFF\xFF\xFF\xFF", 4);
    ZipEntry cut{"cut.txt", text};
    cut.stored = RawDeflate(text).substr(0, 20);
    ZipEntry shrunk{"shrunk.txt", text, 12};
    Archive archive(BuildZip({crc, shorter, longer, storedLonger, broken, cut, shrunk}).bytes);

    for (const char16_t* name : {u"crc.txt", u"short.txt", u"long.txt", u"stored.txt", u"broken.txt", u"cut.txt"})
        EXPECT_THROW(archive.Extract(name), CompressionCorruptedStreamException) << Utf8(name);
    EXPECT_THROW(archive.Extract(u"shrunk.txt"), CompressionNotSupportedCompressionMethodException);

    // Data longer than declared stops at the declared size.
    Vorsk::ByteStreamBuf output;
    Vorsk::BinaryStream stream(output);
    EXPECT_THROW(archive.extractor.ExtractFile(u"long.txt", stream), CompressionCorruptedStreamException);
    EXPECT_EQ(output.Bytes(), text.substr(0, 100));
}

TEST(ZipExtractorTest, CapsWhatExtractionWrites)
{
    // 40 MB of zeros deflate to about 40 KB.
    const std::string zeros(40 * 1024 * 1024, '\0');
    ZipEntry bomb{"bomb.bin", zeros};
    Archive archive(BuildZip({bomb, {"small.txt", "small"}}).bytes);
    archive.extractor.SetExtractionLimit(10 * 1024 * 1024);
    Vorsk::ByteStreamBuf output;
    Vorsk::BinaryStream stream(output);
    EXPECT_THROW(archive.extractor.ExtractFile(u"bomb.bin", stream), CompressionSizeLimitException);
    EXPECT_TRUE(output.Bytes().empty());
    EXPECT_EQ(archive.Extract(u"small.txt"), "small");
    EXPECT_EQ(archive.extractor.GetExtractedSize(), 5u);

    // A bomb that lies about its size stops at the size it declares.
    ZipEntry liar{"liar.bin", zeros};
    liar.size = 1000;
    Archive lying(BuildZip({liar}).bytes);
    EXPECT_THROW(lying.extractor.ExtractFile(u"liar.bin", stream), CompressionCorruptedStreamException);
    EXPECT_EQ(lying.extractor.GetExtractedSize(), 1000u);

    // Two extractions of one entry count twice.
    Archive twice(BuildZip({{"a", Text(4000)}}).bytes);
    twice.extractor.SetExtractionLimit(6000);
    EXPECT_EQ(twice.Extract(u"a"), Text(4000));
    EXPECT_THROW(twice.Extract(u"a"), CompressionSizeLimitException);
}

// The entries of an archive whose central directory records point into one
// another: each case is refused as corrupt when attached, so that no record
// inflates the bytes of another.
TEST(ZipExtractorTest, RefusesRecordsThatShareOrOverlapTheirEntries)
{
    const std::vector<ZipEntry> entries{{"a", Text(4000)}, {"b", Text(4000)}, {"c/", ""}, {"d", Text(4000)}};
    // The offset of record `index`'s local header field in the directory
    // (every name here is one or two bytes long).
    const auto recordField = [](const ZipLayout& layout, std::size_t index) {
        std::size_t at = layout.centralOffset;
        for (std::size_t i = 0; i < index; ++i)
            at += 46 + (i == 2 ? 2 : 1);
        return at + 42;
    };
    struct Case {
        const char* label;
        std::size_t record;
        // Where the record's local header is made to point.
        std::function<std::uint32_t(const ZipLayout&)> target;
    };
    const std::vector<Case> cases = {
        {"a second record over the first entry", 1, [](const ZipLayout&) { return 0u; }},
        {"the last record over the second entry", 3,
         [](const ZipLayout& layout) { return static_cast<std::uint32_t>(layout.localOffsets[1]); }},
        {"a folder's record over a file's entry", 2, [](const ZipLayout&) { return 0u; }},
        // A header of its own, inside the data of the entry before it (a
        // local header's signature placed there on purpose).
        {"a record inside the data of another", 1,
         [](const ZipLayout& layout) { return static_cast<std::uint32_t>(layout.localOffsets[0] + 40); }},
    };
    for (const Case& test : cases) {
        ZipLayout layout = BuildZip(entries);
        const std::uint32_t target = test.target(layout);
        if (target != layout.localOffsets[0] && target != layout.localOffsets[1]) {
            // A copy of the first local header, so that only the overlap is wrong.
            const std::string header = layout.bytes.substr(layout.localOffsets[0], 31);
            layout.bytes.replace(target, header.size(), header);
        }
        Patch32(layout.bytes, recordField(layout, test.record), target);
        EXPECT_THROW(Attach(layout.bytes), CompressionCorruptedStreamException) << test.label;
    }
    // The sound archive, and one whose later record replaces an earlier
    // one's name with an entry of its own, attach and read whole.
    Archive sound(BuildZip(entries).bytes);
    EXPECT_EQ(sound.Names(), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(sound.Extract(u"d"), Text(4000));
    Archive replaced(BuildZip({{"a", Text(4000)}, {"a", Text(3000, 3)}}).bytes);
    EXPECT_EQ(replaced.Extract(u"a"), Text(3000, 3));
}

// ---- Files below a directory ------------------------------------------------------------------

// Every regular file below `root`, relative, with its content.
std::map<std::string, std::string> Tree(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (item.is_regular_file() && !item.is_symlink())
            files[std::filesystem::relative(item.path(), root).string()] = Vorsk::Testing::ReadFile(item.path());
    }
    return files;
}

VorskFile::PathT<char16_t> WidePath(const std::filesystem::path& path)
{
    return VorskFile::PathT<char16_t>(path.u16string());
}

TEST(ZipExtractorTest, ExtractsBelowADirectoryAndNowhereElse)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    const std::filesystem::path root(scratch.Path());
    const std::filesystem::path target = root / "out" / "deeper";
    Archive archive(BuildZip({
                                 {"top.txt", "top"},
                                 {"dir/sub/file.txt", "file"},
                                 {"win\\path.txt", "backslash"},
                                 {"dir/./dot.txt", "dot"},
                                 {"../evil.txt", "evil"},
                                 {"..\\evil.txt", "evil"},
                                 {"a/../../evil.txt", "evil"},
                                 {"/abs.txt", "evil"},
                                 {"\\abs.txt", "evil"},
                                 {"c:\\evil.txt", "evil"},
                                 {"C:evil.txt", "evil"},
                                 {std::string("nul\0.txt", 8), "evil"},
                                 {"folder\\", "evil"},
                             })
                        .bytes);
    archive.extractor.ExtractAllFiles(WidePath(target));
    EXPECT_EQ(Tree(root), (std::map<std::string, std::string>{
                                        {"out/deeper/top.txt", "top"},
                                        {"out/deeper/dir/sub/file.txt", "file"},
                                        {"out/deeper/win/path.txt", "backslash"},
                                        {"out/deeper/dir/dot.txt", "dot"},
                                    }));
    EXPECT_FALSE(archive.extractor.ExtractFile(u"../evil.txt", WidePath(target)));
    EXPECT_FALSE(archive.extractor.ExtractFile(u"C:evil.txt", WidePath(target)));
    EXPECT_FALSE(archive.extractor.ExtractFile(u"missing.txt", WidePath(target)));

    // One entry replaces an existing file with its own content and length.
    Vorsk::Testing::WriteFile(target / "top.txt", "a much longer earlier content");
    EXPECT_TRUE(archive.extractor.ExtractFile(u"top.txt", WidePath(target)));
    EXPECT_EQ(Vorsk::Testing::ReadFile(target / "top.txt"), "top");
}

TEST(ZipExtractorTest, TwoEntriesNeverShareAFile)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    const std::filesystem::path root(scratch.Path());
    Archive archive(BuildZip({
                                 {"same\\x.txt", "backslash"},
                                 {"same/x.txt", "slash"},
                                 {"same//x.txt", "double"},
                                 {"f", "a file"},
                                 {"f/inner.txt", "below a file"},
                             })
                        .bytes);
    archive.extractor.ExtractAllFiles(WidePath(root));
    // The first name in order wins; a file cannot become a folder.
    EXPECT_EQ(Tree(root), (std::map<std::string, std::string>{{"same/x.txt", "double"}, {"f", "a file"}}));
}

TEST(ZipExtractorTest, NeverFollowsALinkInTheTarget)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    const std::filesystem::path root(scratch.Path());
    const std::filesystem::path target = root / "target";
    const std::filesystem::path outside = root / "outside";
    std::filesystem::create_directories(target);
    std::filesystem::create_directories(outside);
    Vorsk::Testing::WriteFile(outside / "victim.txt", "precious");
    std::filesystem::create_directory_symlink(outside, target / "link");
    std::filesystem::create_symlink(outside / "victim.txt", target / "victim.txt");

    Archive archive(BuildZip({{"link/new.txt", "evil"}, {"victim.txt", "evil"}, {"fine.txt", "fine"}}).bytes);
    EXPECT_FALSE(archive.extractor.ExtractFile(u"link/new.txt", WidePath(target)));
    EXPECT_FALSE(archive.extractor.ExtractFile(u"victim.txt", WidePath(target)));
    archive.extractor.ExtractAllFiles(WidePath(target));
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"victim.txt", "precious"}}));
    EXPECT_EQ(Vorsk::Testing::ReadFile(target / "fine.txt"), "fine");
    EXPECT_TRUE(std::filesystem::is_symlink(target / "victim.txt"));
}

TEST(ZipExtractorTest, RemovesTheFileOfAnEntryThatFails)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    const std::filesystem::path root(scratch.Path());
    ZipEntry damaged{"damaged.txt", Text(2000)};
    damaged.crc = 12345;
    Archive archive(BuildZip({damaged, {"good.txt", "good"}}).bytes);
    EXPECT_THROW(archive.extractor.ExtractFile(u"damaged.txt", WidePath(root)),
                 CompressionCorruptedStreamException);
    EXPECT_FALSE(std::filesystem::exists(root / "damaged.txt"));
    EXPECT_THROW(archive.extractor.ExtractAllFiles(WidePath(root)), CompressionCorruptedStreamException);
    EXPECT_TRUE(Tree(root).empty());
}

} // namespace
