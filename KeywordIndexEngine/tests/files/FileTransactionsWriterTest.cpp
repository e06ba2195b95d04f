// The transactions writer: document records, term operations and their
// position codes, fields, spelling words, rank changes and deletions as
// the transaction file holds them, documents added and deleted again,
// damaged converted streams, commit and recovery.

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/PreparedDocument.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include "../support/ConvertedDocumentWriter.h"

#include "VorskTestSupport.h"

#include <Tolvan/IndexStatistics.h>
#include <Tolvan/IndexedDocument.h>

#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskEliasDeltaCodes.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskFile/VorskPath.h>

#include <gtest/gtest.h>

namespace {

using namespace Tolvan::SliceTransactionLayout;
using Tolvan::FileTransactionsWriter;
using Tolvan::Testing::ConvertedDocument;
using Tolvan::Testing::ConvertedTerm;
using Vorsk::Testing::ScratchDirectory;

bool WriterFileExists(const std::string& path)
{
    return VorskFile::PathT<char>(path).IsFile();
}

// Keeps the comment and last progress of every closed entry.
class WriterTestLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        // The values are copied when the entry closes, so later checks see the final text and
        // progress without holding on to the entry.
        lines.emplace_back(entry->GetComment(), entry->GetProgress());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<std::pair<std::u16string, double>> lines;
};

// A transaction file read back whole.
struct WrittenTransaction {
    std::vector<DocumentRecord> documents;
    Sections sections;
    Trailer trailer;
    // The body, decompressed, and the same records written again.
    std::string body;
    // Equal to body when reader and writer agree on every byte: a field read wrongly or dropped
    // would show up as a difference here, even if no test looks at that field.
    std::string rewritten;
};

// A test takes a writer from Writer(), adds, deletes or ranks documents, calls PreCommit() and
// Commit(), and reads the file back with Read(). Map, statistics and log belong to the fixture, so
// a later writer of the same test sees the ids and counts left by the earlier ones.
class TransactionsWriter : public testing::Test {
protected:
    TransactionsWriter()
    {
        m_Config.SetIndexFilesPath(std::u16string(m_Folder.Path().begin(), m_Folder.Path().end()));
        m_Config.SetIDString(u"slice 1");
        m_Config.SetDocumentLevelSecurity(true);
        OpenMap();
    }

    // As a slice opens it: a map left with a prepared commit is recovered
    // by the writer's recovery first.
    void OpenMap(bool recovered = true)
    {
        // Released before the new map is made. A single assignment would construct the new map
        // first and have two of them open on the same folder for a moment.
        m_Map = nullptr;
        m_Map = new Tolvan::FileDocIdIndexId(m_Config, false);
        if (recovered)
            m_Map->RecoveryDone();
    }

    std::string Name(std::uint32_t sequence) const
    {
        return Tolvan::SliceTransactionFiles::FileName(m_Folder.Path(), sequence);
    }

    // The sequence number decides the file name, so a second transaction in one test needs another
    // number.
    Vorsk::SmartPtr<FileTransactionsWriter> Writer(std::uint32_t sequence = 1)
    {
        return new FileTransactionsWriter(m_Config, m_Map, Name(sequence), m_Statistics, m_StatisticsLock, m_Log);
    }

    // The blanks and the tab around the title are deliberate input: the stored document is
    // expected to hold "A title" without them. Size and collection are compared later as well.
    static Vorsk::SmartPtr<const Tolvan::Document> Make(const std::u16string& uri, std::uint16_t collection,
                                                        const ConvertedDocument& converted)
    {
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        document->URI(uri);
        document->Title(u"  A title \t");
        document->SetCollectionID(collection);
        document->SetSourceID(4);
        document->OriginalSize(4321);
        document->GenerateContextualExcerpt(true);
        Tolvan::Testing::SetConvertedDocument(*document, converted);
        return document;
    }

    static ConvertedDocument Words(std::initializer_list<const char*> terms)
    {
        ConvertedDocument converted;
        std::uint32_t position = 0;
        // A braced list is evaluated from left to right, so the second position already sees the
        // increment: the first term gets positions 0 and 11, the second 1 and 12. Both lists
        // ascend, as the stream requires.
        for (const char* term : terms)
            converted.Terms.push_back({term, 0x0003, {position++, position + 10}});
        converted.ShingleText = u"one two three four five";
        return converted;
    }

    // Reads the file by way of the journal, then takes the raw bytes apart a second time to obtain
    // the body. The order is fixed: trailer, records until ReadDocument() returns false, sections.
    // After that no byte of the body may be left.
    static WrittenTransaction Read(const std::string& path)
    {
        WrittenTransaction written;
        Tolvan::KIETransaction journal(path, true);
        journal.Open(true);
        written.trailer = ReadTrailer(journal);
        DocumentRecord record;
        while (ReadDocument(journal, record, true))
            written.documents.push_back(record);
        written.sections = ReadSections(journal);
        EXPECT_EQ(journal.GetBytesLeft(), 0u);
        journal.Close();

        std::string file = Vorsk::Testing::ReadFile(path);
        // The trailer stands uncompressed at the end of the file. Encoding it again gives its
        // length, which is needed to find where the compressed body stops.
        const std::string trailer = EncodeTrailer(written.trailer);
        EXPECT_EQ(file.substr(file.size() - trailer.size()), trailer);
        // The body lies between the first 12 bytes and the trailer: in a file of 1000 bytes with a
        // trailer of 50 it starts at offset 12 and is 938 bytes long.
        Vorsk::ByteStreamBuf input(file.substr(12, file.size() - 12 - trailer.size())), output;
        VorskCompression::ZLib(input, output, 1, 8, 15).Decompress();
        written.body = output.Bytes();
        Vorsk::ByteStreamBuf again;
        Vorsk::BinaryStream stream(again);
        // Must follow the order of the body, with the end mark between records and sections;
        // otherwise the comparison with body fails although every record was read correctly.
        for (const DocumentRecord& document : written.documents)
            WriteDocument(stream, document, true);
        WriteEndOfDocuments(stream);
        WriteSections(stream, written.sections);
        written.rewritten = again.Bytes();
        return written;
    }

    std::uint32_t PendingAdds(std::uint16_t collection) const
    {
        Tolvan::KeywordIndexEngineCollectionStatistics statistics;
        m_Statistics.GetCollectionStats(collection, statistics);
        return statistics.PendingDocumentsToAdd;
    }

    ScratchDirectory m_Folder;
    Tolvan::KeywordIndexEngineInternalConfig m_Config;
    Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> m_Map;
    // Writers receive the statistics and the lock by reference and change the counts, so these add
    // up over all transactions of one test.
    Tolvan::KeywordIndexEngineSliceStatistics m_Statistics;
    std::mutex m_StatisticsLock;
    Vorsk::SmartPtr<WriterTestLog> m_Log{new WriterTestLog};
};

// Index ids 10, 11 and 12 become in-slice ids 0, 1 and 2. Document 11 is deleted before the
// commit, and the rest of the test follows what remains of it: its record and its share of the
// spelling totals stay, its term and field operations go.
TEST_F(TransactionsWriter, DocumentsFieldsAndADocumentAddedThenDeleted)
{
    ConvertedDocument first = Words({"kyto", "index"});
    first.Sentences.emplace_back(u"A sentence.", 2, 7);
    first.Concepts.push_back(u"search");
    Tolvan::Testing::ConvertedField author{
        Tolvan::CustomField("Author", "Author", std::string("Ada"),
                            Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD |
                                Tolvan::CustomField::STATE_INCLUDE_IN_RESULTS),
        {{"ada", 0, {0}}},
        {{"ada_!", 0, {0}}}};
    first.Fields.push_back(author);
    first.Fields.push_back({Tolvan::CustomField("Pages", "Pages", std::int32_t{12},
                                                Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD),
                            {},
                            {}});
    first.SpellingWords = {{u"kyto", 300}, {u"index", 0}, {u"once", 1}};
    first.Pairs.push_back({"kyto_index", 0x0001, {0}});
    ConvertedDocument second = Words({"index", "zebra"});
    second.Fields.push_back(author);
    second.SpellingWords = {{u"kyto", 2}};

    const auto writer = Writer();
    EXPECT_EQ(writer->AddDocument(Make(u"file:///a", 1, first), 10), 0u);
    EXPECT_EQ(writer->AddDocument(Make(u"file:///b", 1, second), 11), 1u);
    EXPECT_EQ(writer->AddDocument(Make(u"file:///c", 2, Words({"other"})), 12), 2u);
    EXPECT_EQ(PendingAdds(1), 2u);
    // Index id 11 was added by this same transaction, so the pending additions of collection 1
    // drop from 2 to 1. Index id 99 is unknown to the map and must leave no deletion behind.
    writer->DeleteDocuments({{11, 1}, {99, 1}});
    EXPECT_EQ(PendingAdds(1), 1u);
    EXPECT_TRUE(WriterFileExists(Name(1) + ".ttp"));
    writer->PreCommit();
    EXPECT_TRUE(WriterFileExists(Name(1) + ".trc"));
    // Between PreCommit() and Commit() the ".trc" is what marks the folder as needing recovery;
    // once Commit() is through, the answer must turn to false.
    EXPECT_TRUE(FileTransactionsWriter::CheckForRecovery(m_Config));
    writer->Commit();
    EXPECT_FALSE(FileTransactionsWriter::CheckForRecovery(m_Config));
    EXPECT_EQ(m_Statistics.GetPendingTransactions(), 1u);
    ASSERT_EQ(m_Log->lines.size(), 1u);
    // The three additions include the document that was deleted again, and the one deletion is
    // that document; the unknown index id 99 is not counted.
    EXPECT_EQ(m_Log->lines[0].first,
              u"[slice 1] Transaction Index-0000000001.trn written. (3 documents to add; 1 documents to delete)");

    const WrittenTransaction written = Read(Name(1));
    EXPECT_EQ(Vorsk::Testing::Hex(written.rewritten), Vorsk::Testing::Hex(written.body));
    // Every record stays in the body; the deleted one is skipped.
    ASSERT_EQ(written.documents.size(), 3u);
    EXPECT_EQ(written.trailer.SkippedIDs, std::vector<std::uint32_t>{1});
    // Collection 1 had two additions, less the skipped one. The deletion count stays 0 because the
    // document was not in the index before this transaction.
    EXPECT_EQ(written.trailer.Collections.at(1), (CollectionCounts{1, 0}));
    EXPECT_EQ(written.trailer.Collections.at(2), (CollectionCounts{1, 0}));

    const DocumentRecord& a = written.documents[0];
    EXPECT_EQ(a.DocumentID, 0u);
    EXPECT_TRUE(a.HasShingles);
    EXPECT_EQ(a.CollectionID, 1);
    EXPECT_EQ(a.OriginalSize, 4321u);
    // Only the field that makes no text terms stays with the record.
    ASSERT_EQ(a.CustomFields.size(), 1u);
    EXPECT_EQ(a.CustomFields[0].GetFieldName(), "Pages");
    EXPECT_EQ(a.CustomFields[0].GetIdxFieldName(), "@Pages");
    // The stored document is a compressed block inside the record, so it is unpacked and loaded on
    // its own to see what the index would later return.
    Vorsk::ByteStreamBuf stored(DecompressBlock(a.StoredDocument));
    Vorsk::BinaryStream storedStream(stored);
    Tolvan::IndexedDocument indexed(99);
    indexed.Load(storedStream);
    EXPECT_EQ(indexed.GetTitle(), u"A title");
    EXPECT_EQ(indexed.GetURI(), "file:///a");
    EXPECT_EQ(indexed.GetConcepts(), std::vector<std::u16string>{u"search"});
    EXPECT_FALSE(indexed.GetSkipSentencesScoring());
    // The block keeps the words in the order they were given. The byte agrees with the count less
    // one, capped at 256: 1 gives 0 and 300 gives 255. A count of 0 also gives 255 and enters the
    // totals below as 256.
    const auto words = DecodeWordBlock(a.WordBlock);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].second, 255); // 300 occurrences
    EXPECT_EQ(words[1].second, 255); // 0 occurrences
    EXPECT_EQ(words[2].second, 0);

    // Terms: the deleted document's operations are gone, "zebra" with them.
    const Sections& sections = written.sections;
    // The low 24 bits of DocumentWord are the in-slice id, and 1 belongs to the deleted document.
    // The names are collected in file order, so the comparison below also proves that terms are
    // sorted.
    std::vector<std::string> terms;
    for (const auto& [term, operations] : sections.Terms) {
        terms.push_back(term);
        for (const TermOperationRecord& operation : operations)
            EXPECT_NE(operation.DocumentWord & 0xFFFFFF, 1u) << term;
    }
    EXPECT_EQ(terms, (std::vector<std::string>{"index", "kyto", "kyto_index", "other"}));
    // One operation for each of the four terms. "index" occurred in both of the first documents,
    // but the operation of the deleted one is gone.
    EXPECT_EQ(sections.TermOperationCount, 4u);
    ASSERT_EQ(sections.FieldTerms.size(), 1u);
    // Field names are in lower case here, while the record above keeps "@Pages" as it was written.
    // The two operations are "ada" and the pair "ada_!", both of document 0.
    EXPECT_EQ(sections.FieldTerms[0].first, "@author");
    EXPECT_EQ(sections.FieldTerms[0].second.size(), 2u);
    EXPECT_EQ(sections.FieldOperationCount, 2u);
    // "@pages" has a presence list although the field makes no terms. The deleted document had an
    // author too, yet "@author" lists document 0 alone.
    EXPECT_EQ(sections.PresenceLists,
              (std::vector<std::pair<std::string, std::vector<std::uint32_t>>>{{"@author", {0}}, {"@pages", {0}}}));
    // Spelling totals: 256 + 2 for kyto (the deleted document's included).
    EXPECT_EQ(sections.SpellingWords,
              (std::vector<std::pair<std::u16string, std::uint32_t>>{{u"index", 256}, {u"kyto", 258}, {u"once", 1}}));
    // A document added and deleted in one transaction is dealt with by the skipped ids, so no
    // deletion is written for it.
    EXPECT_TRUE(sections.Deletions.empty());
}

TEST_F(TransactionsWriter, APreparedDocumentIsWrittenAsItsStreamWouldBe)
{
    // Terms, a long position list, a string field with its terms and word
    // pairs, a number field, sentences, concepts, spelling words, shingles.
    ConvertedDocument rich = Words({"kyto", "index", "prepared"});
    // Words() gave "kyto" positions 0 and 11, so going on from 100 in steps of 3 up to 9097 keeps
    // the list ascending, 3002 positions in all.
    for (std::uint32_t position = 0; position < 3000; ++position)
        rich.Terms[0].Positions.push_back(100 + position * 3);
    rich.Sentences.emplace_back(u"A sentence.", 2, 7);
    rich.Concepts.push_back(u"search");
    rich.Fields.push_back({Tolvan::CustomField("Author", "Author", std::string("Ada"),
                                               Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD |
                                                   Tolvan::CustomField::STATE_INCLUDE_IN_RESULTS),
                           {{"ada", 0, {0}}},
                           {{"ada_!", 0, {0}}}});
    rich.Fields.push_back(
        {Tolvan::CustomField("Pages", "Pages", std::int32_t{12}, Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD), {}, {}});
    rich.SpellingWords = {{u"kyto", 300}, {u"index", 0}};
    rich.Pairs.push_back({"kyto_index", 0x0001, {0}});
    const std::vector<Vorsk::SmartPtr<const Tolvan::Document>> documents = {
        Make(u"file:///rich", 1, rich), Make(u"file:///plain", 2, Words({"plain"})), Make(u"file:///empty", 1, {})};

    // The same documents through a slice reading each stream, and through
    // two slices given the forms read once beforehand.
    const auto written = [&](bool prepared, const std::vector<Vorsk::SmartPtrToConst<Tolvan::PreparedDocument>>& forms) {
        // Each run has its own folder, map, statistics and lock but the same sequence number and
        // index ids. In-slice ids therefore start from 0 every time and the files can be compared
        // byte for byte.
        ScratchDirectory folder;
        Tolvan::KeywordIndexEngineInternalConfig config;
        config.SetIndexFilesPath(std::u16string(folder.Path().begin(), folder.Path().end()));
        config.SetIDString(u"slice 1");
        config.SetDocumentLevelSecurity(true);
        Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> map(new Tolvan::FileDocIdIndexId(config, false));
        map->RecoveryDone();
        Tolvan::KeywordIndexEngineSliceStatistics statistics;
        std::mutex lock;
        const std::string name = Tolvan::SliceTransactionFiles::FileName(folder.Path(), 1);
        Vorsk::SmartPtr<FileTransactionsWriter> writer(
            new FileTransactionsWriter(config, map, name, statistics, lock, m_Log));
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const std::uint32_t id = prepared ? writer->AddDocument(*documents[i], 20 + i, *forms[i])
                                              : writer->AddDocument(documents[i], 20 + i);
            EXPECT_EQ(id, i);
        }
        // Deletes the plain document, in-slice id 1, so that the removal of its operations is
        // compared on both ways in as well.
        writer->DeleteDocuments({{21, 2}});
        writer->PreCommit();
        writer->Commit();
        return Vorsk::Testing::ReadFile(name);
    };
    std::vector<Vorsk::SmartPtrToConst<Tolvan::PreparedDocument>> forms;
    for (const auto& document : documents)
        forms.push_back(Tolvan::PreparedDocument::Read(*document));
    const std::string read = written(false, {});
    // Without this check two empty results would count as equal.
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(Vorsk::Testing::Hex(written(true, forms)), Vorsk::Testing::Hex(read));
    // The second run uses the same forms again: adding a prepared document must leave it
    // unchanged, since several slices may share it.
    EXPECT_EQ(Vorsk::Testing::Hex(written(true, forms)), Vorsk::Testing::Hex(read));
}

TEST_F(TransactionsWriter, ADamagedStreamFailsItsPreparation)
{
    ConvertedDocument converted = Words({"kyto"});
    // Equal neighbours are a gap of 0, and positions have to ascend strictly.
    converted.Terms[0].Positions = {5, 5};
    const auto document = Make(u"file:///damaged", 1, converted);
    EXPECT_THROW(Tolvan::PreparedDocument::Read(*document), VorskCompression::CompressionCorruptedStreamException);
}

TEST_F(TransactionsWriter, PositionCodesAndTheirCount)
{
    ConvertedDocument converted;
    converted.Terms.push_back({"thirtyone", 0, {}});
    converted.Terms.push_back({"thirtytwo", 0, {}});
    converted.Terms.push_back({"many", 0x0021, {}});
    // The five count bits of DocumentWord hold at most 31. A list of 31 positions shows its count
    // there, while 32 no longer fits and is expected as 0, the same as for any longer list.
    for (std::uint32_t i = 0; i < 31; ++i)
        converted.Terms[0].Positions.push_back(i);
    for (std::uint32_t i = 0; i < 32; ++i)
        converted.Terms[1].Positions.push_back(i);
    // Gaps of about 50000 take about 27 bits each: far over 65535 bytes.
    for (std::uint32_t i = 0; i < 40000; ++i)
        converted.Terms[2].Positions.push_back(i * 50000 + (i % 7));
    const auto writer = Writer();
    writer->AddDocument(Make(u"file:///p", 1, converted), 1);
    writer->PreCommit();
    writer->Commit();

    const WrittenTransaction written = Read(Name(1));
    std::map<std::string, TermOperationRecord> operations;
    // A single document was added, so each term has exactly one operation; at() throws if a list
    // is empty.
    for (const auto& [term, list] : written.sections.Terms)
        operations[term] = list.at(0);
    EXPECT_EQ((operations["thirtyone"].DocumentWord >> 25) & 0x1F, 31u);
    EXPECT_EQ((operations["thirtytwo"].DocumentWord >> 25) & 0x1F, 0u);
    const TermOperationRecord& many = operations["many"];
    EXPECT_EQ((many.DocumentWord >> 25) & 0x1F, 0u);
    EXPECT_TRUE(many.DocumentWord & (1u << 30));
    EXPECT_TRUE(many.DocumentWord & (1u << 31));
    // The code of one operation is cut to fit 65535 bytes. The lower bound makes sure the cut
    // comes close to that limit and does not throw away more positions than it must.
    EXPECT_LE(many.Code.size(), 65535u);
    EXPECT_GT(many.Code.size(), 60000u);
    Vorsk::ByteStreamBuf code(many.Code);
    VorskCompression::BitsReaderWriter bits(&code);
    Vorsk::FastVector<std::uint32_t> decoded;
    VorskCompression::EliasDeltaCodes::Uncompress(bits, true, decoded);
    // At about 27 bits a gap, 65535 bytes hold roughly 19400 of the 40000 positions. The bounds
    // are wide; what matters is that the list was cut and still holds a good part.
    ASSERT_GT(decoded.size(), 1000u);
    ASSERT_LT(decoded.size(), 40000u);
    // What is left after the cut must be the beginning of the original list, with no broken value
    // at its end.
    for (std::uint32_t i = 0; i < decoded.size(); ++i)
        ASSERT_EQ(decoded[i], converted.Terms[2].Positions[i]) << i;
    EXPECT_EQ(written.sections.TermCodeBytes,
              operations["thirtyone"].Code.size() + operations["thirtytwo"].Code.size() + many.Code.size());
}

TEST_F(TransactionsWriter, RanksSortedAndTheLaterWins)
{
    {
        // The first transaction gives index ids 10 to 13 the in-slice ids 0 to 3, which the
        // expected rank changes refer to.
        const auto writer = Writer();
        for (std::uint32_t id = 10; id < 14; ++id)
            writer->AddDocument(Make(u"file:///r" + std::u16string(1, char16_t(u'0' + id - 10)), 1, Words({"r"})),
                                id);
        writer->PreCommit();
        writer->Commit();
    }
    const auto writer = Writer(2);
    Vorsk::FastVector<Tolvan::RankChange> ranks;
    ranks.push_back({12, 0.5f});
    ranks.push_back({10, 0.25f});
    // Unknown to the map, so it must be missing from the result. The change after it repeats index
    // id 12, which tests the later value winning inside one call.
    ranks.push_back({99, 9.0f});
    ranks.push_back({12, 0.75f});
    writer->UpdateDocumentsRank(ranks);
    // The list is emptied and filled again before PreCommit(), so the changes of the first call
    // must not depend on it. Index id 10 then appears a second time, and 2.0 has to replace 0.25
    // across the two calls.
    ranks.clear();
    ranks.push_back({13, 1.0f});
    ranks.push_back({10, 2.0f});
    writer->UpdateDocumentsRank(ranks);
    writer->PreCommit();
    writer->Commit();

    // A rank-only transaction: no record, no collection in the trailer.
    const WrittenTransaction written = Read(Name(2));
    EXPECT_EQ(Vorsk::Testing::Hex(written.rewritten), Vorsk::Testing::Hex(written.body));
    EXPECT_TRUE(written.documents.empty());
    EXPECT_TRUE(written.trailer.Collections.empty());
    EXPECT_EQ(written.sections.RankChanges,
              (std::vector<std::pair<std::uint32_t, float>>{{0, 2.0f}, {2, 0.75f}, {3, 1.0f}}));
}

TEST_F(TransactionsWriter, DeletionsAndEmptyTransactions)
{
    {
        // A writer that was given no work must leave neither a file nor a log entry, even though
        // both commit calls are made.
        const auto writer = Writer();
        writer->PreCommit();
        writer->Commit();
        EXPECT_FALSE(WriterFileExists(Name(1) + ".ttp"));
        EXPECT_FALSE(WriterFileExists(Name(1)));
        EXPECT_TRUE(m_Log->lines.empty());
    }
    {
        const auto writer = Writer(2);
        writer->AddDocument(Make(u"file:///d1", 3, Words({"d"})), 20);
        writer->AddDocument(Make(u"file:///d2", 4, Words({"d"})), 21);
        writer->PreCommit();
        writer->Commit();
    }
    const auto writer = Writer(3);
    // Given in descending order and with index id 20 twice. The file must hold each deletion once,
    // sorted by in-slice id, as 0 in collection 3 and 1 in collection 4.
    writer->DeleteDocuments({{21, 4}, {20, 3}});
    writer->DeleteDocuments({{20, 3}});
    writer->PreCommit();
    writer->Commit();
    const WrittenTransaction written = Read(Name(3));
    EXPECT_EQ(written.sections.Deletions, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{0, 3}, {1, 4}}));
    // No additions and one deletion: the repeated request for index id 20 must not be counted
    // twice.
    EXPECT_EQ(written.trailer.Collections.at(3), (CollectionCounts{0, 1}));
    Tolvan::KeywordIndexEngineCollectionStatistics statistics;
    m_Statistics.GetCollectionStats(4, statistics);
    EXPECT_EQ(statistics.PendingDocumentsToDelete, 1u);
}

TEST_F(TransactionsWriter, ADamagedStreamLeavesNoTrace)
{
    const auto writer = Writer();
    writer->AddDocument(Make(u"file:///ok", 1, Words({"fine"})), 1);
    const std::string whole = Tolvan::Testing::ConvertedStreamBytes(Words({"broken", "stream"}));
    // Cuts after two bytes, in the middle and three bytes before the end, so reading fails early,
    // halfway and after nearly all of the document was taken in. Which exception comes depends on
    // the cut, so any is accepted.
    for (const std::size_t cut : {std::size_t{2}, whole.size() / 2, whole.size() - 3}) {
        Vorsk::SmartPtr<Tolvan::Document> damaged(new Tolvan::Document);
        damaged->SetCollectionID(1);
        Tolvan::Testing::SetConvertedStream(*damaged, whole.substr(0, cut));
        EXPECT_ANY_THROW(writer->AddDocument(damaged, 2)) << cut;
    }
    // Positions that do not ascend are damaged too.
    ConvertedDocument descending = Words({"late"});
    descending.Terms[0].Positions = {5, 4};
    EXPECT_THROW(writer->AddDocument(Make(u"file:///down", 1, descending), 2),
                 VorskCompression::CompressionCorruptedStreamException);
    // These positions do ascend, yet the largest 32-bit value is expected to be refused as damage
    // too.
    descending.Terms[0].Positions = {0, 0xFFFFFFFF};
    EXPECT_THROW(writer->AddDocument(Make(u"file:///far", 1, descending), 2),
                 VorskCompression::CompressionCorruptedStreamException);
    // The five failed attempts took no in-slice id: the next one is still 1, index id 2 is
    // unmapped and the pending count covers the good document alone.
    EXPECT_EQ(m_Map->GetCurrentDocId(), 1u);
    EXPECT_EQ(m_Map->GetDocId(2), Tolvan::FileDocIdIndexId::NO_DOCUMENT);
    EXPECT_EQ(PendingAdds(1), 1u);
    // A document without a converted stream is not added either.
    EXPECT_EQ(writer->AddDocument(new Tolvan::Document, 3), FileTransactionsWriter::NOT_ADDED);
    // Gets in-slice id 1 directly after the first document, so neither the exceptions nor the
    // refused document left a gap.
    EXPECT_EQ(writer->AddDocument(Make(u"file:///ok2", 1, Words({"fine"})), 4), 1u);
    writer->PreCommit();
    writer->Commit();
    const WrittenTransaction written = Read(Name(1));
    // Terms such as "broken" or "late", read before a failure was noticed, must not reach the
    // file. "fine" has one operation from each of the two good documents.
    ASSERT_EQ(written.sections.Terms.size(), 1u);
    EXPECT_EQ(written.sections.Terms[0].first, "fine");
    EXPECT_EQ(written.sections.Terms[0].second.size(), 2u);
}

TEST_F(TransactionsWriter, RecoveryPromotesOrRollsBack)
{
    // The promoted transaction comes first. The second round goes on with the map that recovery
    // left behind, so DoRecovery() also has to leave the map ready for a new writer.
    for (const bool commitPending : {true, false}) {
        SCOPED_TRACE(commitPending);
        const std::uint32_t sequence = commitPending ? 1 : 2;
        {
            // The writer goes out of scope after PreCommit() without a commit, which leaves the
            // ".trc" and the prepared map on disk as a stopped process would.
            const auto writer = Writer(sequence);
            writer->AddDocument(Make(u"file:///x", 1, Words({"x"})), 100 + sequence);
            writer->PreCommit();
        }
        // A transaction being written when the process stopped.
        Tolvan::KIETransaction abandoned(Name(sequence + 10) + ".ttp", true);
        abandoned.Open(false);
        // Any content will do: a ".ttp" has to be deleted whether the commit is pending or not.
        abandoned.GetStream() << std::uint32_t{7};
        // Opens the map from disk again and leaves out RecoveryDone(), because resolving the
        // prepared commit is the task of DoRecovery().
        OpenMap(false);
        EXPECT_TRUE(FileTransactionsWriter::CheckForRecovery(m_Config));
        m_Log->lines.clear();
        FileTransactionsWriter::DoRecovery(m_Config, m_Map, commitPending, m_Log);
        EXPECT_FALSE(FileTransactionsWriter::CheckForRecovery(m_Config));
        EXPECT_FALSE(WriterFileExists(Name(sequence + 10) + ".ttp"));
        EXPECT_EQ(WriterFileExists(Name(sequence)), commitPending);
        // File and map must go the same way: index id 101 is found after the promotion, and index
        // id 102 is unknown after the rollback.
        EXPECT_EQ(m_Map->GetDocId(100 + sequence) != Tolvan::FileDocIdIndexId::NO_DOCUMENT, commitPending);
        ASSERT_EQ(m_Log->lines.size(), 1u);
        EXPECT_EQ(m_Log->lines[0].first,
                  commitPending
                      ? u"[slice 1] The state of the transaction writer is invalid. Proceeding with recovery..."
                      : u"[slice 1] The state of the transaction writer is invalid. Proceeding with rollback...");
        EXPECT_EQ(m_Log->lines[0].second, 0.8);
    }
    // Nothing to recover: no entry.
    m_Log->lines.clear();
    // commitPending is true here, but with no ".trc" or ".ttp" left there is nothing to act on.
    FileTransactionsWriter::DoRecovery(m_Config, m_Map, true, m_Log);
    EXPECT_TRUE(m_Log->lines.empty());
}

} // namespace

namespace {

TEST_F(TransactionsWriter, ALargeTermListReadsBackWhole)
{
    // Over a MiB of term list, which the journal deflates in pieces on its
    // worker threads: the reader finds every term and operation, and the
    // body is exactly what the records read back encode to.
    std::vector<std::string> names;
    // The products are all different and far below the 32-bit limit, the largest being 399 * 7919
    // = 3159681, so the 400 names are distinct.
    for (std::uint32_t t = 0; t < 400; ++t)
        names.push_back("term" + std::to_string(t * 7919u) + "x");
    const auto writer = Writer();
    std::size_t added = 0;
    for (std::uint32_t d = 1; d <= 300; ++d) {
        ConvertedDocument converted;
        // 31 is prime to 400: each document's terms are distinct.
        for (std::uint32_t t = 0; t < 400; ++t)
            if ((t + d) % 3 != 0)
                converted.Terms.push_back({names[(t * 31 + d) % 400], 0x0003, {t, t + d, t + 2 * d}});
        // Every third t is left out, so a document has 266 or 267 terms; over the 300 documents
        // that makes 80000 operations for the file to account for.
        added += converted.Terms.size();
        converted.ShingleText = u"one two three";
        const std::string uri = "file:///large/" + std::to_string(d);
        writer->AddDocument(Make(std::u16string(uri.begin(), uri.end()), 1, converted), d);
    }
    writer->PreCommit();
    writer->Commit();

    const WrittenTransaction written = Read(Name(1));
    // Guards the test itself: with less data than this the term list might no longer be deflated
    // in several pieces.
    EXPECT_GT(written.body.size(), 1048576u);
    // Compared as a plain condition, so a failure does not print two strings of over a MiB.
    EXPECT_TRUE(written.body == written.rewritten);
    EXPECT_EQ(written.documents.size(), 300u);
    EXPECT_EQ(written.sections.Terms.size(), 400u);
    std::size_t operations = 0;
    for (const auto& [term, list] : written.sections.Terms)
        operations += list.size();
    // Together with the 400 terms this shows that nothing was lost or doubled where the pieces
    // join.
    EXPECT_EQ(operations, added);
}

} // namespace
