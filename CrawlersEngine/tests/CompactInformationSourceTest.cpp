// The transport form of a source: the common settings of the source it is
// made from, and the bytes that source's Data wrote, written again, whole,
// by every Data.

#include <CrawlersEngine/CompactInformationSource.h>

#include "InformationSourceTestSupport.h"

#include <Tolvan/AddressPattern.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/ExtensionMapping.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan {
namespace {

// A source whose Data writes settings of its own.
class SourceWithData : public Testing::TestSource {
public:
    using TestSource::TestSource;
    void Data(Vorsk::BinaryStream& stream) const override
    {
        stream << std::uint32_t{0x01020304} << std::u16string(u"settings") << true;
    }
};

std::string BytesOf(const InformationSource& source)
{
    VorskFile::MemoryBuffer buffer;
    Vorsk::BinaryStream stream(buffer);
    source.Data(stream);
    std::string bytes;
    // Nothing has been read from this new buffer, so its size covers all that Data wrote.
    buffer.Copy(bytes, buffer.Size());
    return bytes;
}

// The source is given a pattern, a custom field and a mapping first, so that the copy has more
// than plain values to carry over.
TEST(CompactInformationSourceTest, KeepsTheCommonSettingsAndReplaysTheData)
{
    SourceWithData original({u"file:///srv/b", u"file:///srv/a"}, "FILECRAWLER2.0", SourceKey(4, 5, 6));
    original.AddCustomField("author", "author", CustomField::STATE_INCLUDE_IN_RESULTS, std::string("x"));
    original.AddAddressPattern(u"file:///srv/*", WILDCARD_PATTERN, true);
    original.SetExtensionMapping(ExtensionMappingConstPtr(new ExtensionMapping));

    const CompactInformationSourcePtr compact(new CompactInformationSource(original));
    EXPECT_EQ(compact->GetSourceKey(), SourceKey(4, 5, 6));
    EXPECT_EQ(compact->Name(), u"Share");
    EXPECT_EQ(compact->CrawlerID(), "FILECRAWLER2.0");
    EXPECT_EQ(compact->StartingURIs(), original.StartingURIs());
    EXPECT_EQ(compact->CrawlingDepth(), 5u);
    EXPECT_TRUE(compact->Recursive());
    EXPECT_EQ(compact->GetCustomFields().size(), 1u);
    EXPECT_TRUE(compact->IsURIAllowed(u"file:///srv/a/doc.txt"));
    // Comparing the pointers shows that the mapping is shared with the original, not duplicated.
    EXPECT_EQ(compact->GetExtensionMapping().Get(), original.GetExtensionMapping().Get());

    // Every call writes the same bytes, those the original wrote.
    const std::string first = BytesOf(*compact);
    EXPECT_EQ(first, BytesOf(original));
    // Four bytes for the number, two for the string's length, sixteen for its eight two-byte
    // characters and one for the flag: 23.
    EXPECT_EQ(first.size(), 4u + 2u + 16u + 1u);
    EXPECT_EQ(BytesOf(*compact), first);

    // A compact source of a compact source carries the same bytes.
    const CompactInformationSource again(static_cast<const InformationSource&>(*compact));
    EXPECT_EQ(BytesOf(again), first);
}

TEST(CompactInformationSourceTest, BuiltFromItsSettingsHoldsWhatItsStreamWrote)
{
    CompactInformationSource source(9, u"Site", {}, 2, 1, u"Web", "WebCrawler", true, false, true, false, false,
                                    true, false, static_cast<VorskLanguage::Language::StemmingType>(0),
                                    PRIORITY_HIGHEST, 0, true, false);
    // Built from settings alone, the source has no data until something is written to
    // DataStream().
    EXPECT_EQ(BytesOf(source), "");
    source.DataStream() << std::string("abc");
    source.DataStream() << std::string("de");
    // Each string is a two-byte length, low byte first, then its characters: 2 + 3 + 2 + 2 = 9.
    // The size is passed because the bytes include zeros, and the literal is split so that "abc"
    // and "de" are not read as part of the hex escapes.
    EXPECT_EQ(BytesOf(source), std::string("\x03\x00" "abc\x02\x00" "de", 9));
    // Asked again, because a Data that used up its stream would write nothing the second time.
    EXPECT_EQ(BytesOf(source), std::string("\x03\x00" "abc\x02\x00" "de", 9));
    EXPECT_EQ(source.Priority(), PRIORITY_HIGHEST);
    EXPECT_EQ(source.CrawlerID(), "WebCrawler");
}

// Four threads call Data 500 times each on one source, 2000 calls in all. A read position shared
// between the calls would show up as a short or mixed copy.
TEST(CompactInformationSourceTest, DataFromSeveralThreadsWritesWholeCopies)
{
    SourceWithData original({u"file:///srv"});
    const CompactInformationSource compact(original);
    // Taken before the threads start, from the original, so that the expected bytes do not depend
    // on the source under test.
    const std::string expected = BytesOf(original);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The threads only count mismatches; the one check is made after they are joined.
            for (int i = 0; i < 500; ++i)
                wrong += BytesOf(compact) == expected ? 0 : 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace Tolvan
