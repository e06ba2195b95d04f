// Attached documents: their stream form and their disk-spilling data.

#include "ConvertersTestStreams.h"
#include "VorskOpenFiles.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoDocument.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskMem/VorskMemoryPool.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DocumentTests {

using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;
using Vorsk::Testing::ScratchDirectory;
using ZorvoConverters::Testing::DecodeInto;
using ZorvoConvertersNS::Document;

// Copies the whole data of a document, whatever position earlier writes or reads left: it rewinds
// first, and the limit of 0xFFFFFFFF bytes lies above any size used here, so the copy ends with
// the data. The document is const, yet its buffer is not, so calling this moves the position.
std::string DataOf(const Document& document)
{
    Vorsk::BinaryStreamBuf& data = document.CmpDocumentData();
    data.SeekG(0);
    std::string bytes;
    data.Copy(bytes, 0xFFFFFFFFu);
    return bytes;
}

// The files this process holds open in `folder`.
std::vector<std::string> OpenFilesIn(const std::string& folder)
{
    // The slash keeps files of a sibling folder out: for folder /x/a it rules out /x/ab/file.
    return Vorsk::Testing::OpenFilesNamed(folder + "/");
}

TEST(Document, NewObjects)
{
    const Vorsk::SmartPtr<Document> empty(new Document(std::string()));
    // The one reference counted is the smart pointer's own.
    EXPECT_EQ(empty->NbRef(), 1);
    EXPECT_TRUE(empty->URI().empty());
    EXPECT_TRUE(empty->FileName().empty());
    EXPECT_EQ(empty->LastModificationDate().UTCTime(), 0);
    EXPECT_EQ(empty->OriginalSize(), 0u);
    EXPECT_EQ(empty->CmpDocumentData().Size(), 0u);

    Document member(u"file:///a.zip?b.txt", u"b.txt", Vorsk::DateTime(77), std::string());
    EXPECT_EQ(member.URI(), u"file:///a.zip?b.txt");
    EXPECT_EQ(member.FileName(), u"b.txt");
    EXPECT_EQ(member.LastModificationDate().UTCTime(), 77);
    EXPECT_FALSE(member.IsBoundToConverter());
    // VOID is a binding like any other type; only NONE stands for unbound, as the last step
    // checks.
    member.BoundConverter(ZorvoConvertersNS::CONVERTER_TYPE_VOID);
    EXPECT_TRUE(member.IsBoundToConverter());
    EXPECT_EQ(member.BoundConverter(), ZorvoConvertersNS::CONVERTER_TYPE_VOID);
    member.BoundConverter(ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    EXPECT_FALSE(member.IsBoundToConverter());
}

TEST(Document, StreamForm)
{
    Document member(u"z?b", u"b", Vorsk::DateTime(0x10203), std::string());
    // The original size is carried as set and is not derived from the data: 5 here against the 3
    // bytes written below.
    member.OriginalSize(5);
    member.BoundConverter(ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    member.CmpDocumentData().Write("xyz", 3);
    const std::string expected = Bytes({
        3, 0, 'z', 0, '?', 0, 'b', 0, // URI
        1, 0, 'b', 0,                 // FileName
        3, 2, 1, 0,                   // date
        5, 0, 0, 0,                   // original size
        10, 0, 0, 0,                  // bound converter
        3, 0, 0, 0, 'x', 'y', 'z',    // data
    });
    // Written twice: the writer rewinds the data each time.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << member << member;
    EXPECT_EQ(Hex(buffer.Bytes()), Hex(expected + expected));

    Document read{std::string()};
    // Longer than the "xyz" that replaces it, so that leftovers would show: overwriting in place
    // would give "xyz data", appending "old dataxyz".
    read.CmpDocumentData().Write("old data", 8);
    stream >> read;
    EXPECT_EQ(read.URI(), u"z?b");
    EXPECT_EQ(read.FileName(), u"b");
    EXPECT_EQ(read.LastModificationDate().UTCTime(), 0x10203);
    EXPECT_EQ(read.OriginalSize(), 5u);
    EXPECT_EQ(read.BoundConverter(), ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    EXPECT_EQ(DataOf(read), "xyz");
    // The second copy follows at once.
    stream >> read;
    EXPECT_EQ(DataOf(read), "xyz");
    // Each read takes exactly one record of 31 bytes (8 + 4 + 4 + 4 + 4 + 7), so two reads use up
    // all 62.
    EXPECT_TRUE(buffer.EndOfFile());
}

TEST(Document, NoData)
{
    Document member(u"u", u"", Vorsk::DateTime(1), std::string());
    const std::string bytes = Encode(member);
    // An empty name is just its two length bytes, an unbound converter is written as 0, and empty
    // data still writes its four-byte length: 22 bytes in all.
    EXPECT_EQ(Hex(bytes), Hex(Bytes({1, 0, 'u', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));

    Document read(u"before", u"before", Vorsk::DateTime(9), std::string());
    // A data length of zero must still empty the buffer, or these three bytes would survive the
    // read.
    read.CmpDocumentData().Write("old", 3);
    DecodeInto(bytes, read);
    EXPECT_EQ(read.URI(), u"u");
    EXPECT_TRUE(read.FileName().empty());
    EXPECT_EQ(read.CmpDocumentData().Size(), 0u);
    EXPECT_EQ(DataOf(read), "");
}

TEST(Document, LargeDataGoesThroughAFileOfTheGivenFolder)
{
    ScratchDirectory scratch;
    std::string data(40 * 1024, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes (byte 0 is 0, byte 256 is
    // 1), so a block lost or put in the wrong place changes the comparison.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);

    std::string bytes;
    {
        const Vorsk::SmartPtr<Document> member(new Document(u"a?b", u"b", Vorsk::DateTime(1), scratch.Path()));
        member->CmpDocumentData().Write(data.data(), static_cast<std::uint32_t>(data.size()));
        ASSERT_EQ(OpenFilesIn(scratch.Path()).size(), 1u);
        bytes = Encode(*member);
    }
    // The temporary file went with the object.
    EXPECT_TRUE(OpenFilesIn(scratch.Path()).empty());
    // URI of three units (2 + 6), FileName of one (2 + 2), date, original size, converter and data
    // length: 28 bytes before the data.
    EXPECT_EQ(bytes.size(), 8u + 4u + 4u + 4u + 4u + 4u + data.size());

    {
        Document read(scratch.Path());
        DecodeInto(bytes, read);
        const std::vector<std::string> files = OpenFilesIn(scratch.Path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(Vorsk::Testing::OpenSpillFiles(scratch.Path()), files);
        EXPECT_EQ(read.CmpDocumentData().Size(), data.size());
        EXPECT_TRUE(DataOf(read) == data);
        // Written again, it gives the bytes it was read from.
        EXPECT_TRUE(Encode(read) == bytes);
    }
    EXPECT_TRUE(OpenFilesIn(scratch.Path()).empty());
}

TEST(Document, LongNameTakesTheLongLengthForm)
{
    // 65535 is 0xFFFF, the value that marks the long form in the two-byte length, so this is the
    // shortest name that needs it: the marker FF FF, then the length in four bytes, FF FF 00 00.
    const std::u16string name(65535, u'n');
    Document member(name, u"f", Vorsk::DateTime(0), std::string());
    const std::string bytes = Encode(member);
    EXPECT_EQ(Hex(bytes.substr(0, 6)), "FF FF FF FF 00 00");
    Document read{std::string()};
    DecodeInto(bytes, read);
    EXPECT_EQ(read.URI(), name);
    EXPECT_EQ(read.FileName(), u"f");
}

TEST(Document, ShortStreamKeepsWhatWasRead)
{
    Document member(u"u", u"name", Vorsk::DateTime(3), std::string());
    member.CmpDocumentData().Write("0123456789", 10);
    const std::string bytes = Encode(member);

    // The data ends inside the FileName: the URI is read, the rest kept.
    Document read(u"", u"kept", Vorsk::DateTime(8), std::string());
    // Seven bytes hold the URI (4), the length of the FileName (2) and half of its first
    // character. A string is replaced only once it is read whole, and the fields after it are not
    // reached.
    EXPECT_THROW(DecodeInto(bytes.substr(0, 7), read), Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(read.URI(), u"u");
    EXPECT_EQ(read.FileName(), u"kept");
    EXPECT_EQ(read.LastModificationDate().UTCTime(), 8);

    // The data ends inside the data: what arrived is in the buffer.
    EXPECT_THROW(DecodeInto(bytes.substr(0, bytes.size() - 4), read), Vorsk::BinaryStreamGetEOFException);
    // 36 of the 40 bytes are left: 30 up to and including the data length, then six of the ten
    // data bytes. Unlike a string, the data enters the buffer as it arrives.
    EXPECT_EQ(read.FileName(), u"name");
    EXPECT_EQ(DataOf(read), "012345");
}

TEST(Document, HugeSizesWithoutDataAllocateNothing)
{
    // Where the pool does not see the allocations, its peak tells nothing about them.
    if (!Vorsk::Testing::PoolCountsAllocations())
        GTEST_SKIP() << "the memory pool does not see this build's allocations";
    ScratchDirectory scratch;
    // A whole record up to its data length, which each case that uses it supplies.
    const std::string head = Bytes({1, 0, 'u', 0, 1, 0, 'f', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The lengths announced are close to 4 GiB with at most four bytes behind them. The reader has
    // to hit the end of the stream before it reserves memory for the announced size.
    const std::string cases[] = {
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}), // URI
        head + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'd', 'a', 't', 'a'}),
        head + Bytes({0xF0, 0xFF, 0xFF, 0xFF}),
    };
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    // The peak is a high-water mark, so one reading before and one after the loop cover every
    // case.
    VorskMem::VorskGetMemoryAllocated(current, peakBefore);
    for (const std::string& bytes : cases) {
        Document read(scratch.Path());
        EXPECT_THROW(DecodeInto(bytes, read), Vorsk::BinaryStreamGetEOFException) << Hex(bytes);
    }
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    EXPECT_LT(peakAfter - peakBefore, 1u << 20);
}

} // namespace DocumentTests
