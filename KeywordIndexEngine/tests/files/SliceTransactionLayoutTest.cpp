// The slice transaction file: names and states, a hand-built transaction
// read and written back byte for byte, every bit of the term operation,
// and the refusal of damaged trailers and sections.

#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include "VorskTestSupport.h"

#include <VorskFile/VorskPath.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Tolvan::SliceTransactionLayout;
namespace Files = Tolvan::SliceTransactionFiles;
using Tolvan::KIETransaction;
using Vorsk::Testing::ScratchDirectory;

// Little-endian pieces of expected bytes.
struct LayoutBytes {
    std::string bytes;
    // The appenders return the object itself, so a whole record can be written as one chain.
    LayoutBytes& U8(std::uint8_t v)
    {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    // Low byte first: 0x0412 becomes 12 04. U32 builds on this and puts the low half first.
    LayoutBytes& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    LayoutBytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    // Adds the bytes as they are, without a length; Narrow and Wide put a 16-bit length in front.
    LayoutBytes& Raw(const std::string& raw)
    {
        bytes += raw;
        return *this;
    }
    LayoutBytes& Narrow(const std::string& text) { return U16(static_cast<std::uint16_t>(text.size())).Raw(text); }
    LayoutBytes& Wide(const std::u16string& text)
    {
        // The length counts 16-bit units, not bytes: "unix" is written as 4 and then takes eight
        // bytes.
        U16(static_cast<std::uint16_t>(text.size()));
        for (char16_t c : text)
            U16(c);
        return *this;
    }
};

// The stream form of an identity: user or group `id` of the machine.
std::string LayoutIdentityBytes(bool user, std::uint32_t id)
{
    // A user and a group differ in the name and in two numbers, 0 or 1 before the binary part and
    // 1 or 2 before the id.
    return LayoutBytes()
        .U8(0).U8(1).U8(0)
        .Wide(user ? u"user" : u"group").Wide(u"unix")
        .U32(user ? 0 : 1).U16(16).U8(1)
        .Raw(Vorsk::Testing::Bytes({1, 2, 0, 0, 0, 0, 0, 22}))
        .U32(user ? 1 : 2).U32(id)
        .bytes;
}

VorskSecurity::NetworkID LayoutIdentity(bool user, std::uint32_t id)
{
    // Decoded from the same bytes that HandBuilt places in the file, so it compares equal to the
    // identity the reader returns.
    return Vorsk::Testing::Decode<VorskSecurity::NetworkID>(LayoutIdentityBytes(user, id));
}

TEST(SliceTransactionFiles, NamesNumbersAndStates)
{
    const ScratchDirectory folder;
    // The number is padded to ten digits, which is enough for the largest 32-bit value,
    // 4294967295.
    EXPECT_EQ(Files::FileName(folder.Path(), 42), folder.Path() + "/Index-0000000042.trn");
    std::uint32_t sequence = 0;
    // The folder in front of the name and the state suffix behind ".trn" do not matter.
    EXPECT_TRUE(Files::SequenceNumber("/x/Index-0000000042.trn.trb", sequence));
    EXPECT_EQ(sequence, 42u);
    EXPECT_TRUE(Files::SequenceNumber("Index-4294967295.trn.ttp", sequence));
    EXPECT_EQ(sequence, 4294967295u);
    // Refused are a number of fewer than ten digits, a letter among the digits, a cut extension,
    // another file name, and ten digits whose value does not fit 32 bits.
    for (const char* other : {"Index-42.trn", "Index-00000000x2.trn", "Index-0000000042.tr", "Index.info",
                              "Index-9999999999.trn"})
        EXPECT_FALSE(Files::SequenceNumber(other, sequence)) << other;

    // An empty folder starts at 0, and a "Transactions" folder need not exist yet.
    EXPECT_EQ(Files::NextSequenceNumber(folder.Path()), 0u);
    folder.Create("Index-0000000003.trn.trc", "");
    VorskFile::PathT<char>(folder.File("Transactions")).CreateDir();
    folder.Create("Transactions/Index-0000000007.trn.trb", "");
    // The next number is one above the highest in the folder and in its "Transactions" folder,
    // whatever the state: 3 and 7 give 8. A file without a state suffix counts too, so number 8
    // then gives 9.
    EXPECT_EQ(Files::NextSequenceNumber(folder.Path()), 8u);
    folder.Create("Index-0000000008.trn", "");
    EXPECT_EQ(Files::NextSequenceNumber(folder.Path()), 9u);

    const std::string name = Files::FileName(folder.Path(), 3);
    // List returns full paths of files in the given state. Index-0000000008.trn has no state
    // suffix and is not listed.
    EXPECT_EQ(Files::List(folder.Path(), Files::PRECOMMITTED), std::vector<std::string>{name + ".trc"});
    Files::Rename(name + Files::PRECOMMITTED, name);
    // The file goes from ".trc" to no suffix and then, as ".trb", into the "Transactions" folder,
    // where number 7 already is. That makes the two applied files counted below.
    Files::Rename(name, folder.File("Transactions/Index-0000000003.trn.trb"));
    EXPECT_TRUE(Files::List(folder.Path(), Files::PRECOMMITTED).empty());
    EXPECT_EQ(Files::List(folder.File("Transactions"), Files::APPLIED).size(), 2u);
}

TEST(SliceTransactionLayout, EveryBitOfATermOperation)
{
    using W = Tolvan::RankingEngineTermDocWeight;
    struct BitCase {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(W&);
        // The bits expected in the document word beside the id. Title and summary go there; the
        // other properties stay in the 16-bit weight.
        std::uint32_t word;
        std::uint16_t weight;
    };
    const BitCase cases[] = {
        {"title", [](W& w) { w.IsInTitle(true); }, 1u << 30, 0},
        {"summary", [](W& w) { w.IsInSummary(true); }, 1u << 31, 0},
        {"concept", [](W& w) { w.ConceptNumber(15); }, 0, 0x000F},
        {"bold", [](W& w) { w.IsBold(true); }, 0, 0x0010},
        {"uri", [](W& w) { w.IsPartOfURI(true); }, 0, 0x0020},
        {"underlined", [](W& w) { w.IsUnderlined(true); }, 0, 0x0040},
        {"big font", [](W& w) { w.IsBigFont(true); }, 0, 0x0080},
        {"company", [](W& w) { w.IsCompanyServer(true); }, 0, 0x0100},
        {"last folder", [](W& w) { w.IsLastDirInURI(true); }, 0, 0x0200},
        {"position", [](W& w) { w.TermPosition(3); }, 0, 0x0C00},
    };
    for (const BitCase& c : cases) {
        // A fresh weight for each case, so exactly one property is set and a bit in the wrong
        // place cannot hide behind another.
        W weight;
        c.set(weight);
        const Tolvan::TransactionTermOperation operation = PackTermOperation(0x123456, 0, weight);
        EXPECT_EQ(operation.DocumentWord, 0x123456u | c.word) << c.name;
        EXPECT_EQ(operation.Weight, c.weight) << c.name;
    }
    // Every converter weight of bits 0-13 comes back whole.
    for (std::uint32_t bits = 0; bits < (1u << 14); ++bits) {
        W weight;
        weight.SetBits(static_cast<std::uint16_t>(bits));
        const Tolvan::TransactionTermOperation operation = PackTermOperation(7, 5, weight);
        // Packing splits the weight over two fields, and unpacking has to join them without mixing
        // in the document id or the position count.
        ASSERT_EQ(UnpackTermWeight(operation.DocumentWord, operation.Weight).GetBits(), bits);
        // The mask covers the 24 bits of the id and bit 24, which must stay clear. The position
        // count begins at bit 25, so 31 positions are 31 << 25 = 0x3E000000.
        ASSERT_EQ(operation.DocumentWord & 0x01FFFFFF, 7u);
    }
    // Positions: 31 kept, 32 and more given as 0; the id keeps 24 bits.
    EXPECT_EQ(PackTermOperation(0xFFFFFFFF, 31, W()).DocumentWord, 0x3EFFFFFFu);
    EXPECT_EQ(PackTermOperation(1, 32, W()).DocumentWord, 1u);
    EXPECT_EQ(PackTermOperation(1, 1000, W()).DocumentWord, 1u);
}

// A transaction with one document, one term, one field, one presence list,
// one spelling word, one rank change and one deletion, as the file holds
// it: the body bytes and the trailer bytes.
struct HandBuiltTransaction {
    std::string body;
    std::string trailer;
};

HandBuiltTransaction HandBuilt(const Tolvan::CustomField& field)
{
    // Both blocks are encoded first, because their sizes stand in the document record ahead of the
    // blocks themselves.
    const std::string stored = CompressBlock("stored document");
    const std::string words = EncodeWordBlock({{u"kyto", 2}, {u"index", 255}});
    LayoutBytes body;
    // The record opens with the tag 0xAD, document id 5, the shingle flag, collection 3 and the
    // original size 1234. Near its end come one custom field, two allowed identities and one
    // denied one, each group behind its count.
    body.U8(0xAD).U32(5).U8(1).U16(3).U32(1234)
        .Raw(Vorsk::Testing::Bytes({0x41, 0x02, 0x07, 1, 2, 3, 4, 0, 0, 0x80, 0x3F, 3, 0, 9, 0}))
        .U32(static_cast<std::uint32_t>(stored.size())).U32(static_cast<std::uint32_t>(words.size()))
        .Raw(stored).U32(static_cast<std::uint32_t>(words.size())).Raw(words)
        .U32(1).Raw(Vorsk::Testing::Encode(field))
        .U32(2).Raw(LayoutIdentityBytes(true, 1000)).Raw(LayoutIdentityBytes(false, 100))
        .U32(1).Raw(LayoutIdentityBytes(true, 1001));
    // 0xED closes the documents, and the sections follow in a fixed order. In the first term
    // operation, 0x46000005 joins the title bit 0x40000000, three positions as 3 << 25 =
    // 0x06000000, and document 5. The weight 0x0412 joins position class 1 as 0x0400, bold as
    // 0x10, and concept 2.
    body.U8(0xED);
    // Terms: 1 operation with a 3-byte code: document 5, 3 positions,
    // in the title, concept 2, bold, position class 1.
    body.U32(1).U32(3).U32(1).Narrow("kyto").U32(1).U32(0x46000005).U16(0x0412).U16(3).Raw("\x01\x02\x03");
    // Field terms: "@author" with one operation without code.
    body.U32(1).U32(0).U32(1).Narrow("@author").U32(1).Narrow("ada").U32(1).U32(5).U16(0).U16(0);
    // The presence list names the documents that have the field, here 5 and 6, without terms or
    // weights.
    body.U32(1).Narrow("@author").U32(2).U32(5).U32(6);
    // Spelling words are written in 16-bit units, unlike the narrow terms above.
    body.U32(1).Wide(u"kyto").U32(3);
    body.U32(1).U32(5).Raw(Vorsk::Testing::Bytes({0, 0, 0x40, 0x3F}));
    body.U32(1).U32(2).U16(3).U16(0);
    // The last four bytes hold the length of the whole trailer, themselves included: 4 + (2 + 4 +
    // 4) + 4 + 4 + 4 = 26. A reader can therefore find its start from the end of the file.
    const std::string trailer = LayoutBytes().U32(1).U16(3).U32(1).U32(1).U32(1).U32(9).U32(26).bytes;
    return {body.bytes, trailer};
}

TEST(SliceTransactionLayout, HandBuiltTransactionRoundTrip)
{
    const ScratchDirectory folder;
    const std::string name = Files::FileName(folder.Path(), 42);
    EXPECT_EQ(name.substr(name.size() - 20), "Index-0000000042.trn");
    Tolvan::CustomField field("Author", "author", std::string("Ada"),
                              Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD);
    const HandBuiltTransaction hand = HandBuilt(field);
    {
        KIETransaction journal(name, true);
        journal.Open(false);
        // Only the body goes through the journal's stream. The trailer is appended to the closed
        // file as plain bytes, so Close has to come first or the stream's remaining output would
        // not stand before it.
        journal.GetStream().Write(hand.body.data(), static_cast<std::uint32_t>(hand.body.size()));
        journal.Close();
        const std::string file = Vorsk::Testing::ReadFile(name);
        Vorsk::Testing::WriteFile(name, file + hand.trailer);
    }

    KIETransaction journal(name, true);
    journal.Open(true);
    // The length counts the body bytes as they were written to the stream, not the size of the
    // file.
    EXPECT_EQ(journal.GetBodyLength(), hand.body.size());
    const Trailer trailer = ReadTrailer(journal);
    ASSERT_EQ(trailer.Collections.size(), 1u);
    EXPECT_EQ(trailer.Collections.at(3), (CollectionCounts{1, 1}));
    EXPECT_EQ(trailer.SkippedIDs, std::vector<std::uint32_t>{9});
    // Encoding the trailer that was read must give the same 26 bytes, its length field included.
    EXPECT_EQ(EncodeTrailer(trailer), hand.trailer);

    DocumentRecord record;
    ASSERT_TRUE(ReadDocument(journal, record, true));
    EXPECT_EQ(record.DocumentID, 5u);
    EXPECT_TRUE(record.HasShingles);
    EXPECT_EQ(record.CollectionID, 3);
    EXPECT_EQ(record.OriginalSize, 1234u);
    EXPECT_EQ(record.Weight.GetTitleLength(), 1);
    EXPECT_EQ(record.Weight.GetSourceID(), 9);
    EXPECT_EQ(record.Weight.GetLinkRank(), 1.0f);
    // The record keeps the stored document and the word block in encoded form; they are decoded
    // only on request.
    EXPECT_EQ(DecompressBlock(record.StoredDocument), "stored document");
    const auto words = DecodeWordBlock(record.WordBlock);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].first, u"index");
    EXPECT_EQ(words[1].second, 255);
    ASSERT_EQ(record.CustomFields.size(), 1u);
    EXPECT_TRUE(record.CustomFields[0] == field);
    EXPECT_EQ(record.Access.Allowed.size(), 2u);
    EXPECT_TRUE(record.Access.Denied.contains(LayoutIdentity(true, 1001)));
    DocumentRecord end;
    // The false result means that the end tag was met and consumed. ReadSections depends on this,
    // since it starts with the byte right behind the tag.
    EXPECT_FALSE(ReadDocument(journal, end, true));
    const Sections sections = ReadSections(journal);
    // Nothing may remain: a section read too short would leave bytes here.
    EXPECT_EQ(journal.GetBytesLeft(), 0u);
    journal.Close();

    ASSERT_EQ(sections.Terms.size(), 1u);
    const TermOperationRecord& operation = sections.Terms[0].second.at(0);
    const Tolvan::RankingEngineTermDocWeight weight = UnpackTermWeight(operation.DocumentWord, operation.Weight);
    EXPECT_TRUE(weight.IsInTitle());
    EXPECT_EQ(weight.ConceptNumber(), 2);
    EXPECT_TRUE(weight.IsBold());
    EXPECT_EQ(weight.TermPosition(), 1);
    // The shift brings the five count bits down and the mask removes the title bit above them:
    // 0x46000005 >> 25 is 0x23, and 0x23 & 0x1F is 3.
    EXPECT_EQ((operation.DocumentWord >> 25) & 0x1F, 3u);
    EXPECT_EQ(sections.FieldTerms.at(0).first, "@author");
    EXPECT_EQ(sections.PresenceLists.at(0).second, (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(sections.SpellingWords.at(0).second, 3u);
    EXPECT_EQ(sections.RankChanges.at(0).second, 0.75f);
    EXPECT_EQ(sections.Deletions.at(0), (std::pair<std::uint32_t, std::uint16_t>(2, 3)));

    // Written back, the body is the hand-built bytes.
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    // The writing order is the reading order: documents, end tag, sections. The record still holds
    // its encoded blocks, so they go back unchanged.
    WriteDocument(stream, record, true);
    WriteEndOfDocuments(stream);
    WriteSections(stream, sections);
    EXPECT_EQ(Vorsk::Testing::Hex(out.Bytes()), Vorsk::Testing::Hex(hand.body));
}

// The buffered term list is byte for byte the stream-written one: terms
// of every length class (empty, short, one needing the long length),
// operations with and without positions, and enough of them to hand over
// several pieces.
TEST(SliceTransactionLayout, TheBufferedTermListIsTheWrittenOne)
{
    TermList terms;
    terms.push_back({"", {{7, 1, ""}}});
    // This term and the next have 65535 and 65534 bytes, the two largest lengths 16 bits can hold.
    // The second also has no operations at all.
    terms.push_back({std::string(0xFFFF, 'l'), {{8, 2, "\x01\x02"}}});
    terms.push_back({std::string(0xFFFE, 's'), {}});
    for (std::uint32_t t = 0; t < 3000; ++t) {
        // A term gets 0 to 22 operations, so every 23rd one has an empty list.
        std::vector<TermOperationRecord> operations;
        for (std::uint32_t d = 0; d < t % 23; ++d)
            operations.push_back({t << 8 | d, static_cast<std::uint16_t>(t * d),
                                  std::string(static_cast<std::size_t>((t + d) % 40), static_cast<char>(d))});
        terms.push_back({"term" + std::to_string(t), std::move(operations)});
    }
    Vorsk::ByteStreamBuf written;
    Vorsk::BinaryStream writtenStream(written);
    WriteTermList(writtenStream, terms);
    // Guards the test itself: a list that fitted in one piece would never make the buffer hand
    // over in the middle.
    ASSERT_GT(written.Bytes().size(), 2 * TermListBuffer::PIECE_SIZE);

    Vorsk::ByteStreamBuf buffered;
    Vorsk::BinaryStream bufferedStream(buffered);
    TermListBuffer buffer(bufferedStream);
    // The counts come before what they count: first the number of terms, then for each term its
    // name and number of operations, then exactly that many operations.
    buffer.Count(terms.size());
    for (const auto& [term, operations] : terms) {
        buffer.Term(term, operations.size());
        for (const TermOperationRecord& record : operations) {
            Tolvan::TransactionTermOperation operation{};
            operation.DocumentWord = record.DocumentWord;
            operation.Weight = record.Weight;
            operation.PositionsLength = static_cast<std::uint16_t>(record.Code.size());
            // The operation carries only a pointer and a length. The code bytes belong to terms,
            // which outlives the buffer, so the pointer stays valid until Finish.
            operation.Positions = reinterpret_cast<const std::uint8_t*>(record.Code.data());
            buffer.Operation(operation);
        }
    }
    // Part of the list is still waiting in the buffer here; Finish hands over the rest, and
    // without it the stream would end short.
    EXPECT_LT(buffered.Bytes().size(), written.Bytes().size());
    buffer.Finish();
    EXPECT_EQ(buffered.Bytes(), written.Bytes());
}

// The writer's order of a term list is std::string's (ascending unsigned
// bytes, a term before the longer terms it begins), whatever the terms'
// first eight bytes: shorter, equal, with zero bytes, with high bytes.
TEST(SliceTransactionLayout, TermsSortInTheListsOrder)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, which would end an ordinary literal. "\x80" is set apart
    // from "abc" because those letters are hex digits and would be read as part of the escape.
    std::vector<std::string> terms = {"",           "a",          "ab",          "ab\0"s,       "ab\0\0"s,
                                      "ab\x01",     "abcdefgh",   "abcdefgh\0"s, "abcdefghi",   "abcdefgi",
                                      "abcdefg",    "\xff",       "\xff\xff",    "\x80" "abc",     "zz",
                                      "Z",          "\0"s,        "\0\0"s,       "\0a"s,        "abcdefgh\xff"};
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        // Many share their first eight bytes, so the full compare decides.
        std::string term = i % 3 == 0 ? "prefix12" : "";
        // Up to 13 more bytes, also none. One byte in four is drawn from all 256 values and the
        // others from a, b and c, so long common beginnings are frequent.
        const std::size_t length = random() % 14;
        for (std::size_t k = 0; k < length; ++k)
            term.push_back(static_cast<char>(random() % 4 == 0 ? random() % 256 : 'a' + random() % 3));
        terms.push_back(term);
    }
    std::sort(terms.begin(), terms.end());
    // Equal terms have no defined order between them, so duplicates would make the position check
    // below ambiguous. unique removes only neighbours and needs the sort before it.
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    // The items point into terms, which must not grow from here on. The second value is the term's
    // position in std::string order, the place it must return to.
    std::vector<std::pair<const std::string*, std::size_t>> items;
    for (std::size_t i = 0; i < terms.size(); ++i)
        items.emplace_back(&terms[i], i);
    std::shuffle(items.begin(), items.end(), random);
    SortInTermListOrder(items);
    ASSERT_EQ(items.size(), terms.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i].second, i) << Vorsk::Testing::Hex(*items[i].first);
}

// Term operations read back from a compressed journal as they were
// written: position codes of every length around the reader's 4 KiB
// piece (none, short, one piece, one byte over, several pieces, the
// longest), many operations per term; a body cut inside an operation's
// fixed fields or inside its code ends in the end of data.
TEST(SliceTransactionLayout, TermOperationsReadBackWhateverTheirCodeLength)
{
    const ScratchDirectory folder;
    const std::string name = folder.File("Index-0000000007.trn");
    Sections sections;
    // 4095, 4096 and 4097 lie on both sides of the 4096-byte piece, and 0xFFFF is the longest code
    // a 16-bit length can give.
    const std::size_t lengths[] = {0, 1, 15, 16, 4095, 4096, 4097, 9000, 0xFFFF};
    for (std::size_t length : lengths) {
        std::vector<TermOperationRecord> operations;
        for (std::uint32_t d = 0; d < 3; ++d)
            operations.push_back({static_cast<std::uint32_t>(length) << 4 | d, static_cast<std::uint16_t>(0xF00D + d),
                                  std::string(length, static_cast<char>('a' + d))});
        sections.Terms.push_back({"code" + std::to_string(length), std::move(operations)});
    }
    // 500 terms with 40 operations each, whose codes have 0 to 4 bytes, so operations often
    // straddle the end of a piece.
    for (std::uint32_t t = 0; t < 500; ++t) {
        std::vector<TermOperationRecord> operations;
        for (std::uint32_t d = 0; d < 40; ++d)
            operations.push_back({t << 8 | d, static_cast<std::uint16_t>(t + d), std::string(d % 5, 'x')});
        sections.Terms.push_back({"many" + std::to_string(t), std::move(operations)});
    }
    for (const auto& [term, operations] : sections.Terms)
        for (const TermOperationRecord& operation : operations) {
            // The totals are written ahead of the terms and have to agree with them. Here the
            // count becomes 9 * 3 + 500 * 40 = 20027.
            ++sections.TermOperationCount;
            sections.TermCodeBytes += static_cast<std::uint32_t>(operation.Code.size());
        }
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    WriteEndOfDocuments(stream);
    WriteSections(stream, sections);
    const std::string body = out.Bytes();
    const auto writeJournal = [&](const std::string& bytes) {
        KIETransaction journal(name, true);
        journal.Open(false);
        journal.GetStream().Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        journal.Close();
        // An empty trailer is appended each time, so a cut body still comes with a readable
        // trailer and the failure can only arise in the body.
        Vorsk::Testing::WriteFile(name, Vorsk::Testing::ReadFile(name) + EncodeTrailer(Trailer()));
    };

    writeJournal(body);
    {
        KIETransaction journal(name, true);
        journal.Open(true);
        // The trailer is read before the body, as in the other tests.
        ReadTrailer(journal);
        DocumentRecord end;
        ASSERT_FALSE(ReadDocument(journal, end, false));
        const Sections read = ReadSections(journal);
        EXPECT_EQ(journal.GetBytesLeft(), 0u);
        EXPECT_TRUE(read.Terms == sections.Terms);
        EXPECT_EQ(read.TermOperationCount, sections.TermOperationCount);
        EXPECT_EQ(read.TermCodeBytes, sections.TermCodeBytes);
    }

    // The first term's list: tag, totals, term count, the term, its
    // operation count, then its first operation (8 fixed bytes, no code)
    // and the second (8 fixed bytes, no code).
    const std::size_t firstOperation = 1 + 8 + 4 + 2 + std::string("code0").size() + 4;
    // The term "code1": its operations' fixed bytes, then one code byte.
    const std::size_t secondTerm = firstOperation + 3 * 8 + 2 + std::string("code1").size() + 4;
    // firstOperation is 24 and secondTerm is 59. The cuts at 27 and 39 fall inside the fixed
    // fields of the first and second operation, the latter one byte before its end. The cut at 67
    // comes after the complete fixed fields of the first "code1" operation, just before its single
    // code byte. The last one halves the body.
    for (std::size_t cut : {firstOperation + 3, firstOperation + 8 + 7, secondTerm + 8, body.size() / 2}) {
        writeJournal(body.substr(0, cut));
        KIETransaction journal(name, true);
        journal.Open(true);
        ReadTrailer(journal);
        EXPECT_THROW(
            {
                DocumentRecord end;
                ReadDocument(journal, end, false);
                ReadSections(journal);
            },
            Vorsk::BinaryStreamGetEOFException)
            << cut;
    }
}

TEST(SliceTransactionLayout, EmptyTransactionHoldsTheEndTagAndSixSections)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    WriteEndOfDocuments(stream);
    WriteSections(stream, Sections());
    // The forty zero bytes are ten 32-bit numbers: two totals and a term count for the terms, the
    // same three for the field terms, and one count each for presence lists, spelling words, rank
    // changes and deletions.
    EXPECT_EQ(Vorsk::Testing::Hex(out.Bytes()), Vorsk::Testing::Hex("\xED" + std::string(40, '\0')));
    // Two empty counts and the trailer's own length, 12, which is the smallest trailer there is.
    EXPECT_EQ(Vorsk::Testing::Hex(EncodeTrailer(Trailer())),
              "00 00 00 00 00 00 00 00 0C 00 00 00");
}

TEST(SliceTransactionLayout, DamagedFilesEndInTheEndOfData)
{
    const ScratchDirectory folder;
    const std::string name = folder.File("Index-0000000001.trn");
    Tolvan::CustomField field("Author", "author", std::string("Ada"));
    const HandBuiltTransaction hand = HandBuilt(field);
    auto writeJournal = [&](const std::string& body, const std::string& trailer) {
        KIETransaction journal(name, true);
        journal.Open(false);
        journal.GetStream().Write(body.data(), static_cast<std::uint32_t>(body.size()));
        journal.Close();
        Vorsk::Testing::WriteFile(name, Vorsk::Testing::ReadFile(name) + trailer);
    };
    auto expectTrailerRefused = [&](const std::string& trailer) {
        writeJournal(hand.body, trailer);
        KIETransaction journal(name, true);
        journal.Open(true);
        // Opening succeeds even with a bad trailer; the refusal comes only when the trailer is
        // read.
        EXPECT_THROW(ReadTrailer(journal), Vorsk::BinaryStreamGetEOFException) << Vorsk::Testing::Hex(trailer);
    };
    // Lengths outside the file or below the smallest trailer; counts that
    // do not fit the trailer.
    expectTrailerRefused(LayoutBytes().U32(0).U32(0).U32(0x7FFFFFFF).bytes);
    // 8 is less than the 12 bytes of an empty trailer.
    expectTrailerRefused(LayoutBytes().U32(0).U32(0).U32(8).bytes);
    // Five collections need ten bytes each, and a trailer of 12 bytes has no room for them.
    expectTrailerRefused(LayoutBytes().U32(5).U32(0).U32(12).bytes);
    // 0x40000000 ids of four bytes come to 2^32, which wraps to 0 in 32-bit arithmetic, so a size
    // computed that way would seem to fit.
    expectTrailerRefused(LayoutBytes().U32(0).U32(0x40000000).U32(12).bytes);

    // The trailer reads without the body: a damaged body does not matter.
    writeJournal(hand.body, hand.trailer);
    std::string file = Vorsk::Testing::ReadFile(name);
    // Every bit of one byte near the start of the file is flipped, well ahead of the trailer that
    // is read from the end.
    file[20] = static_cast<char>(~file[20]);
    Vorsk::Testing::WriteFile(name, file);
    {
        KIETransaction journal(name, true);
        journal.Open(true);
        EXPECT_EQ(EncodeTrailer(ReadTrailer(journal)), hand.trailer);
    }

    // Sections whose counts claim more than the body holds.
    const std::string claims[] = {
        LayoutBytes().U8(0xED).U32(0x10000000).U32(0).bytes,
        LayoutBytes().U8(0xED).U32(0).U32(0).U32(0x20000000).bytes,
        LayoutBytes().U8(0xED).U32(0).U32(0).U32(1).Narrow("a").U32(0x01000000).bytes,
        LayoutBytes().U8(0xED).U32(5).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).bytes,
        LayoutBytes().U8(0xAD).U32(1).U8(0).U16(1).U32(0).Raw(std::string(15, '\0')).U32(0x7FFFFFFF).U32(0).bytes,
        LayoutBytes().U8(0x17).bytes,
    };
    // The claims are, in order: a huge total of term operations, a huge number of terms, one term
    // with 0x01000000 operations, a total of 5 with no operations following, a document with a
    // huge stored size, and a byte that is neither the document tag nor the end tag.
    for (const std::string& body : claims) {
        // Zero bytes follow each claim, so the data does not simply stop behind the count, and the
        // valid 12-byte trailer leaves only the body to be refused.
        writeJournal(body + std::string(40, '\0'), LayoutBytes().U32(0).U32(0).U32(12).bytes);
        KIETransaction journal(name, true);
        journal.Open(true);
        EXPECT_THROW(
            {
                DocumentRecord record;
                while (ReadDocument(journal, record, false)) {
                }
                ReadSections(journal);
            },
            Vorsk::BinaryStreamGetEOFException)
            << Vorsk::Testing::Hex(body);
    }
}

} // namespace
