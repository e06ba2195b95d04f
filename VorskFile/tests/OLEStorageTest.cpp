/*
 * Checks how Storage opens compound documents, lists their entries, reads streams and gathers
 * summary properties, using sample files as well as images built in memory. Bytes from
 * LoadDocument or CompoundDocumentWriter go into a Document, and small helpers turn its lists,
 * streams and variants into plain strings that can be compared. The damage tests build one sound
 * image, patch a few bytes in a copy at fixed offsets, and expect either an exception or a
 * shortened stream. A writer has to run Build before its Chain, DirectorySector or SetMiniNext are
 * used, because the layout is decided there.
 */
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEStorage.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskDateTime.h>

#include "FileTestSupport.h"
#include "OLETestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace VorskFile::OLE;
using VorskFile::Testing::CompoundDocumentWriter;
using VorskFile::Testing::END_OF_CHAIN;
using VorskFile::Testing::FREE_SECT;
using VorskFile::Testing::PropertySetWriter;
using VorskFile::Testing::PutU16;
using VorskFile::Testing::PutU32;
using Vorsk::Testing::Utf8;

// A test document from tests/data; ".gz" files are inflated.
std::string LoadDocument(const std::string& name)
{
    return VorskFile::Testing::ReadTestDocument(std::string(VORSK_FILE_TEST_DATA) + "/" + name);
}

// A document over its own copy of the bytes.
struct Document {
    explicit Document(const std::string& bytes, const std::string& tempPath = std::string())
        : buffer(bytes), root(new Storage(tempPath, buffer))
    {
    }
    // Declared before root so that it is constructed before Storage receives it and destroyed
    // after root lets go of the storage. Swapping the two members would hand Storage a buffer that
    // does not exist yet.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::SmartPtr<Storage> root;
};

// Keeps the order of the items, so comparing the result with a vector also checks the order in
// which the storage lists its entries.
std::vector<std::string> Names(const Storage::Items& items)
{
    std::vector<std::string> names;
    for (const Storage::Item& item : items)
        names.push_back(Utf8(item.m_Name));
    return names;
}

// A name the storage does not hold makes the inner call throw StreamNotFoundOLEException, which
// passes through to the test.
std::string ReadStream(const Storage& storage, const std::u16string& name)
{
    Vorsk::ByteStreamBuf destination;
    storage.ReadStream(name, destination);
    return destination.Bytes();
}

// Unlike the lookup by name, an index that no entry has leaves the destination empty, so the
// result is an empty string.
std::string ReadStream(const Storage& storage, std::uint32_t index)
{
    Vorsk::ByteStreamBuf destination;
    storage.ReadStream(index, destination);
    return destination.Bytes();
}

std::string Text(const Vorsk::Variant& value)
{
    return Utf8(value.AsWString());
}

// Distinct bytes, so that a misplaced sector shows.
std::string Pattern(std::size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    // Multiples of 7 repeat after 256 bytes, so without the i / 512 term all 512-byte sectors
    // would look alike. With it each sector is shifted by 13 from the one before: for seed 1, byte
    // 0 is 1 and byte 512 is 3584 + 13 + 1, which is 14 after masking.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 512 * 13 + seed) & 0xFF);
    return bytes;
}

// Property 2 is the title and 3 the subject. An empty subject leaves the property out altogether
// instead of storing an empty string, so a test can tell a missing value from a present one.
std::string SummaryStream(const std::string& title, const std::string& subject = std::string())
{
    PropertySetWriter::Section section{PropertySetWriter::SummaryId(), {{2, PropertySetWriter::LpStr(title)}}};
    if (!subject.empty())
        section.properties.push_back({3, PropertySetWriter::LpStr(subject)});
    return PropertySetWriter::Build({section});
}

// The hex escape ends at the "S", which is no hex digit, so the name starts with the single code
// unit 5.
const std::u16string SUMMARY = u"\x0005SummaryInformation";

// ---- Real documents -----------------------------------------------------------------------

TEST(CompoundDocumentTest, ReadsTheStreamsAndSummaryOfAWordDocument)
{
    Document document(LoadDocument("memo.doc"));
    const Storage& root = *document.root;
    EXPECT_EQ(Utf8(root.Name()), "Root Entry");
    EXPECT_TRUE(root.Storages().empty());
    // Some literals are split because a hex escape swallows all hex digits after it: "\x01CompObj"
    // would take the "C" into the escape, and "\x05Document" the "D". "\x01Ole" needs no split.
    EXPECT_EQ(Names(root.Streams()),
              (std::vector<std::string>{"\x01" "CompObj", "\x01Ole", "1Table", "\x05SummaryInformation", "WordDocument",
                                        "\x05" "DocumentSummaryInformation"}));

    // The Word file information block starts with its identifier 0xA5EC.
    const std::string word = ReadStream(root, u"WordDocument");
    ASSERT_EQ(word.size(), 3631u);
    // The identifier is stored with its low byte first, hence EC before A5.
    EXPECT_EQ(Vorsk::Testing::Hex(word.substr(0, 2)), "EC A5");
    EXPECT_EQ(ReadStream(root, u"1Table").size(), 1461u);

    // This form of Properties sorts the values into two maps, known ones by numeric id and
    // user-defined ones by name. The multimap form used further down puts both kinds under their
    // names.
    PropertyStorage::PropertyMap known;
    PropertyStorage::NamedPropertyMap named;
    root.Properties(known, named);
    EXPECT_EQ(Text(known.at(PropertyStorage::TITLE)), "Quarterly Report");
    EXPECT_EQ(Text(known.at(PropertyStorage::AUTHOR)), "Ada Lovelace");
    EXPECT_EQ(Text(known.at(PropertyStorage::SUBJECT)), "Storage tests");
    EXPECT_EQ(Text(known.at(PropertyStorage::KEYWORDS)), "compound");
    EXPECT_EQ(Text(known.at(PropertyStorage::COMMENTS)), "A small memo for the reader tests.");
    const Vorsk::Variant& created = known.at(PropertyStorage::CREATION_DATE);
    // Stops the test here if the type is wrong, since AsDateTime below is meaningful for a date
    // value.
    ASSERT_EQ(created.GetType(), Vorsk::DataType::DATETIME);
    EXPECT_EQ(created.AsDateTime(), Vorsk::DateTime(2021, 2, 4, 5, 6, 7, true));

    // User-defined properties, by their names in any case.
    EXPECT_EQ(Text(named.at("project")), "Kyto");
    EXPECT_EQ(Text(named.at("Priorit\xC3\xA4t")), "hoch");

    PropertyStorage::PropertyMultiMap merged;
    root.Properties(merged);
    // Equal sizes show that merging neither drops a property nor adds one.
    EXPECT_EQ(merged.size(), known.size() + named.size());
    EXPECT_EQ(Text(merged.find("Title")->second), "Quarterly Report");
    EXPECT_EQ(Text(merged.find("PROJECT")->second), "Kyto");
}

// Covers two more kinds of document, and a summary stream too large to be handled in memory alone.
TEST(CompoundDocumentTest, ReadsAWorkbookAndAPresentation)
{
    Document workbook(LoadDocument("budget.xls"));
    // A workbook stream starts with a BOF record (0x0809).
    EXPECT_EQ(Vorsk::Testing::Hex(ReadStream(*workbook.root, u"Workbook").substr(0, 2)), "09 08");
    PropertyStorage::PropertyMultiMap properties;
    workbook.root->Properties(properties);
    EXPECT_EQ(Text(properties.find("Title")->second), "Budget Sheet");

    // The presentation's summary stream carries a preview bitmap and is
    // larger than the property reader's memory window: it spills to the
    // given directory.
    VorskFile::Testing::ScratchDirectory scratch;
    Document slides(LoadDocument("slides.ppt.gz"), scratch.Path());
    const Storage& root = *slides.root;
    EXPECT_EQ(ReadStream(root, u"PowerPoint Document").size(), 9186u);
    EXPECT_EQ(ReadStream(root, SUMMARY).size(), 442732u);
    // The multimap still holds the workbook's title, which the lookup of "Title" below could
    // otherwise find.
    properties.clear();
    root.Properties(properties);
    EXPECT_EQ(Text(properties.find("Title")->second), "Launch Slides");
    EXPECT_EQ(Text(properties.find("Author")->second), "Ada Lovelace");
}

// Walks down two levels, once by name and once by index, and checks that both ways lead to the
// same content.
TEST(CompoundDocumentTest, OpensNestedStoragesByExactName)
{
    Document document(LoadDocument("report.doc"));
    const Storage& root = *document.root;
    ASSERT_EQ(Names(root.Storages()), std::vector<std::string>{"ObjectPool"});

    const Vorsk::SmartPtr<Storage> pool = root.OpenStorage(u"ObjectPool");
    EXPECT_EQ(Utf8(pool->Name()), "ObjectPool");
    ASSERT_EQ(Names(pool->Storages()), std::vector<std::string>{"_2147483647"});
    // An item's m_Index is the position of its entry in the whole directory, not in this list, so
    // it has to be taken from the item.
    const Vorsk::SmartPtr<Storage> object = pool->OpenStorage(pool->Storages()[0].m_Index);
    EXPECT_EQ(Names(object->Streams()), (std::vector<std::string>{"\x01Ole", "\x01" "CompObj", "Equation Native"}));
    const std::string equation = ReadStream(*object, u"Equation Native");
    EXPECT_EQ(equation.size(), 52u);
    EXPECT_EQ(ReadStream(*object, object->Streams()[2].m_Index), equation);

    // Names are compared exactly.
    EXPECT_THROW(root.OpenStorage(u"objectpool"), StorageNotFoundOLEException);
    EXPECT_THROW(ReadStream(root, u"worddocument"), StreamNotFoundOLEException);
    // The index exists but belongs to a stream, and OpenStorage reports that just as it reports a
    // missing storage.
    EXPECT_THROW(root.OpenStorage(root.Streams()[0].m_Index), StorageNotFoundOLEException);
    // The lookup covers the storage's own children and does not go up to the root, where
    // "WordDocument" lives.
    EXPECT_THROW(ReadStream(*pool, u"WordDocument"), StreamNotFoundOLEException);

    PropertyStorage::PropertyMultiMap properties;
    root.Properties(properties);
    EXPECT_EQ(Text(properties.find("Title")->second), "Embedded Report");
    EXPECT_EQ(Text(properties.find("Author")->second), "Grace Hopper");
}

// ---- Headers ------------------------------------------------------------------------------

TEST(CompoundDocumentTest, TellsDataThatIsNoDocumentFromADamagedHeader)
{
    CompoundDocumentWriter writer;
    writer.AddStream(u"Data", "abc");
    const std::string sound = writer.Build();

    const auto open = [](const std::string& bytes) {
        Vorsk::ByteStreamBuf buffer(bytes);
        Storage storage("", buffer);
    };
    // The header takes 512 bytes, so 511 cannot hold one. The zero-filled block is long enough but
    // lacks the signature. Both count as "not a storage", while the cases below keep the signature
    // and count as damaged.
    EXPECT_THROW(open(sound.substr(0, 511)), NotAStorageOLEException);
    EXPECT_THROW(open(std::string(512, '\0')), NotAStorageOLEException);

    struct Case {
        std::size_t offset;
        std::uint16_t value;
    };
    // Offset 28 is the byte order mark, here with its bytes swapped. Offsets 30 and 32 hold the
    // sector and short-sector sizes as powers of two: 13 and 8 mean 8192 and 256 bytes, 5 and 10
    // mean 32 and 1024 bytes. The sizes that open in this test are 512 and 4096 for sectors, 64
    // and 512 for short sectors.
    for (const Case& damage : {Case{28, 0xFEFF}, Case{30, 13}, Case{30, 8}, Case{32, 5}, Case{32, 10}}) {
        std::string bytes = sound;
        PutU16(bytes, damage.offset, damage.value);
        EXPECT_THROW(open(bytes), CorruptedStorageOLEException) << damage.offset << " " << damage.value;
    }

    // The beta signature opens like the published one.
    std::string beta = sound;
    beta.replace(0, 8, "\x0E\x11\xFC\x0D\xD0\xCF\x11\xE0", 8);
    Document betaDocument(beta);
    EXPECT_EQ(ReadStream(*betaDocument.root, u"Data"), "abc");

    // 4096-byte sectors with 512-byte short sectors open.
    std::string large(4096, '\0');
    // Just the header is taken over. With no table sectors (offset 44) and a directory chain that
    // ends at once (offset 48) there are no entries to read, so the document opens with an empty
    // list.
    large.replace(0, 512, sound.substr(0, 512));
    PutU16(large, 30, 12);
    PutU16(large, 32, 9);
    PutU32(large, 44, 0);
    PutU32(large, 48, END_OF_CHAIN);
    Document largeDocument(large);
    EXPECT_TRUE(largeDocument.root->Streams().empty());
}

// An entry stores its name as up to 32 UTF-16 units, followed at byte 64 by the length in bytes.
TEST(CompoundDocumentTest, NamesComeFromTheirLengthField)
{
    const auto name = [](const std::u16string& units, std::uint16_t lengthField) {
        // The braces zero all bytes, so units after the given text read as terminators.
        Storage::RootStorage::DirectoryEntry entry{};
        for (std::size_t i = 0; i < units.size() && i < 32; ++i) {
            entry.m_Bytes[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
            entry.m_Bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
        }
        entry.m_Bytes[64] = static_cast<std::uint8_t>(lengthField & 0xFF);
        entry.m_Bytes[65] = static_cast<std::uint8_t>(lengthField >> 8);
        return Utf8(entry.Name());
    };
    // Ten characters and the terminator make 11 units, or 22 bytes. The terminator does not appear
    // in the result.
    EXPECT_EQ(name(u"Root Entry", 22), "Root Entry");
    EXPECT_EQ(name(u"Root Entry", 0), "");
    EXPECT_EQ(name(std::u16string(5, u'\0'), 10), "");
    // Seven bytes hold three whole units; the odd byte is dropped.
    EXPECT_EQ(name(u"Root Entry", 7), "Roo");
    // A length above 64 bytes is taken as 32 code units.
    const std::u16string full = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    // All 32 units are used, so there is no terminator to stop at and the cap on the length is
    // what keeps the read inside the name field.
    EXPECT_EQ(name(full, 200), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");

    // Entries without a name are not listed.
    CompoundDocumentWriter writer;
    writer.AddStream(u"Named", "1");
    const std::uint32_t nameless = writer.AddStream(u"Nameless", "2");
    std::string image = writer.Build();
    // The characters of the name stay in the entry; zeroing the length alone is enough to hide it
    // from the list.
    PutU16(image, CompoundDocumentWriter::EntryOffset(nameless) + 64, 0);
    Document document(image);
    EXPECT_EQ(Names(document.root->Streams()), std::vector<std::string>{"Named"});
}

// ---- Streams ------------------------------------------------------------------------------

TEST(CompoundDocumentTest, ReadsShortAndOrdinaryStreams)
{
    // Small goes into the short-sector stream, while each 5000-byte stream needs ten ordinary
    // sectors. The tenth holds 5000 - 9 * 512 = 392 bytes, so the reader must cut it by the
    // stream's size.
    CompoundDocumentWriter writer;
    const std::string small = Pattern(100, 3);
    const std::string large = Pattern(5000, 5);
    writer.AddStream(u"Small", small);
    const std::uint32_t largeIndex = writer.AddStream(u"Large", large);
    writer.AddStream(u"Empty", "");
    // A run of three sectors, then a jump, then the rest.
    const std::string placed = Pattern(5000, 9);
    writer.AddPlacedStream(u"Placed", placed, {40, 41, 42, 50, 51, 52, 53, 54, 55, 56});
    std::string image = writer.Build();

    Document document(image);
    const Storage& root = *document.root;
    EXPECT_EQ(ReadStream(root, u"Small"), small);
    EXPECT_EQ(ReadStream(root, u"Large"), large);
    EXPECT_EQ(ReadStream(root, u"Empty"), "");
    EXPECT_EQ(ReadStream(root, u"Placed"), placed);
    EXPECT_EQ(root.Streams()[1].m_Size, 5000u);
    // No entry has this index; the read yields nothing and does not throw.
    EXPECT_EQ(ReadStream(root, 1000), "");

    // Streams are appended to what the destination holds.
    Vorsk::ByteStreamBuf destination(std::string("head:"));
    // Moves the write position behind the five bytes of "head:".
    destination.SeekP(5);
    root.ReadStream(u"Small", destination);
    EXPECT_EQ(destination.Bytes(), "head:" + small);

    // With a root entry of size 0 there is no short-sector stream: short
    // streams read as nothing, ordinary ones as before.
    PutU32(image, CompoundDocumentWriter::EntryOffset(0) + 120, 0);
    Document withoutShortStream(image);
    EXPECT_EQ(ReadStream(*withoutShortStream.root, u"Small"), "");
    EXPECT_EQ(ReadStream(*withoutShortStream.root, largeIndex), large);
}

TEST(CompoundDocumentTest, DamagedChainsGiveShortStreams)
{
    CompoundDocumentWriter writer;
    const std::string large = Pattern(5000);
    const std::uint32_t index = writer.AddStream(u"Large", large);
    const std::string sound = writer.Build();
    // Build has filled in the sector numbers by now; before it the chain would be empty.
    const std::vector<std::uint32_t> chain = writer.Chain(index);

    // The chain ends after two sectors, or leaves the table.
    for (std::uint32_t next : {END_OF_CHAIN, 100000u, FREE_SECT}) {
        std::string image = sound;
        CompoundDocumentWriter::SetNext(image, chain[1], next);
        Document document(image);
        EXPECT_EQ(ReadStream(*document.root, u"Large"), large.substr(0, 1024)) << next;
    }

    // A document cut in the middle of the stream opens; the stream is cut.
    const std::size_t cut = CompoundDocumentWriter::SectorOffset(chain[3]) + 100;
    Document truncated(sound.substr(0, cut));
    EXPECT_EQ(ReadStream(*truncated.root, u"Large"), large.substr(0, 3 * 512 + 100));

    // A chain that loops back after the stream has all its bytes is sound.
    CompoundDocumentWriter pair;
    const std::string two = Pattern(1024);
    const std::uint32_t twoIndex = pair.AddPlacedStream(u"Two", two, {20, 21});
    std::string image = pair.Build();
    CompoundDocumentWriter::SetNext(image, pair.Chain(twoIndex)[1], pair.Chain(twoIndex)[0]);
    // Lowers the short-stream limit in the header to 1024, so that a stream of exactly 1024 bytes
    // counts as ordinary and is looked up in sectors 20 and 21. With a higher limit the reader
    // would search the short-sector stream instead.
    PutU32(image, 56, 1024);
    Document looped(image);
    EXPECT_EQ(ReadStream(*looped.root, u"Two"), two);
}

TEST(CompoundDocumentTest, ChainsThatComeBackRaiseInsteadOfLooping)
{
    CompoundDocumentWriter writer;
    const std::uint32_t large = writer.AddStream(u"Large", Pattern(5000));
    const std::uint32_t small = writer.AddStream(u"Small", Pattern(300));
    for (std::uint32_t i = 0; i < 8; ++i)
        writer.AddStream(u"Filler" + std::u16string(1, char16_t(u'0' + i)), "x");
    // The eleven entries fill directory sectors 1 to 3, the short-sector table takes 4 and the
    // short-sector stream 5 and 6, so Large starts at sector 7. The fillers are there to make the
    // directory three sectors long.
    const std::string sound = writer.Build();
    const std::vector<std::uint32_t> chain = writer.Chain(large);

    // Sector 7 -> 8 -> 7, and a sector that names itself.
    for (const auto& [from, to] : {std::pair{chain[1], chain[0]}, std::pair{chain[2], chain[2]}}) {
        std::string image = sound;
        CompoundDocumentWriter::SetNext(image, from, to);
        Document document(image);
        EXPECT_THROW(ReadStream(*document.root, u"Large"), CorruptedStorageOLEException);
        // The damage stays confined to the one stream: the same document still reads the other.
        EXPECT_EQ(ReadStream(*document.root, u"Small"), Pattern(300));
    }

    // A short-sector chain that comes back.
    {
        std::string image = sound;
        const std::vector<std::uint32_t>& miniChain = writer.Chain(small);
        // Small needs five short sectors of 64 bytes. Sending the third back to the second happens
        // after 192 of 300 bytes, so the reader meets the loop while it still wants data.
        writer.SetMiniNext(image, miniChain[2], miniChain[1]);
        Document document(image);
        EXPECT_THROW(ReadStream(*document.root, u"Small"), CorruptedStorageOLEException);
    }

    // The directory chain (three sectors here) coming back on itself: the
    // entries past its second sector cannot be reached.
    {
        std::string image = sound;
        // The constructor itself must throw, since it reads the directory; there is no later call
        // that could report it.
        CompoundDocumentWriter::SetNext(image, writer.DirectorySector() + 1, writer.DirectorySector());
        Vorsk::ByteStreamBuf buffer(image);
        EXPECT_THROW(Storage("", buffer), CorruptedStorageOLEException);
    }

    // The chain of the short-sector table, read when the document opens.
    {
        std::string image = sound;
        const std::uint32_t miniTable = VorskFile::Testing::GetU32(image, 60);
        // The header still says that the table has one sector. The exception shows that the reader
        // follows the chain rather than trusting that count.
        CompoundDocumentWriter::SetNext(image, miniTable, miniTable);
        Vorsk::ByteStreamBuf buffer(image);
        EXPECT_THROW(Storage("", buffer), CorruptedStorageOLEException);
    }
}

TEST(CompoundDocumentTest, ATableExtensionChainThatComesBackRaises)
{
    // The extension chain is read only past the 109 table sectors of the
    // header, and only while the table does not yet cover the data: 236
    // table sectors cover 30208 sectors, so the document has more.
    const std::uint32_t sectors = 30300;
    std::string image((std::size_t(sectors) + 1) * 512, '\0');
    image.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    PutU16(image, 28, 0xFFFE);
    PutU16(image, 30, 9);
    PutU16(image, 32, 6);
    // 300 table sectors are announced, more than the 109 slots of the header, so the reader turns
    // to the extension chain that starts at sector 1 (offset 68).
    PutU32(image, 44, 300);
    PutU32(image, 48, END_OF_CHAIN);
    PutU32(image, 56, 4096);
    PutU32(image, 60, END_OF_CHAIN);
    PutU32(image, 68, 1);
    // Every table sector is sector 0; extension sector 1 names itself next.
    for (std::uint32_t i = 0; i < 109; ++i)
        PutU32(image, 76 + 4 * i, 0);
    for (std::uint32_t i = 0; i < 127; ++i)
        PutU32(image, CompoundDocumentWriter::SectorOffset(1) + 4 * i, 0);
    // An extension sector holds 127 table sector numbers and, in its last slot, the next extension
    // sector. One pass gives 109 + 127 = 236 table sectors, still short of the data, so the reader
    // follows this link back into the same sector.
    PutU32(image, CompoundDocumentWriter::SectorOffset(1) + 4 * 127, 1);

    Vorsk::ByteStreamBuf buffer(image);
    EXPECT_THROW(Storage("", buffer), CorruptedStorageOLEException);

    // Ending the chain there opens the document.
    PutU32(image, CompoundDocumentWriter::SectorOffset(1) + 4 * 127, END_OF_CHAIN);
    Document document(image);
    EXPECT_TRUE(document.root->Streams().empty());
}

// ---- Storages -----------------------------------------------------------------------------

TEST(CompoundDocumentTest, ListsOnlyTheChildrenOfAStorage)
{
    CompoundDocumentWriter writer;
    const std::uint32_t folder = writer.AddStorage(u"Folder");
    const std::uint32_t inner = writer.AddStream(u"Inner", "inner", folder);
    writer.AddStream(u"Outer", "outer");
    const std::string image = writer.Build();

    Vorsk::ByteStreamBuf buffer(image);
    // Uses RootStorage directly, because GetChild works on directory indexes that Storage does not
    // take for listing.
    const Vorsk::SmartPtr<Storage::RootStorage> root(new Storage::RootStorage("", buffer));
    Storage::Items storages, streams;
    root->GetChild(0, storages, streams);
    EXPECT_EQ(Names(storages), std::vector<std::string>{"Folder"});
    EXPECT_EQ(Names(streams), std::vector<std::string>{"Outer"});
    // The lists are appended to; a stream or a missing index has no children.
    root->GetChild(folder, storages, streams);
    // "Inner" follows "Outer" because the second call added to the list of the first. The two
    // calls after it must leave both lists as they are.
    EXPECT_EQ(Names(streams), (std::vector<std::string>{"Outer", "Inner"}));
    root->GetChild(inner, storages, streams);
    root->GetChild(1000, storages, streams);
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_EQ(storages.size(), 1u);

    Vorsk::ByteStreamBuf destination;
    root->ReadStream(inner, destination);
    EXPECT_EQ(destination.Bytes(), "inner");
}

// A loop in the tree does not stop the document or the outermost storage from opening; it is
// reported when a caller descends into it or when the property walk reaches it.
TEST(CompoundDocumentTest, StoragesThatContainThemselvesRaise)
{
    CompoundDocumentWriter writer;
    const std::uint32_t outer = writer.AddStorage(u"Outer");
    const std::uint32_t inner = writer.AddStorage(u"Inner", outer);
    writer.AddStream(SUMMARY, SummaryStream("Title"));
    const std::string sound = writer.Build();

    // Inner lists Outer, its own parent, as its child; then Outer lists itself.
    for (const auto& [entry, child] : {std::pair{inner, outer}, std::pair{outer, outer}}) {
        std::string image = sound;
        // Offset 76 of an entry is the link to its first child.
        PutU32(image, CompoundDocumentWriter::EntryOffset(entry) + 76, child);
        Document document(image);
        const Vorsk::SmartPtr<Storage> first = document.root->OpenStorage(u"Outer");
        const auto descend = [&] {
            Vorsk::SmartPtr<Storage> current = first;
            // Three steps are enough to come back to a storage already on the path in both cases.
            // An empty list would make at(0) throw a different exception type and fail the test.
            for (int i = 0; i < 3; ++i)
                current = current->OpenStorage(current->Storages().at(0).m_Index);
        };
        EXPECT_THROW(descend(), CorruptedStorageOLEException);
        PropertyStorage::PropertyMultiMap properties;
        EXPECT_THROW(document.root->Properties(properties), CorruptedStorageOLEException);
    }
}

TEST(CompoundDocumentTest, NestingIsBounded)
{
    CompoundDocumentWriter writer;
    std::uint32_t parent = 0;
    // Each storage becomes the parent of the next, giving a single line of nesting that goes five
    // levels beyond the limit.
    for (std::uint32_t depth = 1; depth <= Storage::MAX_DEPTH + 5; ++depth)
        parent = writer.AddStorage(u"Level", parent);
    Document document(writer.Build());

    Vorsk::SmartPtr<Storage> current = document.root;
    for (std::uint32_t depth = 1; depth <= Storage::MAX_DEPTH; ++depth)
        current = current->OpenStorage(u"Level");
    // After MAX_DEPTH successful steps the next one raises, although the child exists. The
    // property walk from the root meets the same limit.
    EXPECT_THROW(current->OpenStorage(u"Level"), CorruptedStorageOLEException);
    PropertyStorage::PropertyMultiMap properties;
    EXPECT_THROW(document.root->Properties(properties), CorruptedStorageOLEException);
}

// The folder is added before the root's own summary, so the expected title cannot come from
// directory order alone. The nested subject is still taken, because the upper level has none.
TEST(CompoundDocumentTest, SummaryPropertiesOfAStorageComeBeforeThoseBelowIt)
{
    CompoundDocumentWriter writer;
    const std::uint32_t folder = writer.AddStorage(u"Folder");
    writer.AddStream(SUMMARY, SummaryStream("Inner title", "Inner subject"), folder);
    // A stream with this name that holds no property set must be passed over without stopping the
    // walk.
    writer.AddStream(u"CONTENTS", "this is no property set");
    writer.AddStream(SUMMARY, SummaryStream("Own title"));
    // The walk takes "CONTENTS" in any case.
    PropertySetWriter::Section author{PropertySetWriter::SummaryId(), {{4, PropertySetWriter::LpStr("Writer")}}};
    writer.AddStream(u"contents", PropertySetWriter::Build({author}));
    Document document(writer.Build());

    PropertyStorage::PropertyMap known;
    PropertyStorage::NamedPropertyMap named;
    document.root->Properties(known, named);
    EXPECT_EQ(Text(known.at(PropertyStorage::TITLE)), "Own title");
    EXPECT_EQ(Text(known.at(PropertyStorage::SUBJECT)), "Inner subject");
    EXPECT_EQ(Text(known.at(PropertyStorage::AUTHOR)), "Writer");

    // From the sub-storage only its own subtree counts.
    known.clear();
    // The author comes from a stream next to the folder, not inside it, and so must be missing
    // here.
    document.root->OpenStorage(u"Folder")->Properties(known, named);
    EXPECT_EQ(Text(known.at(PropertyStorage::TITLE)), "Inner title");
    EXPECT_EQ(known.count(PropertyStorage::AUTHOR), 0u);
}

} // namespace
