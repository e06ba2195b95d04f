// The transactions reader: transactions written by the writer applied to
// every store of a slice and checked against a model of the documents;
// skipped ids, stops at each phase, the recovery of ".trd" and ".trb"
// files, kept transactions, field values kept out of the rotated lexicon,
// failures of the term thread and damaged files.

#include "TransactionReaderTestSupport.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include "../support/ConvertedDocumentWriter.h"

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"

#include <Tolvan/Document.h>
#include <Tolvan/IndexStatistics.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <stdexcept>

namespace {

using ReaderTest::ReaderFileExists;
using ReaderTest::ReaderTestSlice;
using Tolvan::FileTransactionsReader;
using Tolvan::Testing::ConvertedDocument;
using Vorsk::Testing::ScratchDirectory;

// Keeps what the reader logs so that a test can look at it afterwards: the text of an entry when
// it is added, and its text with the progress reached when it is closed. Entries may come from
// more than one thread, so both vectors are filled under one lock.
class ReaderTestLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard lock(m_Lock);
        added.push_back(entry->GetComment());
    }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard lock(m_Lock);
        closed.emplace_back(entry->GetComment(), entry->GetProgress());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    bool Mentions(const std::u16string& text) const
    {
        for (const std::u16string& line : added)
            if (line.find(text) != std::u16string::npos)
                return true;
        return false;
    }

    std::vector<std::u16string> added;
    std::vector<std::pair<std::u16string, double>> closed;

private:
    std::mutex m_Lock;
};

// What one document holds, and what became of it.
struct ReaderModelDocument {
    std::uint16_t Collection = 0;
    std::map<std::string, std::uint32_t> Words; // word -> occurrences
    bool Shingles = false;
    std::u16string Reader;
    std::string Author;
    bool Applied = false; // reached the stores (not skipped)
    // Implies Applied: a document skipped by its own transaction starts with both false, and a
    // later deletion clears only this one.
    bool Live = false;
};

// Runs the reader against a model of the documents. Write makes a transaction file and notes its
// changes in m_Written, Apply gives the file to the reader, Applied moves the changes into
// m_Model, and Check compares the stores with that model. Applied belongs after the reader has
// really committed the file; until then Check expects the state before the transaction, which is
// how the tests prove a rollback. Check does not compare ranks, so tests that set them read the
// link rank themselves.
class TransactionsReader : public testing::Test {
protected:
    TransactionsReader()
    {
        m_Config.SetIndexFilesPath(std::u16string(m_Folder.Path().begin(), m_Folder.Path().end()));
        m_Config.SetIDString(u"slice 7");
        m_Config.SetDocumentLevelSecurity(true);
        m_Config.SetEnableWildcards(true);
        m_Config.SetEnableWordCorrectorLexicon(true);
        m_Map = new Tolvan::FileDocIdIndexId(m_Config, false);
        m_Map->RecoveryDone();
        Open();
    }
    ~TransactionsReader() override { Close(); }

    // Building the reader also runs the recovery of files left by an interrupted transaction, so
    // after Open a ".trd" or ".trb" file has already been dealt with, without a call of Apply.
    void Open()
    {
        m_Slice = std::make_unique<ReaderTestSlice>(m_Config);
        m_Reader = new FileTransactionsReader(*m_Slice, m_Slice->GetStores(), m_Config, m_Stop, m_Log);
    }
    void Close()
    {
        // The reader was built on references into the slice and its stores, so it has to go before
        // the slice does.
        m_Reader = nullptr;
        m_Slice.reset();
    }
    void Reopen()
    {
        Close();
        // Tests raise the flag from a hook and leave it up; a new reader must not start with a
        // stop already asked for. The hooks need no clearing here, as they belong to the slice
        // that Close has just destroyed.
        m_Stop = false;
        Open();
    }

    // Document `n`: words "w<k>" for a few k derived from n, occurring
    // 1 + (n + k) % 3 times; every third document has shingles, fields and
    // rights follow n.
    ReaderModelDocument Describe(std::uint32_t n) const
    {
        ReaderModelDocument document;
        document.Collection = static_cast<std::uint16_t>(1 + n % 3);
        // The six words of a document differ, since k * 5 gives different remainders of 23 for k
        // from 0 to 5. For n = 1 they are w7, w12, w17, w22, w4 and w9, occurring 2, 3, 1, 2, 3
        // and 1 times. With only 23 such words, documents share them, so postings of one word span
        // several transactions.
        for (std::uint32_t k = 0; k < 6; ++k)
            document.Words["w" + std::to_string((n * 7 + k * 5) % 23)] = 1 + (n + k) % 3;
        // A word no other document has, which lets a test follow or fail exactly one document.
        document.Words["doc" + std::to_string(n)] = 1;
        document.Shingles = n % 3 == 0;
        document.Reader = u"group" + std::u16string(1, char16_t(u'a' + n % 4));
        document.Author = "author" + std::to_string(n % 5);
        return document;
    }

    // Builds the converted document that a model describes, so that the counts Check expects are
    // the ones written. The same count goes into the term positions and into the spelling words,
    // from which the word corrector totals come.
    Vorsk::SmartPtr<const Tolvan::Document> Make(std::uint32_t n, const ReaderModelDocument& model) const
    {
        ConvertedDocument converted;
        std::uint32_t position = 0;
        for (const auto& [word, count] : model.Words) {
            Tolvan::Testing::ConvertedTerm term{word, 0x0001, {}};
            // Positions run on through all words in map order, so no two occurrences share one.
            // For n = 1, "doc1" takes 0, "w12" takes 1 to 3 and "w17" takes 4.
            for (std::uint32_t i = 0; i < count; ++i)
                term.Positions.push_back(position++);
            converted.Terms.push_back(term);
            converted.SpellingWords.emplace_back(std::u16string(word.begin(), word.end()), count);
        }
        if (model.Shingles)
            converted.ShingleText = u"one two three four five six";
        // The author is given both as the field's value and as a term of that field; Check looks
        // it up there, and makes sure that it does not turn up among the rotated words.
        converted.Fields.push_back(
            {Tolvan::CustomField("Author", "Author", model.Author,
                                 Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD |
                                     Tolvan::CustomField::STATE_INCLUDE_IN_RESULTS),
             {{model.Author, 0, {0}}},
             {}});
        converted.Fields.push_back({Tolvan::CustomField("Pages", "Pages", static_cast<std::int32_t>(n),
                                                        Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD),
                                    {},
                                    {}});
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        const std::string uri = "file:///doc/" + std::to_string(n);
        document->URI(std::u16string(uri.begin(), uri.end()));
        document->Title(u"Document");
        document->SetCollectionID(model.Collection);
        document->SetSourceID(1);
        document->OriginalSize(1000 + n);
        Tolvan::SecurityAccess access;
        access.Allowed.insert(VorskSecurity::NetworkID(model.Reader, u"test"));
        document->DocumentSecurity(access);
        Tolvan::Testing::SetConvertedDocument(*document, converted);
        return document;
    }

    struct Transaction {
        std::vector<std::uint32_t> add;     // document numbers
        std::vector<std::uint32_t> remove;  // document numbers
        std::vector<std::pair<std::uint32_t, float>> ranks;
    };

    // Writes one transaction file; returns its name.
    std::string Write(const Transaction& transaction)
    {
        // The number follows from the files in the folder, so a transaction still waiting is not
        // overwritten. m_Written is keyed by the name, which may therefore come back only after
        // Applied has removed its entry.
        const std::uint32_t sequence = Tolvan::SliceTransactionFiles::NextSequenceNumber(m_Folder.Path());
        const std::string name = Tolvan::SliceTransactionFiles::FileName(m_Folder.Path(), sequence);
        Vorsk::SmartPtr<Tolvan::FileTransactionsWriter> writer(
            new Tolvan::FileTransactionsWriter(m_Config, m_Map, name, m_Statistics, m_StatisticsLock, m_Log));
        // Known before the first AddDocument, so that a document both added and removed here is
        // modelled as skipped: adding 2, 3, 4 and removing 3 leaves 3 with Applied and Live false,
        // while 2 and 4 have both true.
        std::set<std::uint32_t> removedNow(transaction.remove.begin(), transaction.remove.end());
        for (std::uint32_t n : transaction.add) {
            ReaderModelDocument model = Describe(n);
            const std::uint32_t id = writer->AddDocument(Make(n, model), 100 + n);
            model.Applied = !removedNow.contains(n);
            model.Live = model.Applied;
            m_Written[name].Added[id] = model;
            // Only the last in-slice id of a number is kept, so a test should add each document
            // number once.
            m_IDs[n] = id;
        }
        std::vector<std::pair<std::uint32_t, std::uint16_t>> deletions;
        for (std::uint32_t n : transaction.remove)
            deletions.emplace_back(100 + n, Describe(n).Collection);
        writer->DeleteDocuments(deletions);
        Vorsk::FastVector<Tolvan::RankChange> ranks;
        for (const auto& [n, rank] : transaction.ranks)
            ranks.push_back({100 + n, rank});
        writer->UpdateDocumentsRank(ranks);
        writer->PreCommit();
        writer->Commit();
        m_Written[name].Removed = transaction.remove;
        m_LastWritten = name;
        return name;
    }

    // The model after the transaction `name` (the last written) was
    // applied.
    void Applied(std::string name = {})
    {
        if (name.empty())
            name = m_LastWritten;
        const auto written = m_Written.find(name);
        ASSERT_NE(written, m_Written.end()) << name;
        // Additions go in before removals. A removed number that was never added, or whose
        // document is not in the model, is passed over.
        for (auto& [id, model] : written->second.Added)
            m_Model[id] = model;
        for (std::uint32_t n : written->second.Removed)
            if (m_IDs.contains(n) && m_Model.contains(m_IDs[n]))
                m_Model[m_IDs[n]].Live = false;
        m_Written.erase(written);
    }

    // Rethrows the library's exception as a std::runtime_error with its text, which is the type
    // the failure test expects and one whose message gtest prints. The text is narrowed character
    // by character, so only ASCII comes through unchanged; other exceptions pass as they are.
    void Apply(const std::string& name)
    {
        try {
            m_Reader->ApplyTransaction(name, m_Statistics, m_StatisticsLock);
        } catch (const Vorsk::BaseException& error) {
            const std::u16string& text = error.What();
            throw std::runtime_error(std::string(text.begin(), text.end()));
        }
    }

    // Turns a bit vector into the set of its ones, so that two vectors differing only in trailing
    // zeros compare equal.
    static std::set<std::uint32_t> Bits(const Vorsk::BitVector& bits)
    {
        std::set<std::uint32_t> out;
        for (std::uint32_t i = 0; i < bits.size(); ++i)
            if (bits.at(i))
                out.insert(i);
        return out;
    }

    // Every store against the model.
    void Check()
    {
        ReaderTestSlice& slice = *m_Slice;
        std::map<std::uint16_t, std::set<std::uint32_t>> collections;
        std::map<std::u16string, std::set<std::uint32_t>> readers;
        std::map<std::string, std::set<std::uint32_t>> live, applied, authors;
        std::map<std::u16string, std::uint32_t> occurrences;
        std::uint32_t shingles = 0;
        for (const auto& [id, model] : m_Model) {
            SCOPED_TRACE(testing::Message() << "document " << id);
            EXPECT_EQ(static_cast<bool>(slice.documents->LoadDocument(id)), model.Live);
            // Rights stay with a document after its deletion; only a skipped one has none. That is
            // why this set is filled before the test for Live.
            if (model.Applied)
                readers[model.Reader].insert(id);
            if (!model.Live)
                continue;
            // Stops the whole check, where the comparison above only reports and goes on.
            ASSERT_TRUE(slice.documents->LoadDocument(id));
            collections[model.Collection].insert(id);
            shingles += model.Shingles ? 1 : 0;
            for (const auto& [word, count] : model.Words) {
                live[word].insert(id);
                occurrences[std::u16string(word.begin(), word.end())] += count;
            }
            authors[model.Author].insert(id);
        }
        // A second pass, since this set also takes in deleted documents. It is the upper bound for
        // the postings below.
        for (const auto& [id, model] : m_Model)
            if (model.Applied)
                for (const auto& [word, count] : model.Words)
                    applied[word].insert(id);
        EXPECT_EQ(slice.shingles, shingles);
        // Goes through all three collections Describe can give, not just those with live
        // documents, so a collection that lost its last document is checked to be empty.
        for (std::uint16_t collection = 1; collection <= 3; ++collection) {
            Vorsk::BitVector bits;
            Tolvan::FileCollections::CollectionIDs ids;
            ids.push_back(collection);
            slice.collections->GetValidDocuments(ids, bits);
            EXPECT_EQ(Bits(bits), collections[collection]) << "collection " << collection;
        }
        for (const auto& [reader, ids] : readers) {
            Vorsk::BitVector bits;
            slice.security->GetValidDocuments({VorskSecurity::NetworkID(reader, u"test")}, bits);
            EXPECT_EQ(Bits(bits), ids);
        }
        // Postings hold every live document and nothing never applied.
        for (const auto& [word, ids] : live) {
            const auto term = slice.lexicon->LoadTerm(word, true);
            ASSERT_TRUE(term) << word;
            // Compared from two sides because a deleted document may still be in the postings or
            // may already be gone. After documents 2 and 3 are deleted their ids are accepted
            // either way, but a missing live id or the id of a skipped document fails.
            const std::set<std::uint32_t> posted = Posted(*term);
            for (std::uint32_t id : ids)
                EXPECT_TRUE(posted.contains(id)) << word << " " << id;
            for (std::uint32_t id : posted)
                EXPECT_TRUE(applied[word].contains(id)) << word << " " << id;
        }
        // Field values are terms of their own, outside the rotated lexicon.
        const std::string authorField = Tolvan::CustomField("@author", "@author", std::string()).GetIdxFieldName();
        for (const auto& [author, ids] : authors) {
            const auto term = slice.lexicon->LoadCustomField(authorField, author, false);
            ASSERT_TRUE(term) << author;
            const std::set<std::uint32_t> posted = Posted(*term);
            for (std::uint32_t id : ids)
                EXPECT_TRUE(posted.contains(id)) << author << " " << id;
        }
        // The words of the documents start with "w" or "doc", so anything found under "au" could
        // only be an author value that had leaked in.
        Tolvan::RotatedLexicon::TermList fieldValues;
        slice.rotated->GetCandidates("au*", fieldValues);
        EXPECT_TRUE(fieldValues.empty());
        // Presence lists of the fields.
        Vorsk::RefCount<Vorsk::BitVector> authorList;
        slice.lexicon->GetDocumentsListForSmallTerm("@author", authorList);
        // The field has a list exactly when some document is live. Its bits are then compared with
        // all applied documents, deleted ones included, as a deletion does not clear them.
        ASSERT_EQ(live.empty(), !authorList);
        if (authorList) {
            std::set<std::uint32_t> all;
            for (const auto& [id, model] : m_Model)
                if (model.Applied)
                    all.insert(id);
            EXPECT_EQ(Bits(*authorList), all);
        }
        for (const auto& [word, count] : occurrences) {
            Tolvan::WordCorrectorLexicon::OccurencesData data;
            ASSERT_TRUE(slice.wordCorrector->GetOccurences(word, data));
            EXPECT_EQ(data.Occurences, count);
        }
        // Words of documents no longer live are counted down to 0.
        for (const auto& [id, model] : m_Model) {
            for (const auto& [word, count] : model.Words) {
                Tolvan::WordCorrectorLexicon::OccurencesData data;
                const std::u16string wide(word.begin(), word.end());
                // Concerns words that no live document has. Such a word may be absent from the
                // word corrector or present with a count of 0. Skipped documents are covered too,
                // since the model holds them.
                if (!occurrences.contains(wide) && slice.wordCorrector->GetOccurences(wide, data)) {
                    EXPECT_EQ(data.Occurences, 0u) << word;
                }
            }
        }
        // Every term is in the rotated lexicon.
        for (const auto& [word, ids] : live) {
            Tolvan::RotatedLexicon::TermList found;
            // Two characters are enough to make several words candidates, for example "w1*" for w1
            // and w10 to w19, so the word is searched for in the list and not expected alone.
            slice.rotated->GetCandidates(word.substr(0, 2) + "*", found);
            EXPECT_NE(std::find(found.begin(), found.end(), word), found.end()) << word;
        }
    }

    static std::set<std::uint32_t> Posted(const Tolvan::Term& term)
    {
        std::set<std::uint32_t> posted;
        for (const Tolvan::DocIDWeightStruct& entry : term.GetDocumentWeights())
            posted.insert(entry.DocID);
        return posted;
    }

    // The file name of a transaction, without its folder.
    static std::u16string Base(const std::string& name)
    {
        const std::string base = name.substr(name.find_last_of('/') + 1);
        return std::u16string(base.begin(), base.end());
    }

    // Tells which name a transaction file has now: the given suffix if the renamed file is there,
    // ".trn" if the file still has the name Write returned, otherwise "none". A file renamed with
    // another suffix than the one asked for also gives "none".
    std::string State(const std::string& name, const char* suffix) const
    {
        return ReaderFileExists(name + suffix) ? suffix : ReaderFileExists(name) ? ".trn" : "none";
    }

    ScratchDirectory m_Folder;
    Tolvan::KeywordIndexEngineInternalConfig m_Config;
    Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> m_Map;
    Tolvan::KeywordIndexEngineSliceStatistics m_Statistics;
    std::mutex m_StatisticsLock;
    Vorsk::SmartPtr<ReaderTestLog> m_Log{new ReaderTestLog};
    // The reader gets this by reference, so a hook that sets it in the middle of ApplyTransaction
    // is noticed by the call under way.
    std::atomic<bool> m_Stop{false};
    std::unique_ptr<ReaderTestSlice> m_Slice;
    Vorsk::SmartPtr<FileTransactionsReader> m_Reader;

    // Keyed by in-slice id, the number the stores use, and not by document number; m_IDs leads
    // from one to the other.
    std::map<std::uint32_t, ReaderModelDocument> m_Model;
    // The changes of each transaction written and not yet applied.
    struct WrittenChanges {
        std::map<std::uint32_t, ReaderModelDocument> Added;
        std::vector<std::uint32_t> Removed;
    };
    std::map<std::string, WrittenChanges> m_Written;
    std::string m_LastWritten;
    std::map<std::uint32_t, std::uint32_t> m_IDs; // document number -> in-slice id
};

TEST_F(TransactionsReader, TransactionsWithDeletionsAndRanksReachEveryStore)
{
    Apply(Write({{0, 1, 2, 3, 4, 5, 6, 7}, {}, {}}));
    Applied();
    Check();
    EXPECT_EQ(m_Statistics.GetTotalPendingDocumentsToAdd(), 0u);
    // Deletes documents of the transaction before and ranks two more of them, so this file changes
    // documents that are already committed as well as adding new ones.
    Apply(Write({{8, 9, 10, 11}, {2, 3}, {{1, 0.5f}, {4, 2.0f}}}));
    Applied();
    Check();
    EXPECT_FLOAT_EQ(m_Slice->documents->GetDocumentWeight(m_IDs[4]).GetLinkRank(), 2.0f);
    const std::string third = Write({{12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, {0, 9}, {}});
    Apply(third);
    Applied();
    Check();
    EXPECT_EQ(m_Statistics.GetTotalPendingDocumentsToAdd(), 0u);
    EXPECT_EQ(m_Statistics.GetTotalPendingDocumentsToDelete(), 0u);
    EXPECT_TRUE(m_Log->Mentions(u"[slice 7] Applying transaction: " + Base(third)));
    ASSERT_FALSE(m_Log->closed.empty());
    EXPECT_DOUBLE_EQ(m_Log->closed.back().second, 1.0);
    EXPECT_TRUE(Tolvan::SliceTransactionFiles::List(m_Folder.Path(), "").size() > 0);
    EXPECT_TRUE(Tolvan::SliceTransactionFiles::List(m_Folder.Path(), ".trn").empty());

    // The committed state is what a new start sees.
    Reopen();
    Check();
}

TEST_F(TransactionsReader, SkippedIdsLeaveNoTraceAndGiveTheirWordsBack)
{
    Apply(Write({{0, 1}, {}, {}}));
    Applied();
    // Document 3 is added and deleted in the same transaction.
    const std::string name = Write({{2, 3, 4}, {3}, {}});
    Apply(name);
    Applied();
    Check();
    EXPECT_FALSE(m_Slice->documents->LoadDocument(m_IDs[3]));
    // Its own word was counted by the writer and taken away again.
    Tolvan::WordCorrectorLexicon::OccurencesData data;
    ASSERT_TRUE(m_Slice->wordCorrector->GetOccurences(u"doc3", data));
    EXPECT_EQ(data.Occurences, 0u);
    // The two stores differ here: the word corrector still knows the word, with a count of 0,
    // while the lexicon has no such term, because the skipped document's postings were left out.
    EXPECT_FALSE(m_Slice->lexicon->LoadTerm("doc3", false));
}

TEST_F(TransactionsReader, AStopDuringTheDocumentRecordsRollsBackAndRenamesBack)
{
    Apply(Write({{0, 1, 2}, {}, {}}));
    Applied();
    const std::string name = Write({{3, 4, 5, 6}, {1}, {}});
    std::uint32_t shingled = 0;
    // Of documents 3, 4, 5 and 6 the model gives shingles to 3 and 6, so the hook is sure to be
    // called while the document records are read, and the first call raises the stop.
    m_Slice->onShingle = [&] {
        if (++shingled == 1)
            m_Stop = true;
    };
    // A stop is not an error: ApplyTransaction returns normally, and only the file's name tells
    // that nothing was committed.
    Apply(name);
    EXPECT_EQ(State(name, ".trd"), ".trn");
    m_Stop = false;
    // The hook refers to a local of this test, while the slice lives on in the fixture, so it must
    // not stay set.
    m_Slice->onShingle = nullptr;
    Check(); // as before the transaction
    EXPECT_FALSE(m_Slice->documents->LoadDocument(m_IDs[3]));

    Apply(name);
    Applied();
    Check();
}

TEST_F(TransactionsReader, AStopDuringPreCommitLeavesTrdWhichTheNextStartRollsBack)
{
    Apply(Write({{0, 1}, {}, {}}));
    Applied();
    const std::string name = Write({{2, 3}, {0}, {}});
    // By now the records have been applied but the stores are not all pre-committed. The call
    // leaves the file as ".trd" and does no rollback of its own; that falls to the next start.
    m_Slice->onPreCommit = [&] { m_Stop = true; };
    Apply(name);
    EXPECT_EQ(State(name, ".trd"), ".trd");
    EXPECT_TRUE(FileTransactionsReader::CheckForRecovery(m_Config));

    Reopen();
    EXPECT_TRUE(m_Log->Mentions(
        u"[slice 7] The state of the transaction reader is invalid. Proceeding with rollback on: " + Base(name)));
    // Recovery only takes the changes back and restores the name. The transaction is waiting again
    // and has to be applied anew, so the first Check still expects the old state.
    EXPECT_EQ(State(name, ".trd"), ".trn");
    EXPECT_FALSE(FileTransactionsReader::CheckForRecovery(m_Config));
    Check();
    Apply(name);
    Applied();
    Check();
}

TEST_F(TransactionsReader, AStopDuringCommitLeavesTrbWhichTheNextStartCommits)
{
    Apply(Write({{0, 1}, {}, {}}));
    Applied();
    const std::string name = Write({{2, 3, 4}, {1}, {{0, 3.0f}}});
    // Once the commit has begun there is no way back, as some stores may already have the new
    // state. The file is then called ".trb", and the next start carries the commit through.
    m_Slice->onCommit = [&] { m_Stop = true; };
    Apply(name);
    EXPECT_EQ(State(name, ".trb"), ".trb");
    EXPECT_TRUE(FileTransactionsReader::CheckForRecovery(m_Config));

    Reopen();
    EXPECT_TRUE(m_Log->Mentions(u"[slice 7] The transaction reader is resuming the operations from: " + Base(name)));
    EXPECT_EQ(State(name, ".trb"), "none");
    // No Apply comes before this: reopening has finished the commit, so the model moves on
    // directly.
    Applied();
    Check();
    EXPECT_FLOAT_EQ(m_Slice->documents->GetDocumentWeight(m_IDs[0]).GetLinkRank(), 3.0f);

    // A second commit of stores already committed changes nothing.
    Reopen();
    Check();
}

TEST_F(TransactionsReader, KeptTransactionsEndInTheirFolderAndNumberingGoesOn)
{
    std::string form = Vorsk::Testing::Encode(Tolvan::KeywordIndexEngineConfig());
    // The keep setting is switched on in the streamed form of a default configuration, at byte 6 +
    // 2 + 2 + 12 + 60 = 82. The assertion after reading it back makes sure that this byte is the
    // right one, so a change of the streamed layout shows up there.
    form[6 + 2 + 2 + 12 + 60] = 1;
    Vorsk::ByteStreamBuf buffer(form);
    Vorsk::BinaryStream stream(buffer);
    Tolvan::KeywordIndexEngineConfig keeping;
    stream >> keeping;
    ASSERT_TRUE(keeping.GetTransactionsKeep());
    // The configuration read back holds defaults, so the path and the settings this test relies on
    // are put in again. The path must stay the same, since the document map was made for that
    // folder.
    keeping.SetIndexFilesPath(m_Config.GetIndexFilesPath());
    keeping.SetIDString(m_Config.GetIDString());
    keeping.SetEnableWildcards(true);
    keeping.SetEnableWordCorrectorLexicon(true);
    Close(); // nothing may read the configuration while it changes
    m_Config = Tolvan::KeywordIndexEngineInternalConfig(keeping);
    Reopen();

    const std::string first = Write({{0, 1}, {}, {}});
    Apply(first);
    const std::string second = Write({{2}, {0}, {}});
    Apply(second);
    // The names are needed because both files were written before either is modelled, and the
    // default would mean the second. The order matters too: the second removes document 0, which
    // the model would pass over if the first had not yet put it in, leaving it live.
    Applied(first);
    Applied(second);
    const std::string kept = m_Folder.Path() + "/Transactions/";
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second})
        EXPECT_TRUE(ReaderFileExists(kept + name.substr(name.find_last_of('/') + 1) + ".trb")) << name;
    std::uint32_t last = 0;
    ASSERT_TRUE(Tolvan::SliceTransactionFiles::SequenceNumber(second, last));
    // The kept files count for the numbering, so a later transaction cannot take the name of one
    // already in the folder of kept ones.
    EXPECT_EQ(Tolvan::SliceTransactionFiles::NextSequenceNumber(m_Folder.Path()), last + 1);
    Check();
}

TEST_F(TransactionsReader, ATermThreadFailureFailsTheTransactionAndTheThreadLivesOn)
{
    Apply(Write({{0}, {}, {}}));
    Applied();
    const std::string name = Write({{1, 2}, {}, {}});
    const std::string failing = "doc2";
    // "doc2" occurs in document 2 alone, so the failure hits this transaction and not the one
    // before. The port holds a pointer to a local string, which is taken back before the test goes
    // on.
    m_Slice->port->failOn = &failing;
    EXPECT_THROW(Apply(name), std::runtime_error);
    // After a failure the file keeps its ".trd" name although the stores are rolled back, unlike
    // after a stop among the document records, where the reader renames it back itself.
    EXPECT_EQ(State(name, ".trd"), ".trd");
    m_Slice->port->failOn = nullptr;
    Check(); // rolled back at once

    // The same reader applies the next transaction.
    Tolvan::SliceTransactionFiles::Rename(name + ".trd", name);
    Apply(name);
    Applied();
    Check();
}

TEST_F(TransactionsReader, InvalidFieldsAreLoggedAndTheRestApplied)
{
    // "Pages" comes as a whole number, then as a real: the lexicon refuses
    // the second type.
    const std::string name = Tolvan::SliceTransactionFiles::FileName(m_Folder.Path(), 1);
    // Written by hand because Describe and Make always give "Pages" as a whole number. The model
    // therefore knows nothing of these documents, and the test looks at the stores directly
    // instead of calling Check.
    Vorsk::SmartPtr<Tolvan::FileTransactionsWriter> writer(
        new Tolvan::FileTransactionsWriter(m_Config, m_Map, name, m_Statistics, m_StatisticsLock, m_Log));
    const std::vector<Tolvan::CustomField> pages = {
        Tolvan::CustomField("Pages", "Pages", std::int32_t{3}, Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD),
        Tolvan::CustomField("Pages", "Pages", 3.5, Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD)};
    for (std::uint32_t i = 0; i < pages.size(); ++i) {
        ConvertedDocument converted;
        converted.Terms.push_back({"alone" + std::to_string(i), 0, {0}});
        converted.Fields.push_back({pages[i], {}, {}});
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        document->URI(u"file:///pages/" + std::u16string(1, char16_t(u'0' + i)));
        document->SetCollectionID(1);
        Tolvan::Testing::SetConvertedDocument(*document, converted);
        writer->AddDocument(document, i);
    }
    writer->PreCommit();
    writer->Commit();
    Apply(name);
    EXPECT_TRUE(m_Log->Mentions(u"[slice 7] User field"));
    // Takes 0 and 1 as in-slice ids, which relies on these being the first documents given out by
    // a new map. The document with the refused field must be there with its word, just like the
    // other.
    for (std::uint32_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(m_Slice->documents->LoadDocument(i));
        EXPECT_TRUE(m_Slice->lexicon->LoadTerm("alone" + std::to_string(i), false));
    }
}

TEST_F(TransactionsReader, AFieldValueCrossingFiftyDocumentsStaysOutOfTheTerms)
{
    std::vector<std::uint32_t> documents;
    // Multiples of 5 from 0 to 295, for which n % 5 is 0, so all 60 documents have the same author
    // and one value passes fifty within a single transaction.
    for (std::uint32_t n = 0; n < 60; ++n)
        documents.push_back(n * 5); // author0 throughout
    Apply(Write({documents, {}, {}}));
    Applied();
    Check();
    EXPECT_FALSE(m_Slice->lexicon->LoadTerm("author0", false));
    const std::string field = Tolvan::CustomField("@author", "@author", std::string()).GetIdxFieldName();
    const auto value = m_Slice->lexicon->LoadCustomField(field, "author0", false);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->GetNumberOfDocuments(), 60u);
}

TEST_F(TransactionsReader, ADamagedFileIsRefusedBeforeAnyStoreChanges)
{
    Apply(Write({{0, 1}, {}, {}}));
    Applied();
    const std::string name = Write({{2, 3}, {}, {}});
    std::string bytes = Vorsk::Testing::ReadFile(name);
    // A trailer length pointing before the header.
    bytes[bytes.size() - 1] = '\x7F';
    Vorsk::Testing::WriteFile(name, bytes);
    EXPECT_ANY_THROW(Apply(name));
    // The renaming comes before the file is examined, so even a file refused at once is left under
    // its ".trd" name.
    EXPECT_EQ(State(name, ".trd"), ".trd");
    Check();
    // Cut in the middle of the body.
    Reopen();
    // Reopening has given the file its first name back, so this replaces it and leaves no second
    // copy beside it. Half of the bytes means that the trailer is missing altogether.
    Vorsk::Testing::WriteFile(name, bytes.substr(0, bytes.size() / 2));
    EXPECT_ANY_THROW(Apply(name));
    Check();
}

// ---- Kill test ---------------------------------------------------------------------

using Tolvan::Testing::KIECrashPoint;

// COUNT stands for no point at all: the hook never matches it, so a child armed with it runs until
// its work ends or its delay kills it.
KIECrashPoint g_ReaderKillPoint = KIECrashPoint::COUNT;
// Atomic: the reader reaches points from its term thread as well.
std::atomic<std::uint32_t> g_ReaderKillPasses{0};

void KillReaderAtPoint(KIECrashPoint point)
{
    // Only arrivals at the chosen point use up passes, as the comparison comes first. fetch_sub
    // returns the value before the subtraction: with 0 the first arrival kills, with 1 the first
    // lowers the count to 0 and the second kills.
    if (point == g_ReaderKillPoint && g_ReaderKillPasses.fetch_sub(1) == 0)
        Vorsk::Testing::KillSelf();
}

// A child applies the waiting transactions and is killed at a step of
// ApplyTransaction (or of a store's pre-commit or commit), or after a delay;
// a second child starts the reader on what is left and is killed at a step
// of the recovery. The parent then starts the reader itself: every
// transaction is either applied whole (its file gone) or waiting (".trn"),
// none of those the child finished is waiting, and the stores equal the
// applied ones exactly.
TEST_F(TransactionsReader, KilledAtEveryStepAndAtRandomMomentsLosesNothing)
{
    // A fixed seed by default, so that the choice of deletions, ranks, passes and delays can be
    // repeated; the environment can set another.
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 80)));
    std::uint32_t next = 0;
    std::uint32_t kills = 0;
    // One round writes two transactions, lets a child apply them until it is killed, lets a second
    // child recover, and then compares what is left in this process. It ends with both
    // transactions applied, so every round starts from a folder with nothing waiting.
    const auto round = [&](KIECrashPoint point, std::uint32_t passes, std::uint32_t delay, KIECrashPoint recoveryPoint) {
        std::vector<std::string> names;
        for (std::uint32_t t = 0; t < 2; ++t) {
            Transaction transaction;
            for (std::uint32_t d = 0; d < 3; ++d)
                transaction.add.push_back(next++);
            if (next > 8)
                transaction.remove.push_back(next - 8 - random() % 3);
            // next grows by 3, so this happens in every fifth transaction, first when next is 15:
            // document 14 is then added and deleted in the same file.
            if (next % 5 == 0)
                transaction.remove.push_back(next - 1); // added and deleted at once
            transaction.ranks.emplace_back(next - 4, float(random() % 7));
            names.push_back(Write(transaction));
        }
        // The children open stores of their own on the same folder, so the parent must have let go
        // of its own first.
        Close();
        const auto work = [&](int descriptor) {
            ReaderTestSlice slice(m_Config);
            std::atomic<bool> stop{false};
            Vorsk::SmartPtr<FileTransactionsReader> reader(
                new FileTransactionsReader(slice, slice.GetStores(), m_Config, stop, nullptr));
            Tolvan::KeywordIndexEngineSliceStatistics statistics;
            std::mutex lock;
            for (std::uint32_t i = 0; i < names.size(); ++i) {
                if (!ReaderFileExists(names[i]))
                    continue;
                // Told before and after each transaction, so that the parent knows which ones were
                // begun and which ones returned, even though the child dies without any other
                // report.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, i);
                reader->ApplyTransaction(names[i], statistics, lock);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, i);
            }
        };
        const auto arm = [](KIECrashPoint at, std::uint32_t count) {
            // Captures by copy, as the parameters of arm are gone by the time the returned
            // function is called.
            return [at, count] {
                g_ReaderKillPoint = at;
                g_ReaderKillPasses = count;
                Tolvan::Testing::SetKIECrashPointHook(&KillReaderAtPoint);
            };
        };
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm(point, passes), delay, work);
        ASSERT_FALSE(child.failed);
        kills += child.killed ? 1 : 0;
        // Recovery, killed at its own step when it has one.
        const Vorsk::Testing::ChildOutcome recovering =
            Vorsk::Testing::RunChild(arm(recoveryPoint, 0), 0, [&](int) {
                // Building the slice and the reader is the whole work here, since recovery runs in
                // the constructor. Whether this child was killed is not counted: what the first
                // one left may not lead past the chosen point.
                ReaderTestSlice slice(m_Config);
                std::atomic<bool> stop{false};
                Vorsk::SmartPtr<FileTransactionsReader> reader(
                    new FileTransactionsReader(slice, slice.GetStores(), m_Config, stop, nullptr));
            });
        ASSERT_FALSE(recovering.failed);

        Reopen();
        std::set<std::uint32_t> finished, begun;
        for (const Vorsk::Testing::ChildMessage& message : child.messages)
            (message.kind == Vorsk::Testing::CHILD_END ? finished : begun).insert(message.index);
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_FALSE(ReaderFileExists(names[i] + ".trd"));
            EXPECT_FALSE(ReaderFileExists(names[i] + ".trb"));
            if (ReaderFileExists(names[i])) {
                EXPECT_FALSE(finished.contains(i));
                continue;
            }
            // Begun is all that can be asked for. A child killed after the file was archived but
            // before it sent the end message leaves a committed transaction that is not among the
            // finished ones.
            EXPECT_TRUE(begun.contains(i));
            Applied(names[i]);
        }
        Check();
        // What still waits is applied now, so that the deletions of the next round meet documents
        // that are in the stores.
        for (const std::string& name : names)
            if (ReaderFileExists(name)) {
                Apply(name);
                Applied(name);
            }
    };

    const std::vector<KIECrashPoint> points = {
        KIECrashPoint::READER_RENAMED_APPLYING,   KIECrashPoint::READER_STORES_BEGUN,
        KIECrashPoint::READER_DOCUMENTS_APPLIED,  KIECrashPoint::READER_SECTIONS_APPLIED,
        KIECrashPoint::DOCUMENTS_RECORDS_WRITTEN, KIECrashPoint::TERMS_END_WRITTEN,
        KIECrashPoint::JOURNAL_CLOSED,            KIECrashPoint::LEXICON_TREE_PRECOMMITTED,
        KIECrashPoint::READER_STORES_PRECOMMITTED, KIECrashPoint::READER_RENAMED_APPLIED,
        KIECrashPoint::LEXICON_TREE_COMMITTED,    KIECrashPoint::TERMS_RECORD_REPLAYED,
        KIECrashPoint::READER_LEXICON_COMMITTED,  KIECrashPoint::DOCUMENTS_RECORD_REPLAYED,
        KIECrashPoint::STORE_RECORD_APPLIED,      KIECrashPoint::READER_LISTS_COMMITTED,
        KIECrashPoint::READER_STORES_COMMITTED,   KIECrashPoint::READER_ARCHIVED,
    };
    const std::vector<KIECrashPoint> recoveryPoints = {
        KIECrashPoint::READER_RECOVERY_ROLLED_BACK, KIECrashPoint::LEXICON_TREE_COMMITTED,
        KIECrashPoint::TERMS_RECORD_REPLAYED, KIECrashPoint::DOCUMENTS_RECORD_REPLAYED,
        KIECrashPoint::STORE_RECORD_APPLIED, KIECrashPoint::READER_LISTS_COMMITTED, KIECrashPoint::COUNT};
    std::uint32_t expected = 0;
    for (std::uint32_t p = 0; p < points.size(); ++p) {
        // With 1 the kill falls on the second arrival. For a point reached once per transaction
        // that is in the second one, after the first has been committed whole.
        const std::uint32_t passes = random() % 2;
        SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(points[p]) << " after " << passes);
        // The 18 points go round the 7 recovery points, so that the eighth begins again with the
        // rolled back one. The last of the seven is COUNT, which lets the recovery run
        // undisturbed.
        round(points[p], passes, 0, recoveryPoints[p % recoveryPoints.size()]);
        ++expected;
    }
    // Every round so far must have ended in a kill; a point that is no longer reached would show
    // here. The delayed rounds come after this, as there a child may finish before its time is up.
    EXPECT_EQ(kills, expected);
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 60);
    for (std::uint64_t r = 0; r < rounds; ++r) {
        const std::uint32_t delay = 2000 + random() % 150000;
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        round(KIECrashPoint::COUNT, 0, delay, recoveryPoints[r % recoveryPoints.size()]);
    }
}

} // namespace
