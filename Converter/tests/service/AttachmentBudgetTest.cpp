// Hostile archives through a real stand-alone service (run as root, the
// conversion module under the converter account when the test is root),
// over a file source: each crawled document carries one budget down to all
// its attachments, however nested, and archives whose central directory
// records overlap are refused as damaged. Every archive below is a few
// kilobytes (or one megabyte) that stood for hours of work or billions of
// documents; each now ends with a bounded number of documents, the log
// names the bound or the damage, a file crawled meanwhile is found in its
// usual time, and an ordinary archive of 1,000 members over three levels is
// indexed whole.

#include "StandaloneInstance.h"

#include "ZipTestWriter.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace AttachmentBudgetTesting {
namespace {

using Tolvan::Testing::StandaloneInstance;
using VorskCompression::Testing::BuildZip;
using VorskCompression::Testing::U16;
using VorskCompression::Testing::U32;
using VorskCompression::Testing::ZipEntry;

const char16_t SOURCE[] = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
// Every text member of the archives below holds this word: the documents
// made of them in all.
const char ALL[] = "zqall";

// One member's local entry, named `name`, written once, and `count` central
// directory records that all point at it (named "<i><suffix>").
std::string OverlappingRecords(const std::string& name, const std::string& stored, std::uint16_t method,
                               std::uint32_t size, std::uint32_t crc, std::uint32_t count, const std::string& suffix)
{
    const std::string common = U16(20) + U16(0) + U16(method) + U16(0x7000) + U16(0x3192) + U32(crc) +
                               U32(static_cast<std::uint32_t>(stored.size())) + U32(size);
    std::string bytes = std::string("PK\x03\x04", 4) + common + U16(static_cast<std::uint16_t>(name.size())) + U16(0) +
                        name + stored;
    const std::size_t central = bytes.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string record = std::to_string(i) + suffix;
        bytes += std::string("PK\x01\x02", 4) + U16(20) + common + U16(static_cast<std::uint16_t>(record.size())) +
                 U16(0) + U16(0) + U16(0) + U16(0) + U32(0) + U32(0) + record;
    }
    const auto records = static_cast<std::uint16_t>(count);
    bytes += std::string("PK\x05\x06", 4) + U16(0) + U16(0) + U16(records) + U16(records) +
             U32(static_cast<std::uint32_t>(bytes.size() - central)) + U32(static_cast<std::uint32_t>(central)) + U16(0);
    return bytes;
}

// A stored member over `archive`, under `count` overlapping records.
std::string OverlappingOver(const std::string& archive, std::uint32_t count)
{
    return OverlappingRecords("inner.zip", archive, 0, static_cast<std::uint32_t>(archive.size()),
                              VorskCompression::Testing::Crc(archive), count, ".zip");
}

// The raw deflate stream of 1 GiB of zeros, about a megabyte: one block of
// a MiB of zeros flushed whole (it refers to nothing before it), repeated,
// then a final empty block.
std::string GibibyteOfZeros(std::uint32_t& crc)
{
    const std::string mebibyte(1 << 20, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string block(deflateBound(&stream, mebibyte.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mebibyte.data()));
    stream.avail_in = static_cast<uInt>(mebibyte.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    deflate(&stream, Z_FULL_FLUSH);
    block.resize(block.size() - stream.avail_out);
    deflateEnd(&stream);
    const uLong one = crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()), static_cast<uInt>(mebibyte.size()));
    std::string all;
    uLong total = 0;
    for (int i = 0; i < 1024; ++i) {
        all += block;
        total = crc32_combine(total, one, static_cast<z_off_t>(mebibyte.size()));
    }
    crc = static_cast<std::uint32_t>(total);
    // A final stored block of no bytes.
    return all + std::string("\x01\x00\x00\xFF\xFF", 5);
}

// A word of its own for the number `n` (below 17576): letters only, all of
// one length, ending where no stemmer cuts.
std::string Word(const std::string& prefix, std::uint32_t n)
{
    return prefix + static_cast<char>('a' + n / 676) + static_cast<char>('a' + n / 26 % 26) +
           static_cast<char>('a' + n % 26) + "x";
}

std::string Text(const std::string& word)
{
    return std::string(ALL) + " " + word + "\n";
}

// 50 archives, each holding a text and the next archive.
std::string Nested(std::uint32_t levels)
{
    std::string archive = BuildZip({{"last.txt", Text(Word("zqnest", levels + 1))}}).bytes;
    for (std::uint32_t level = levels; level >= 1; --level)
        archive = BuildZip({{"level.txt", Text(Word("zqnest", level))}, {"next.zip", archive, 0}}).bytes;
    return archive;
}

// 10 archives of 10 archives of 10 texts, each text a word of its own.
std::string Ordinary()
{
    std::vector<ZipEntry> top;
    for (std::uint32_t a = 0; a < 10; ++a) {
        std::vector<ZipEntry> middle;
        for (std::uint32_t b = 0; b < 10; ++b) {
            std::vector<ZipEntry> texts;
            for (std::uint32_t c = 0; c < 10; ++c)
                texts.emplace_back("t" + std::to_string(c) + ".txt", Text(Word("zqord", a * 100 + b * 10 + c)));
            middle.emplace_back("b" + std::to_string(b) + ".zip", BuildZip(texts).bytes, 0);
        }
        top.emplace_back("a" + std::to_string(a) + ".zip", BuildZip(middle).bytes);
    }
    return BuildZip(top).bytes;
}

// Five texts of 400 KiB each.
std::string Large()
{
    std::vector<ZipEntry> members;
    for (std::uint32_t i = 0; i < 5; ++i) {
        std::string text = Text(Word("zqlarge", i));
        while (text.size() < 400 * 1024)
            text += "filler words of a large member\n";
        members.emplace_back("large" + std::to_string(i) + ".txt", text);
    }
    return BuildZip(members).bytes;
}

// The instance's crawling log (entries of the documents), read as text.
std::string CrawlingLog(const StandaloneInstance& instance)
{
    std::string text;
    std::error_code ignored;
    for (const auto& file : std::filesystem::directory_iterator(instance.LogFilesPath(), ignored)) {
        if (file.path().filename().string().rfind("System", 0) == 0)
            continue;
        std::string log = Vorsk::Testing::ReadFile(file.path().string());
        log.erase(std::remove(log.begin(), log.end(), '\0'), log.end());
        text += log;
    }
    return text;
}

// The documents the query finds in all (not only the first hundred).
std::uint32_t Total(const StandaloneInstance& instance, const std::string& words)
{
    return instance.Query(Platform::WidenUtf8(words), 3).TotalResults();
}

TEST(AttachmentBudget, HostileArchivesEndBoundedAndAnOrdinaryOneIsIndexedWhole)
{
    StandaloneInstance instance;
    ASSERT_EQ(instance.StartAndSetUp(), "no error");
    // 1 MiB of inflated bytes per crawled document; the depth and count
    // keep their defaults (10 levels, 10,000 attachments).
    ASSERT_EQ(instance.SetGlobalValues({{u"MaximumAttachmentSize", u"1024"}}), "no error") << instance.Errors();

    const std::string share = instance.Folder().File("share");
    std::filesystem::create_directory(share);
    std::uint32_t zerosCrc = 0;
    const std::string zeros = GibibyteOfZeros(zerosCrc);
    const std::string overBig = OverlappingRecords("big.bin", zeros, 8, 1u << 30, zerosCrc, 20, ".bin");
    const std::string overlapped =
        OverlappingOver(OverlappingOver(OverlappingRecords("deep.txt", Text("zqoverlap"), 0, 16,
                                                           VorskCompression::Testing::Crc(Text("zqoverlap")), 30,
                                                           ".txt"),
                                        30),
                        30);
    struct Archive {
        const char* name;
        std::string bytes;
        // What the log says of it, with its address.
        const char* logged;
    };
    const std::vector<Archive> archives = {
        {"nested.zip", Nested(50), "more than 10 levels below the crawled document"},
        {"overlapped.zip", overlapped, "This is a corrupted document"},
        {"overbig.zip", overBig, "This is a corrupted document"},
        {"overhundred.zip",
         OverlappingOver(OverlappingRecords("big.bin", zeros, 8, 1u << 30, zerosCrc, 100, ".bin"), 100),
         "This is a corrupted document"},
        {"large.zip", Large(), "past 1024 KiB in all for the crawled document"},
        {"ordinary.zip", Ordinary(), nullptr},
    };
    for (const Archive& archive : archives) {
        Vorsk::Testing::WriteFile(share + "/" + archive.name, archive.bytes);
        EXPECT_LT(archive.bytes.size(), 1200000u) << archive.name;
    }
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Archives", share), "no error") << instance.Errors();
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return instance.RefreshSource(SOURCE) == "no error"; }));

    // A file crawled while the archives are converted.
    Vorsk::Testing::WriteFile(share + "/fresh.txt", "zqfresh\n");
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        return instance.RefreshSource(SOURCE) == "no error" && instance.Commit() == "no error" &&
               Total(instance, "zqfresh") == 1;
    })) << instance.Errors();

    // The ordinary archive whole, ten levels of the nested one (its eleventh
    // text lies deeper), two large texts (the third passes 1 MiB), nothing of
    // the damaged ones.
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        return instance.Commit() == "no error" && Total(instance, ALL) == 1000 + 10 + 2;
    })) << Total(instance, ALL) << "\n" << instance.Errors();
    EXPECT_EQ(Total(instance, Word("zqord", 0)), 1u);
    EXPECT_EQ(Total(instance, Word("zqord", 999)), 1u);
    EXPECT_EQ(Total(instance, Word("zqnest", 10)), 1u);
    EXPECT_EQ(Total(instance, Word("zqnest", 11)), 0u);
    EXPECT_EQ(Total(instance, Word("zqlarge", 1)), 1u);
    EXPECT_EQ(Total(instance, Word("zqlarge", 2)), 0u);
    EXPECT_EQ(Total(instance, "zqoverlap"), 0u);

    // The log names each bound and each damaged archive.
    for (const Archive& archive : archives) {
        if (archive.logged == nullptr)
            continue;
        SCOPED_TRACE(archive.name);
        const std::string address = share + "/" + archive.name;
        EXPECT_TRUE(StandaloneInstance::WaitUntil([&] {
            const std::string log = CrawlingLog(instance);
            for (std::size_t at = log.find(archive.logged); at != std::string::npos;
                 at = log.find(archive.logged, at + 1)) {
                const std::size_t end = log.find('\n', at);
                if (log.substr(at, end == std::string::npos ? end : end - at).find(address) != std::string::npos)
                    return true;
            }
            return false;
        })) << CrawlingLog(instance);
    }
    EXPECT_EQ(Total(instance, ALL), 1000u + 10 + 2);
}

// The documents indexed, or waiting to be converted or indexed.
std::uint32_t Found(const Tolvan::ResultRetrieveInformations& statistics)
{
    return statistics.NumberOfDocuments() + statistics.NumberOfPendingDocumentsToAdd() +
           statistics.NumberOfPendingDocumentsToIndex() + statistics.NumberOfPendingDocumentsToConvert();
}

// The service stopped (code 22, as stop.js asks) in the middle of an
// archive's expansion, then started again: the spool kept its documents,
// and with them what the crawled archive's budget had left, so that the
// restart goes on within the same bound. An archive of 60 archives of 40
// texts (2,461 documents), its budget lowered to 600 attachments; the stop
// comes as soon as its first documents are found, far below the bound.
TEST(AttachmentBudget, AStopInTheMiddleOfAnArchiveKeepsItsBudgetAcrossTheRestart)
{
    constexpr std::uint32_t BOUND = 600;
    StandaloneInstance instance;
    ASSERT_EQ(instance.StartAndSetUp(), "no error");
    ASSERT_EQ(instance.SetGlobalValues({{u"MaximumAttachmentCount", Platform::WidenUtf8(std::to_string(BOUND))}}),
              "no error")
        << instance.Errors();
    std::vector<ZipEntry> archives;
    for (std::uint32_t a = 0; a < 60; ++a) {
        std::vector<ZipEntry> texts;
        for (std::uint32_t t = 0; t < 40; ++t)
            texts.emplace_back("t" + std::to_string(t) + ".txt", Text(Word("zqrs", a * 40 + t)));
        archives.emplace_back("a" + std::to_string(a) + ".zip", BuildZip(texts).bytes);
    }
    const std::string share = instance.Folder().File("share");
    std::filesystem::create_directory(share);
    Vorsk::Testing::WriteFile(share + "/archives.zip", BuildZip(archives).bytes);
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Archives", share), "no error") << instance.Errors();
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return instance.RefreshSource(SOURCE) == "no error"; }));

    // Its first documents found: the archive is converted and its members
    // are being made.
    std::uint32_t atStop = 0;
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return (atStop = Found(instance.Statistics())) >= 10; }))
        << instance.Errors();
    {
        // The run may close the pipe once it has answered.
        auto client = instance.Client();
        client->Ask(Tolvan::InstanceMessages::Shutdown);
    }
    ASSERT_EQ(instance.Wait(), 0) << instance.Errors();
    std::cout << atStop << " documents found at the stop\n";

    ASSERT_TRUE(instance.Start());
    ASSERT_TRUE(instance.WaitUntilStarted()) << instance.Errors();
    // The restart goes on with the archive until its bound, which it logs
    // (only once: the first run had not reached it)...
    const std::string logged = "Attachments past the first " + std::to_string(BOUND) +
                               " of the crawled document are not converted";
    const auto bounds = [&] {
        const std::string log = CrawlingLog(instance);
        std::size_t count = 0;
        for (std::size_t at = log.find(logged); at != std::string::npos; at = log.find(logged, at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return bounds() > 0; })) << CrawlingLog(instance);
    // ...then applies and commits what it made.
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        const Tolvan::ResultRetrieveInformations statistics = instance.Statistics();
        return statistics.NumberOfPendingDocumentsToConvert() == 0 && statistics.NumberOfPendingDocumentsToIndex() == 0 &&
               instance.Commit() == "no error" && instance.Statistics().NumberOfPendingDocumentsToAdd() == 0;
    })) << instance.Errors();
    const std::uint32_t total = Total(instance, ALL);
    std::cout << total << " texts indexed in all\n";
    // The texts and the archives within them together fit the bound; a
    // conversion that the stop interrupted loses its document (and an
    // archive's texts), never more than a few.
    EXPECT_LE(total, BOUND);
    EXPECT_GE(total, BOUND / 2);
    EXPECT_EQ(bounds(), 1u);
}

} // namespace
} // namespace AttachmentBudgetTesting
