// The crawlers engine's settings record, its stream form, its catalogue and
// its exceptions.

#include <CrawlersEngine/CrawlersEngineConfig.h>
#include <CrawlersEngine/CrawlersEngineException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>
#include <WemboCrawlersEngine/WemboCrawlersEngineMessageIds.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan {
namespace {

// The bytes a stream holds from its read position on, leaving it there.
std::string Unread(const CrawlerConfigStream& stream)
{
    Vorsk::BinaryStreamBuf& buffer = stream->GetBuffer();
    // Copying moves the read position, so it is noted here and set back afterwards; a test can
    // then look at a stream without disturbing it.
    const unsigned int position = buffer.TellG();
    std::string bytes;
    // Only the bytes left after the position are asked for: with 10 bytes and position 5, that is
    // 5.
    buffer.Copy(bytes, buffer.Size() - position);
    buffer.SeekG(position);
    return bytes;
}

std::string Write(const CrawlersEngineConfig& config)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << config;
    return out.Bytes();
}

CrawlersEngineConfig Read(const std::string& bytes)
{
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    // The default record is overwritten by the stream, so the path comes back as it was written,
    // with no separator added.
    CrawlersEngineConfig config;
    stream >> config;
    return config;
}

// The buffer and stream end with this call, so the record can only return these bytes later if it
// made its own copy.
void AddConfig(CrawlersEngineConfig& config, const std::string& id, const std::string& bytes,
               unsigned int alreadyRead = 0)
{
    Vorsk::ByteStreamBuf source(bytes);
    // Makes the stream look partly consumed: the record should take only what follows this
    // position.
    source.SeekG(alreadyRead);
    Vorsk::BinaryStream stream(source);
    config.AddCrawlerConfig(id, stream);
}

TEST(CrawlersEngineConfigTest, DatabasePathEndsWithOneSeparatorExceptFromTheInterface)
{
    EXPECT_EQ(CrawlersEngineConfig("/srv/kyto/db").GetDBPath(), "/srv/kyto/db/");
    EXPECT_EQ(CrawlersEngineConfig("/srv/kyto/db/").GetDBPath(), "/srv/kyto/db/");
    // An empty path gets the separator too and so becomes the root.
    EXPECT_EQ(CrawlersEngineConfig("").GetDBPath(), "/");

    // A record read from a stream holds its path as written, and a record
    // built from the interface keeps it exactly.
    CrawlersEngineConfig read = Read(Write(CrawlersEngineConfig("x")).replace(2, 2, "yz"));
    ASSERT_EQ(read.GetDBPath(), "yz");
    // The reference's type selects the constructor and the assignment that take the interface
    // rather than the record.
    const CrawlersEngineConfigCallInterface& asInterface = read;
    CrawlersEngineConfig fromInterface(asInterface);
    EXPECT_EQ(fromInterface.GetDBPath(), "yz");
    CrawlersEngineConfig assigned("/other");
    assigned = asInterface;
    EXPECT_EQ(assigned.GetDBPath(), "yz");
    // Self-assignment through the interface: the path must survive being both source and target.
    assigned = static_cast<const CrawlersEngineConfigCallInterface&>(assigned);
    EXPECT_EQ(assigned.GetDBPath(), "yz");
    EXPECT_FALSE(assigned.GetIndexingDisabled());
}

TEST(CrawlersEngineConfigTest, StreamsAreCopiedOnceFromTheirReadPositionAndShared)
{
    CrawlersEngineConfig config("/db");
    AddConfig(config, "FILECRAWLER2.0", "first");
    // A second stream under the same ID is ignored; the first one stays.
    AddConfig(config, "FILECRAWLER2.0", "second");
    AddConfig(config, "WebCrawler", "0123456789", 5);
    EXPECT_EQ(Unread(config.GetCrawlerConfig("FILECRAWLER2.0")), "first");
    EXPECT_EQ(Unread(config.GetCrawlerConfig("WebCrawler")), "56789");
    // IDs are matched with their case, and an unknown one gives a null stream.
    EXPECT_TRUE(config.GetCrawlerConfig("webcrawler").IsNull());

    // The same stream each time, rewound.
    CrawlerConfigStream first = config.GetCrawlerConfig("WebCrawler");
    char byte = 0;
    first->Read(&byte, 1);
    EXPECT_EQ(Unread(first), "6789");
    // Getting the stream rewinds it for everyone who holds it: `first` was at "6789" and is back
    // at "56789".
    CrawlerConfigStream second = config.GetCrawlerConfig("WebCrawler");
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(Unread(first), "56789");

    // Copies share the streams.
    CrawlersEngineConfig copy(config);
    EXPECT_EQ(copy.GetCrawlerConfig("WebCrawler").Get(), second.Get());
    CrawlersConfigMap map;
    config.GetCrawlersConfigMap(map);
    // Three streams were added, but two of them under one ID.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map["WebCrawler"].Get(), second.Get());
}

TEST(CrawlersEngineConfigTest, StreamFormRoundTrips)
{
    CrawlersEngineConfig empty("/srv/kyto/db");
    empty.SetIndexingDisabled(true);
    // A two-byte path length (0x0d, 13 characters), the path, one byte for the flag and a
    // four-byte count of crawlers, here 0. The sizes are passed because the literals contain zero
    // bytes.
    const std::string expected = std::string("\x0d\x00", 2) + "/srv/kyto/db/" + std::string("\x01\x00\x00\x00\x00", 5);
    EXPECT_EQ(Write(empty), expected);
    CrawlersEngineConfig back = Read(expected);
    EXPECT_TRUE(back.GetIndexingDisabled());
    CrawlersConfigMap map;
    back.GetCrawlersConfigMap(map);
    EXPECT_TRUE(map.empty());

    CrawlersEngineConfig config("/d");
    // Added as "b" then "a" but expected in ID order, so the written form does not depend on the
    // order of the calls.
    AddConfig(config, "b", "");
    AddConfig(config, "a", "xyz");
    // A stream read halfway is still written whole, and keeps its position.
    CrawlerConfigStream a = config.GetCrawlerConfig("a");
    char byte = 0;
    a->Read(&byte, 1);
    const std::string bytes = Write(config);
    // The header takes 2 + 3 + 1 + 4 = 10 bytes. Each crawler follows as a two-byte ID length, the
    // ID, a four-byte size and the bytes: 10 for "a" and 7 for "b", whose stream is empty.
    EXPECT_EQ(bytes, std::string("\x03\x00/d/\x00\x02\x00\x00\x00", 10) + std::string("\x01\x00" "a" "\x03\x00\x00\x00" "xyz", 10) +
                         std::string("\x01\x00" "b" "\x00\x00\x00\x00", 7));
    EXPECT_EQ(Unread(a), "yz");
    CrawlersEngineConfig read = Read(bytes);
    EXPECT_EQ(Unread(read.GetCrawlerConfig("a")), "xyz");
    // An empty stream is still a stream: it must come back present, not null.
    ASSERT_FALSE(read.GetCrawlerConfig("b").IsNull());
    EXPECT_EQ(Unread(read.GetCrawlerConfig("b")), "");
    EXPECT_EQ(Write(read), bytes);
}

TEST(CrawlersEngineConfigTest, ShortDataKeepsWhatWasReadBefore)
{
    CrawlersEngineConfig config("/d");
    AddConfig(config, "a", "xyz");
    AddConfig(config, "b", "uvw");
    const std::string bytes = Write(config);
    // Each proper prefix of the 30 bytes is tried, so the data ends once inside or between all of
    // its fields.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        Vorsk::ByteStreamBuf in(bytes.substr(0, cut));
        Vorsk::BinaryStream stream(in);
        CrawlersEngineConfig read("/before");
        EXPECT_THROW(stream >> read, Vorsk::BinaryStreamGetEOFException) << cut;
        CrawlersConfigMap map;
        read.GetCrawlersConfigMap(map);
        // The header ends at byte 10 and the entry of "a" at byte 20. From a cut of 20 on, "a" is
        // complete and stays in the record although the read throws; "b" never is.
        EXPECT_EQ(map.size(), cut >= 20 ? 1u : 0u) << cut;
    }
    // A claimed size of 4 GiB over a few bytes allocates nothing up front.
    std::string huge = std::string("\x01\x00/\x00\x01\x00\x00\x00\x01\x00" "a", 11) + std::string("\xff\xff\xff\xff" "abc", 7);
    Vorsk::ByteStreamBuf in(huge);
    Vorsk::BinaryStream stream(in);
    CrawlersEngineConfig read;
    EXPECT_THROW(stream >> read, Vorsk::BinaryStreamGetEOFException);
}

// The position in this table is the message id, 0 to 12, so the order is checked along with the
// texts.
const std::u16string TEXTS[] = {
    u"Cannot create remote converter on %1.",
    u"Converting: %uri%",
    u"Indexed: %uri%",
    u"Loading queued documents from file",
    u"Pending conversion: %uri%",
    u"Pending indexation: %uri%",
    u"Reference indexed: %uri%",
    u"Removed: %uri%",
    u"Saving queued documents to file",
    u"Invalid version %1,  required: %2 for file %3",
    u"Bad version of the SourceInfoDB.",
    u"Document %uri% is empty.",
    u"Invalid Crawler ID: %1",
};

TEST(CrawlersEngineMessagesTest, TextsAreVerbatimInEveryLanguage)
{
    EXPECT_EQ(std::string(CrawlersEngineMessages::MODULE), "CRAWLERSENGINE");
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("CrawlersEngineMsg-I"));
    // The current language is shared state, so it is put back once both languages are checked.
    const std::int32_t saved = Vorsk::VorskMessages::CurrentLanguage();
    for (const std::int32_t language : {Vorsk::VorskMessages::ENGLISH, Vorsk::VorskMessages::FRENCH}) {
        Vorsk::VorskMessages::CurrentLanguage(language);
        for (std::int32_t id = 0; id < 13; ++id)
            EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERSENGINE", id), TEXTS[id]) << id;
    }
    Vorsk::VorskMessages::CurrentLanguage(saved);
    // 13 is the first id past the last text.
    EXPECT_THROW(Vorsk::VorskMessages::ReadMessage("CRAWLERSENGINE", 13), Vorsk::MessageException);
}

TEST(CrawlersEngineMessagesTest, ExceptionsKeepClassAndTextButNotTheMessage)
{
    const CrawlersEngineException raised(
        Vorsk::MakeMessage(CrawlersEngineMessages::MODULE, CrawlersEngineMessages::INVALID_CRAWLER_ID, __FILE__,
                           __LINE__, std::string("FOO")));
    EXPECT_EQ(raised.What(), u"Invalid Crawler ID: FOO");
    const std::unique_ptr<Vorsk::BaseException> copy(raised.Copy());
    // The cast through the base pointer proves that Copy kept the derived class.
    ASSERT_NE(dynamic_cast<CrawlersEngineException*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), u"Invalid Crawler ID: FOO");
    // The copy keeps the finished text, with FOO already in place of %1, but not the message it
    // was made from.
    EXPECT_TRUE(copy->GetMessageInfo().IsNull());

    const std::unique_ptr<Vorsk::BaseException> invalid(InvalidSourceException().Copy());
    // Called through the base class, Throw must still raise the object's own type.
    EXPECT_THROW(invalid->Throw(), InvalidSourceException);
    EXPECT_TRUE(invalid->What().empty());
    // EXPECT_THROW also accepts derived types, so this checks that the exception can be caught as
    // the engine's general one.
    EXPECT_THROW(NoSourceInfoAvailableException().Throw(), CrawlersEngineException);
    EXPECT_THROW(WrongNbStartingURIsException(u"n").Throw(), WrongNbStartingURIsException);
    EXPECT_THROW(WrongPendingFileVersion().Throw(), Vorsk::Exception);
}

} // namespace
} // namespace Tolvan
