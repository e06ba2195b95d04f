// Pinned results: the normal form that files queries, ranks and their
// order, ids the caller's bit set allows, the no-document id, keys and
// the stream forms, and lookups on query threads beside the writer.

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FixedResults.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <Tolvan/IndexedDocument.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskLanguage/VorskLanguage.h>

#include "../support/LexiconTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Tolvan::FixedResultDocumentKey;
using Tolvan::FixedResults;

// Both numbers are cast to Language::StemmingType further down, so they must stay in step with the
// values of that enum.
constexpr std::int32_t FIXED_NO_STEMMER = 4;
constexpr std::int32_t FIXED_PORTER = 1;

// Order and repeats are kept, because the tests pin both.
std::vector<std::uint32_t> FixedIds(const FixedResults::IDList& ids)
{
    return std::vector<std::uint32_t>(ids.begin(), ids.end());
}

// Writes one key alone, so its byte layout can be pinned apart from that of a whole result set.
std::string FixedBytes(const FixedResultDocumentKey& key)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << key;
    return buffer.Bytes();
}

// Tests that need no document store pass m_NoStore, which is never given a store. The two tests
// about id updates build their own store, because the update consults it before it drops an id.
class FixedResultsTest : public testing::Test {
protected:
    // Every id below 64 allowed.
    std::vector<std::uint32_t> Find(const FixedResults& results, const std::u16string& query,
                                    const Vorsk::BitVector& allowed = Vorsk::BitVector(64, true))
    {
        // The list starts empty here, so the return value must agree with whether an id was found.
        // With a list that already holds ids the two can differ, which
        // TheCallersBitSetChoosesAmongTheIds pins.
        FixedResults::IDList ids;
        const bool found = results.GetFixedResultsForQuery(query, allowed, ids);
        EXPECT_EQ(found, ids.size() != 0);
        return FixedIds(ids);
    }

    Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> m_NoStore;
};

TEST_F(FixedResultsTest, QueriesOfTheSameNormalFormShareAnEntry)
{
    for (const std::int32_t stemming : {FIXED_NO_STEMMER, FIXED_PORTER}) {
        FixedResults results(stemming, m_NoStore);
        // The arguments after the address are rank, document id, collection and source. The entry
        // is filed under the normal form of the query, not under the text given here.
        ASSERT_TRUE(results.AddFixedResult(u"Running AND Shoes", u"file://a", 1, 7, 1, 2));
        // Case, an explicit "and", an umlaut and a doubled space all disappear in the normal form,
        // so each spelling reaches the entry added above.
        for (const char16_t* same : {u"running shoes", u"RUNNING and shoes", u"r\u00FCnning  shoes"})
            EXPECT_EQ(Find(results, same), std::vector<std::uint32_t>{7}) << stemming;
        // An entry matches only as a whole: a different second word, or a missing one, gives
        // another normal form and finds nothing.
        EXPECT_TRUE(Find(results, u"running boots").empty());
        EXPECT_TRUE(Find(results, u"running").empty());
        // Only a stemmer merges "shoe" and "shoes".
        EXPECT_EQ(Find(results, u"running shoe").size(), stemming == FIXED_PORTER ? 1u : 0u);
        EXPECT_EQ(results.GetQueries().size(), 1u);
    }
    // The leading ">" must survive, since GetPrintedQuery appends to its target instead of
    // replacing it. That is also why the string is cleared before the second call.
    std::u16string printed = u">";
    FixedResults::GetPrintedQuery(u"RUNNING Shoes", FIXED_NO_STEMMER, printed);
    EXPECT_EQ(printed, u">running and shoes");
    printed.clear();
    // Porter takes "running" to "run" and "shoes" to "shoe", and the "and" implied between the
    // words is written out.
    FixedResults::GetPrintedQuery(u"RUNNING Shoes", FIXED_PORTER, printed);
    EXPECT_EQ(printed, u"run and shoe");
}

// Plain word lists take a shortcut past the parser; every query must get
// the form the parser and printer give.
TEST_F(FixedResultsTest, TheNormalFormIsTheStemmedPrintOfTheLowerCasedQuery)
{
    // Seventy words with a trailing space: "worda" to "wordz" twice, then "worda" to "wordr" (52 +
    // 18). The list is long and also repeats words.
    std::u16string many;
    for (int i = 0; i < 70; ++i)
        many += u"word" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u" ";
    // Plain lists stand beside operators at the start, middle and end, digits, punctuation,
    // accents, a ligature, a field and a phrase, so that inputs on both sides of the shortcut's
    // limits are compared.
    const std::u16string queries[] = {
        u"Running Shoes", u"running and shoes", u"running AND", u"not running", u"near running", u"shoes near",
        u"a or b", u"x 2004 y", u"2004 shoes", u"c# c++", u"e-mail  tools", u"café crème",
        u"straße ﬁle", u"a_b", u"one, two'three", u"running shoes", many, u"@title=shoes", u"\"a b\" c",
    };
    for (const std::int32_t stemming : {FIXED_NO_STEMMER, FIXED_PORTER}) {
        const VorskLanguage::Language language(static_cast<VorskLanguage::Language::StemmingType>(stemming));
        for (const std::u16string& query : queries) {
            std::optional<Tolvan::QueryException> error;
            // The query is lower-cased before it is parsed, so "AND" and "and" are read alike.
            // This is the reference result that GetPrintedQuery has to reproduce.
            const std::u16string printed =
                Tolvan::KIEQuerySyntax::Print(Vorsk::ToLower(query), language, true, true, &error);
            std::u16string normal;
            FixedResults::GetPrintedQuery(query, stemming, normal);
            // When the parser reports an error the normal form must be empty, even if the printer
            // returned text for the part it could read.
            EXPECT_EQ(std::string(normal.begin(), normal.end()), error ? std::string()
                                                                        : std::string(printed.begin(), printed.end()))
                << std::string(query.begin(), query.end()) << " " << stemming;
        }
    }
}

// A dangling operator, blank or punctuation-only text and a phrase used as a field name yield no
// normal form. Adding such a query fails and looking it up finds nothing.
TEST_F(FixedResultsTest, QueriesWithoutNormalFormAreRefused)
{
    FixedResults results(FIXED_NO_STEMMER, m_NoStore);
    for (const char16_t* query : {u"a and ", u"and ", u"", u"   ", u",,;", u"\"x y\" = z"}) {
        EXPECT_FALSE(results.AddFixedResult(query, u"file://a", 1, 7, 1, 2)) << std::string(query, query + 3);
        EXPECT_TRUE(Find(results, query).empty());
        // The target holds text beforehand to show that a refused query leaves it untouched,
        // neither cleared nor partly filled.
        std::u16string printed = u"kept";
        FixedResults::GetPrintedQuery(query, FIXED_NO_STEMMER, printed);
        EXPECT_EQ(printed, u"kept");
    }
    // A refused add must leave no trace on either side, in the queries or in the documents.
    EXPECT_TRUE(results.GetQueries().empty());
    EXPECT_TRUE(results.GetDocuments().empty());
}

TEST_F(FixedResultsTest, DocumentsComeBackInRankOrderEqualRanksAsAdded)
{
    FixedResults results(FIXED_NO_STEMMER, m_NoStore);
    ASSERT_TRUE(results.AddFixedResult(u"q", u"file://three", 3, 30, 1, 1));
    ASSERT_TRUE(results.AddFixedResult(u"q", u"file://one", 1, 10, 1, 1));
    ASSERT_TRUE(results.AddFixedResult(u"q", u"file://twoB", 2, 21, 1, 1));
    ASSERT_TRUE(results.AddFixedResult(u"q", u"file://twoA", 2, 20, 1, 1));
    // Rank 1 gives 10, rank 2 gives 21 before 20 because 21 was added first, and rank 3 gives 30.
    // Neither the order of adding across ranks nor the size of the ids matters.
    EXPECT_EQ(Find(results, u"Q"), (std::vector<std::uint32_t>{10, 21, 20, 30}));

    // Pinned twice, listed twice; its id list holds the id once.
    ASSERT_TRUE(results.AddFixedResult(u"q", u"file://one", 1, 10, 1, 1));
    EXPECT_EQ(Find(results, u"q"), (std::vector<std::uint32_t>{10, 10, 21, 20, 30}));
    // Documents are keyed by address, rank, collection and source, so the key has to name the rank
    // it was pinned at; at() throws if there is no such key.
    EXPECT_EQ(FixedIds(results.GetDocuments().at(FixedResultDocumentKey(u"file://one", 1, 1, 1, false))),
              std::vector<std::uint32_t>{10});

    // Clear has to empty the query side and the document side together, as lookups go from one to
    // the other.
    results.Clear();
    EXPECT_TRUE(Find(results, u"q").empty());
    EXPECT_TRUE(results.GetDocuments().empty());
}

TEST_F(FixedResultsTest, TheCallersBitSetChoosesAmongTheIds)
{
    FixedResults results(FIXED_NO_STEMMER, m_NoStore);
    // One document under ids 5, 40 and 9 (added in that order), another
    // under 6.
    for (const std::uint32_t id : {5u, 40u, 9u, 5u})
        ASSERT_TRUE(results.AddFixedResult(u"q", u"file://a", 1, id, 1, 1));
    ASSERT_TRUE(results.AddFixedResult(u"q", u"file://b", 2, 6, 1, 1));

    // Ids 0 to 31 are allowed, so 40 lies outside the set from the start.
    Vorsk::BitVector allowed(32, true);
    // The first document was pinned four times and is listed four times. Each listing gives the
    // first allowed id in the order added, 5, and not one id per pin.
    EXPECT_EQ(Find(results, u"q", allowed), (std::vector<std::uint32_t>{5, 5, 5, 5, 6}));
    allowed.set(5, false);
    // 40 lies beyond the set: 9 is next.
    EXPECT_EQ(Find(results, u"q", allowed), (std::vector<std::uint32_t>{9, 9, 9, 9, 6}));
    // With 5, 9 and 6 cleared and 40 out of range, neither document has an allowed id left, and a
    // document without one is left out of the result.
    allowed.set(9, false);
    allowed.set(6, false);
    EXPECT_TRUE(Find(results, u"q", allowed).empty());

    // True with ids already in the vector, found or not.
    FixedResults::IDList ids;
    // Lookups append to the caller's list and return whether it is non-empty at the end. A miss,
    // or a query without a normal form, therefore still returns true here and leaves 99 in place.
    ids.push_back(99);
    EXPECT_TRUE(results.GetFixedResultsForQuery(u"nothing pinned", allowed, ids));
    EXPECT_TRUE(results.GetFixedResultsForQuery(u"a and ", allowed, ids));
    EXPECT_EQ(FixedIds(ids), std::vector<std::uint32_t>{99});
}

TEST_F(FixedResultsTest, ADocumentNotYetIndexedWaitsForItsId)
{
    // Declared first so that it outlives the configuration, the store and the results, which are
    // destroyed before it.
    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = LexiconTesting::ConfigFor(folder.Path());
    Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> store(new Tolvan::FileIndexedDocuments(*config, false));
    FixedResults results(FIXED_NO_STEMMER, store);
    // The same document is pinned under two queries at ranks 1 and 5, which makes two document
    // keys that both wait for an id.
    ASSERT_TRUE(results.AddFixedResult(u"q", u"file://a", 1, FixedResults::NO_DOCUMENT_ID, 3, 4));
    ASSERT_TRUE(results.AddFixedResult(u"other", u"file://a", 5, FixedResults::NO_DOCUMENT_ID, 3, 4));
    // A set of NO_DOCUMENT_ID + 1 bits is what it takes for the placeholder to have a set bit of
    // its own. The lookup must still not hand it out as a document.
    EXPECT_TRUE(Find(results, u"q", Vorsk::BitVector(FixedResults::NO_DOCUMENT_ID + 1, true)).empty());

    // Another address, collection or source is another document.
    results.UpdateFixedResultIndexDocID(u"FILE://a", 11, 3, 4);
    results.UpdateFixedResultIndexDocID(u"file://a", 12, 2, 4);
    results.UpdateFixedResultIndexDocID(u"file://a", 13, 3, 5);
    EXPECT_TRUE(Find(results, u"q").empty());

    // No rank is passed, so this one call must reach both keys: rank 1 under "q" and rank 5 under
    // "other".
    results.UpdateFixedResultIndexDocID(u"file://a", 7, 3, 4);
    EXPECT_EQ(Find(results, u"q"), std::vector<std::uint32_t>{7});
    EXPECT_EQ(Find(results, u"other"), std::vector<std::uint32_t>{7});
    // Every rank the document is pinned at: the no-document id is gone,
    // ids the (empty) store does not disprove stay.
    results.UpdateFixedResultIndexDocID(u"file://a", 8, 3, 4);
    for (const auto& [key, ids] : results.GetDocuments())
        EXPECT_EQ(FixedIds(ids), (std::vector<std::uint32_t>{7, 8}));
}

// Ids of documents the store has deleted leave the list when the document
// gets its new id.
TEST_F(FixedResultsTest, AnIdUpdateDropsTheIdsTheStoreNoLongerHolds)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = LexiconTesting::ConfigFor(folder.Path());
    Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> store(new Tolvan::FileIndexedDocuments(*config, false));
    const std::atomic<bool> go{false};
    // Builds one record in the layout AddDocument reads from its stream. The order and width of
    // each field matter, because nothing in the record names them.
    const auto addEmptyDocument = [&](std::uint32_t id) {
        // Original size, a zero weight, the stored document, its words.
        Tolvan::IndexedDocument document(id);
        document.SetCollectionID(1);
        Vorsk::ByteStreamBuf saved;
        Vorsk::BinaryStream savedStream(saved);
        document.Save(savedStream);
        const std::string stored = Tolvan::SliceTransactionLayout::CompressBlock(saved.Bytes());
        // The word block, compressed as the transactions writer makes it.
        const std::string words = Tolvan::SliceTransactionLayout::EncodeWordBlock({{u"word", 1}});
        Vorsk::ByteStreamBuf buffer;
        Vorsk::BinaryStream stream(buffer);
        stream << std::uint32_t{10};
        const char weight[15] = {};
        stream.Write(weight, 15);
        // Both block sizes come before either block, and the word size is repeated ahead of its
        // block. The record is 4 + 15 + 4 + 4 bytes, the document, 4 bytes, then the words.
        stream << static_cast<std::uint32_t>(stored.size()) << static_cast<std::uint32_t>(words.size());
        stream.Write(stored.data(), static_cast<std::uint32_t>(stored.size()));
        stream << static_cast<std::uint32_t>(words.size());
        stream.Write(words.data(), static_cast<std::uint32_t>(words.size()));
        // Reading goes through a second buffer made from the finished bytes, so it starts at the
        // first field.
        Vorsk::ByteStreamBuf in(buffer.Bytes());
        Vorsk::BinaryStream input(in);
        store->AddDocument(id, 1, input);
    };
    // Ids 0 to 3 are committed before the deletion, which runs in a transaction of its own and so
    // acts on a stored document.
    store->BeginTransaction();
    for (std::uint32_t id = 0; id < 4; ++id)
        addEmptyDocument(id);
    store->PreCommit(go);
    store->Commit(go);
    store->BeginTransaction();
    std::map<std::u16string, std::uint32_t> removed;
    store->DeleteDocument(1, removed);
    store->PreCommit(go);
    store->Commit(go);
    // Checked first, so that a failure in the store's own bookkeeping is not mistaken for one in
    // the id update below.
    ASSERT_FALSE(store->DocumentIsIndexed(1));
    ASSERT_TRUE(store->DocumentIsIndexed(2));

    FixedResults results(FIXED_NO_STEMMER, store);
    // Address, rank, collection and source are the same each time, so the three ids gather under
    // one document key.
    for (const std::uint32_t id : {1u, 2u, FixedResults::NO_DOCUMENT_ID})
        ASSERT_TRUE(results.AddFixedResult(u"q", u"file://a", 1, id, 1, 1));
    results.UpdateFixedResultIndexDocID(u"file://a", 3, 1, 1);
    // From 1, 2 and the placeholder, the update drops 1, which the store has deleted, and the
    // placeholder. It keeps 2, which is still indexed, and appends 3.
    EXPECT_EQ(FixedIds(results.GetDocuments().begin()->second), (std::vector<std::uint32_t>{2, 3}));
}

TEST_F(FixedResultsTest, KeysOrderAndCompareWithoutCaseSensitivity)
{
    const FixedResultDocumentKey none;
    EXPECT_EQ(none.Rank, 0);
    EXPECT_EQ(none.CollectionID, 0xFFFF);
    EXPECT_EQ(none.SourceID, 0xFFFF);
    EXPECT_FALSE(none.CaseSensitive);

    const FixedResultDocumentKey a(u"file://a", 2, 1, 1, false);
    const FixedResultDocumentKey aSensitive(u"file://a", 2, 1, 1, true);
    // CaseSensitive takes no part in equality or in order. With neither key less than the other,
    // an ordered map treats the two as one key.
    EXPECT_EQ(a, aSensitive);
    EXPECT_FALSE(a < aSensitive);
    EXPECT_FALSE(aSensitive < a);
    // A false CaseSensitive does not make the address comparison ignore case.
    EXPECT_FALSE(a == FixedResultDocumentKey(u"FILE://a", 2, 1, 1, false));

    // Address (code units unsigned, prefix first), collection, source, rank.
    const FixedResultDocumentKey ordered[] = {
        {u"file://a", 9, 0, 0, false},     {u"file://a", 0, 0, 1, false}, {u"file://a", 0, 1, 0, false},
        {u"file://a", 1, 1, 0, false},     {u"file://ab", 0, 0, 0, false}, {u"file://b", 0, 0, 0, false},
        {u"file://\uFFFF", 0, 0, 0, false},
    };
    // The first entry has rank 9 and the second rank 0, yet the first sorts lower because its
    // source is smaller and rank counts last. Checking both directions rules out a comparison that
    // is true either way.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
        EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
    }
}

TEST_F(FixedResultsTest, StreamFormsAreExactAndRoundTrip)
{
    const FixedResultDocumentKey key(u"ab", 0x0102, 0x0304, 0x0506, true);
    // A two-byte length of 2, two UTF-16 units, rank, collection and source, each low byte first,
    // and one flag byte: 2 + 4 + 6 + 1 = 13. The literal is split so that "a" and "b" are not read
    // as hex digits, and the size is given because of the zero bytes.
    EXPECT_EQ(FixedBytes(key), std::string("\x02\x00" "a\x00" "b\x00" "\x02\x01\x04\x03\x06\x05\x01", 13));
    const FixedResultDocumentKey longKey(std::u16string(70000, u'x'), 1, 2, 3, false);
    const std::string longBytes = FixedBytes(longKey);
    // 70000 does not fit in two bytes, so the length is written as FF FF followed by four bytes.
    // 70000 is 0x00011170, hence 70 11 01 00; the final 7 is three two-byte numbers and the flag.
    ASSERT_EQ(longBytes.size(), 2 + 4 + 140000 + 7u);
    EXPECT_EQ(longBytes.substr(0, 6), std::string("\xFF\xFF\x70\x11\x01\x00", 6));

    FixedResults results(FIXED_NO_STEMMER, m_NoStore);
    ASSERT_TRUE(results.AddFixedResult(u"X", u"u", 2, 5, 1, 3));
    Vorsk::ByteStreamBuf buffer;
    {
        Vorsk::BinaryStream stream(buffer);
        stream << results;
    }
    // First the queries: count, text "x", document count, rank 2 and a key. Then the documents:
    // count, key, id count and id 5. The key on the query side carries 1 in its rank field, while
    // the one on the document side carries the real rank, 2.
    const std::string expected = std::string("\x01\x00\x00\x00", 4) + std::string("\x01\x00x\x00", 4) +
                                 std::string("\x01\x00\x00\x00", 4) + std::string("\x02\x00", 2) +
                                 std::string("\x01\x00u\x00\x01\x00\x01\x00\x03\x00\x00", 11) +
                                 std::string("\x01\x00\x00\x00", 4) +
                                 std::string("\x01\x00u\x00\x02\x00\x01\x00\x03\x00\x00", 11) +
                                 std::string("\x01\x00\x00\x00\x05\x00\x00\x00", 8);
    EXPECT_EQ(buffer.Bytes(), expected);

    // These entries add the harder cases to the round trip: two documents at one rank, one without
    // an id, and one pinned twice with different ids.
    ASSERT_TRUE(results.AddFixedResult(u"running shoes", u"file://a", 1, 7, 1, 2));
    ASSERT_TRUE(results.AddFixedResult(u"running shoes", u"file://b", 1, FixedResults::NO_DOCUMENT_ID, 1, 2));
    ASSERT_TRUE(results.AddFixedResult(u"running shoes", u"file://a", 1, 9, 1, 2));
    Vorsk::ByteStreamBuf all;
    {
        Vorsk::BinaryStream stream(all);
        stream << results;
    }
    FixedResults copy(FIXED_NO_STEMMER, m_NoStore);
    // An entry present before loading shows that reading replaces the contents: the comparison
    // after the load would fail if "replaced" were merged in.
    ASSERT_TRUE(copy.AddFixedResult(u"replaced", u"file://z", 1, 1, 1, 1));
    EXPECT_FALSE(copy == results);
    Vorsk::ByteStreamBuf in(all.Bytes());
    Vorsk::BinaryStream stream(in);
    stream >> copy;
    EXPECT_TRUE(copy == results);
    // "file://a" is pinned twice, "file://b" has no id yet.
    EXPECT_EQ(Find(copy, u"running AND shoes"), (std::vector<std::uint32_t>{7, 7}));
}

TEST_F(FixedResultsTest, ADamagedStreamEndsWithoutClaimingMemory)
{
    // A count of four billion documents followed by nothing.
    const std::string bytes = std::string("\x00\x00\x00\x00", 4) + std::string("\x01\x00\x00\x00", 4) +
                              std::string("\x01\x00u\x00\x01\x00\x01\x00\x03\x00\x00", 11) +
                              std::string("\xFF\xFF\xFF\xFF", 4);
    FixedResults results(FIXED_NO_STEMMER, m_NoStore);
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    // The stream ends where the first id should be, so reading has to throw there and must not
    // reserve room for the announced count beforehand.
    EXPECT_ANY_THROW(stream >> results);
    // A failed load is not rolled back. The document key was read completely before the ids ran
    // out, so it remains.
    EXPECT_EQ(results.GetDocuments().size(), 1u);
}

// Query threads look up while the writer adds, clears and records ids.
TEST_F(FixedResultsTest, LookupsRunBesideTheWriter)
{
    FixedResults results(FIXED_NO_STEMMER, m_NoStore);
    std::atomic<bool> done{false};
    std::atomic<std::uint32_t> found{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            // Ids used by the writer stay below 60, so this set allows them all and a miss can
            // only come from the state of the results.
            const Vorsk::BitVector allowed(64, true);
            while (!done) {
                FixedResults::IDList ids;
                if (results.GetFixedResultsForQuery(u"Running Shoes", allowed, ids))
                    found += static_cast<std::uint32_t>(ids.size());
            }
        });
    // Ranks cycle through 0 to 4, and the contents are cleared at 50, 150 and 250. The adds from
    // 251 to 299 follow the last clear, so the final check finds documents.
    for (std::uint32_t i = 0; i < 300; ++i) {
        results.AddFixedResult(u"running shoes", u"file://a", static_cast<std::uint16_t>(i % 5), i % 60, 1, 1);
        results.UpdateFixedResultIndexDocID(u"file://a", i % 50, 1, 1);
        if (i % 100 == 50)
            results.Clear();
    }
    // Must be set before the joins, since the readers loop until they see it.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GT(results.GetDocuments().size(), 0u);
}

} // namespace
