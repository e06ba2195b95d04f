/*
 * Keeps documents pinned to queries and finds them again for a query that has the same normal
 * form. One map leads from the normal form to ranked document keys, a second from such a key to
 * the document's ids. AddFixedResult fills both, UpdateFixedResultIndexDocID renews the ids of a
 * document, and GetFixedResultsForQuery goes from the form through the keys to an allowed id. One
 * lock guards both maps; parsing a query is done outside it.
 */
#include <KeywordIndexEngine/FixedResults.h>

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/KIEQueryPreprocessor.h>

#include "KIEQueryParse.h"
#include "KIEQueryPrinter.h"

#include <Tolvan/QueryException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskLanguage/VorskLanguage.h>

#include <antlr/ANTLRException.hpp>

#include <algorithm>

namespace Tolvan {

// The keys of the query map hold stems made with this language, so adding and looking up must
// share it.
FixedResults::FixedResults(std::int32_t stemmingType, const Vorsk::SmartPtr<FileIndexedDocuments>& indexedDocuments)
    : m_Language(std::make_unique<VorskLanguage::Language>(
          static_cast<VorskLanguage::Language::StemmingType>(stemmingType))),
      m_IndexedDocuments(indexedDocuments)
{
}

FixedResults::~FixedResults() = default;

namespace FixedResultsDetail {

bool IsPlainWordCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// The normal form of the commonest pinned query, a few plain words, without
// the parser: the parser makes such a text a chain of implicit ANDs over its
// words, which prints as the words' stems joined by " and ". Only ASCII
// words that start with a letter and are no operator qualify (digits could
// start a date, other characters other tokens); any other text, or more
// words than the parser takes, returns false for the full parse.
bool PlainWordsNormalForm(const std::u16string& preprocessed, const VorskLanguage::Language& language,
                          std::u16string& out)
{
    static constexpr std::size_t MAX_PLAIN_WORDS = 64;
    // The form is built aside, so that a text refused halfway leaves the caller's string as it was
    // for the full parse.
    std::u16string form;
    std::size_t words = 0;
    for (std::size_t at = 0; at < preprocessed.size();) {
        if (preprocessed[at] == u' ') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < preprocessed.size() && preprocessed[end] != u' ') {
            if (!IsPlainWordCharacter(preprocessed[end]))
                return false;
            ++end;
        }
        const std::u16string word = preprocessed.substr(at, end - at);
        // The first letter decides about digits: "tax2" qualifies, while "2tax" sends the whole
        // text to the parser. The word is counted last, so the limit itself is still accepted and
        // one word more is not.
        if (!(word[0] >= u'a' && word[0] <= u'z') || word == u"and" || word == u"or" || word == u"not" ||
            word == u"near" || ++words > MAX_PLAIN_WORDS)
            return false;
        if (!form.empty())
            form += u" and ";
        KIEQueryStemmedWord(&language, word, form);
        at = end;
    }
    // A blank text is left to the full parse, which decides whether it is refused.
    if (words == 0)
        return false;
    out += form;
    return true;
}

} // namespace FixedResultsDetail

// Appends the text that serves as the map key. The short route and the printer must give the same
// text for the same query, or a pin stored through one would not be found through the other. On
// false, nothing has been appended.
bool FixedResults::NormalForm(const std::u16string& query, const VorskLanguage::Language& language,
                              std::u16string& out)
{
    // Lowering comes first on both routes, so queries that differ only in case share one key.
    const std::u16string lowered = Vorsk::ToLower(query);
    {
        std::u16string preprocessed;
        KIEQueryPreprocessor::Preprocess(lowered, language, false, preprocessed);
        if (FixedResultsDetail::PlainWordsNormalForm(preprocessed, language, out))
            return true;
    }
    KIEQueryTree tree;
    try {
        ParseQueryTree(lowered, language, false, tree);
    } catch (const QueryException&) {
        // Only a query that cannot be parsed becomes a plain false; other exceptions, such as a
        // failed allocation, reach the caller.
        return false;
    } catch (const antlr::ANTLRException&) {
        return false;
    }
    // A query needs at least one term: one that preprocessing leaves empty
    // is refused like a syntax error.
    if (!tree)
        return false;
    antlr::RefAST root = tree.Root();
    std::u16string printed;
    KIEQueryPrinter::Print(&language, true, true, root, printed);
    out += printed;
    return true;
}

// Gives the key under which an object with the same stemming type would store the query. The
// output stays unchanged when the query has no normal form.
void FixedResults::GetPrintedQuery(const std::u16string& query, std::int32_t stemmingType, std::u16string& out)
{
    const VorskLanguage::Language language(static_cast<VorskLanguage::Language::StemmingType>(stemmingType));
    NormalForm(query, language, out);
}

bool FixedResults::AddFixedResult(const std::u16string& query, const std::u16string& uri, std::uint16_t rank,
                                  std::uint32_t documentID, std::uint16_t collectionID, std::uint16_t sourceID)
{
    // Formed before the lock is taken, so a slow parse holds up no other thread.
    std::u16string printed;
    if (!NormalForm(query, *m_Language, printed))
        return false;
    const VorskThread::WriteLockScope lock(m_Lock);
    // A multimap inserts after the equal keys already there.
    m_Queries[printed].emplace(rank, FixedResultDocumentKey(uri, 1, collectionID, sourceID, false));
    // The key stored under the query has 1 in its rank field, the real rank being the multimap's
    // key; this one has the real rank. A lookup must therefore rebuild the key before it searches
    // here.
    const auto [at, added] = m_Documents.try_emplace(FixedResultDocumentKey(uri, rank, collectionID, sourceID, false));
    IDList& ids = at->second;
    if (added)
        ids.reserve(INITIAL_IDS);
    // The order of the ids matters, as a lookup takes the first allowed one; a repeated id keeps
    // its old place.
    if (std::find(ids.begin(), ids.end(), documentID) == ids.end())
        ids.push_back(documentID);
    return true;
}

// Appends at most one id for each pin of the query, in the order of the ranked map. Ids the caller
// passed in stay, and they make the result true even when nothing is pinned.
bool FixedResults::GetFixedResultsForQuery(const std::u16string& query, const Vorsk::BitVector& allowed,
                                           IDList& ids) const
{
    // Most slices pin nothing: no query is parsed for them.
    {
        const VorskThread::ReadLockScope lock(m_Lock);
        if (m_Queries.empty())
            return ids.size() != 0;
    }
    std::u16string printed;
    // The lock was released for the parse and the maps may have changed since, so the search
    // starts afresh under a new one.
    if (NormalForm(query, *m_Language, printed)) {
        const VorskThread::ReadLockScope lock(m_Lock);
        if (const auto entry = m_Queries.find(printed); entry != m_Queries.end()) {
            for (const auto& [rank, key] : entry->second) {
                // A pin of rank 3 is stored here as 3 with a key of rank 1, and its ids lie under
                // the key of rank 3.
                const FixedResultDocumentKey pinned(key.URI, rank, key.CollectionID, key.SourceID, false);
                const auto document = m_Documents.find(pinned);
                // Maps read from a stream are not checked against each other, so a pin may have no
                // ids entry.
                if (document == m_Documents.end())
                    continue;
                // The no-document id is a placeholder, never a result, even
                // under a bit set that reaches it.
                for (const std::uint32_t id : document->second)
                    if (id != NO_DOCUMENT_ID && id < allowed.size() && allowed.at(id)) {
                        // With ids 4, 7 and 9, of which 7 and 9 are allowed, 7 is added and the
                        // next pin follows. An id beyond the end of the bit set counts as not
                        // allowed.
                        ids.push_back(id);
                        break;
                    }
            }
        }
    }
    return ids.size() != 0;
}

// Gives a document its new id under every rank it is pinned with, dropping ids the store no longer
// has. A document that is not pinned is left out: no entry is created.
void FixedResults::UpdateFixedResultIndexDocID(const std::u16string& uri, std::uint32_t documentID,
                                               std::uint16_t collectionID, std::uint16_t sourceID)
{
    const VorskThread::WriteLockScope lock(m_Lock);
    // Rank 0 is the lowest possible, so the search lands on the document's first entry. The loop
    // relies on the key order keeping all ranks of one document next to each other.
    const FixedResultDocumentKey first(uri, 0, collectionID, sourceID, false);
    for (auto at = m_Documents.lower_bound(first); at != m_Documents.end() && at->first.SameDocument(first); ++at) {
        IDList& ids = at->second;
        // Without a store (a slice not started) no id can be disproved.
        FileIndexedDocuments* store = m_IndexedDocuments.Get();
        // Going backwards keeps the iterator valid across erasures. If 6 is dropped from 5, 6, 7,
        // erase returns the place of 7, already tested, and the next step moves to 5.
        for (auto id = ids.end(); id != ids.begin();) {
            --id;
            if (*id == NO_DOCUMENT_ID || (store != nullptr && !store->DocumentIsIndexed(*id)))
                id = ids.erase(id);
        }
        if (std::find(ids.begin(), ids.end(), documentID) == ids.end())
            ids.push_back(documentID);
    }
}

void FixedResults::Clear()
{
    // Both maps go under one lock, so no reader meets pins whose ids are already gone.
    const VorskThread::WriteLockScope lock(m_Lock);
    m_Queries.clear();
    m_Documents.clear();
}

// Returns a copy, which the caller can walk without the lock. A separate GetDocuments call may
// already see a later state.
FixedResults::QueryMap FixedResults::GetQueries() const
{
    const VorskThread::ReadLockScope lock(m_Lock);
    return m_Queries;
}

FixedResults::DocumentMap FixedResults::GetDocuments() const
{
    const VorskThread::ReadLockScope lock(m_Lock);
    return m_Documents;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const FixedResults& results)
{
    // Held over both maps, so the stream gets one consistent state. The counts are written as 32
    // bits ahead of their entries, in the order the reading operator expects.
    const VorskThread::ReadLockScope lock(results.m_Lock);
    stream << static_cast<std::uint32_t>(results.m_Queries.size());
    for (const auto& [query, documents] : results.m_Queries) {
        stream << query << static_cast<std::uint32_t>(documents.size());
        for (const auto& [rank, key] : documents)
            stream << rank << key;
    }
    stream << static_cast<std::uint32_t>(results.m_Documents.size());
    for (const auto& [key, ids] : results.m_Documents) {
        stream << key << static_cast<std::uint32_t>(ids.size());
        for (const std::uint32_t id : ids)
            stream << id;
    }
    return stream;
}

// Counts are the data's claims: entries are added as their bytes arrive, so
// a damaged count ends in an end-of-data error, not in a huge allocation.
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, FixedResults& results)
{
    const VorskThread::WriteLockScope lock(results.m_Lock);
    // The stream's content replaces the old pins; it is not merged with them.
    results.m_Queries.clear();
    std::uint32_t queries = 0;
    stream >> queries;
    for (std::uint32_t i = 0; i < queries; ++i) {
        std::u16string query;
        std::uint32_t count = 0;
        stream >> query >> count;
        FixedResults::RankedDocuments& documents = results.m_Queries[query];
        for (std::uint32_t j = 0; j < count; ++j) {
            std::uint16_t rank = 0;
            FixedResultDocumentKey key;
            stream >> rank >> key;
            // Entries of equal rank go in behind one another, so they keep the order in which they
            // were written.
            documents.emplace(rank, std::move(key));
        }
    }
    results.m_Documents.clear();
    std::uint32_t documents = 0;
    stream >> documents;
    for (std::uint32_t i = 0; i < documents; ++i) {
        FixedResultDocumentKey key;
        std::uint32_t count = 0;
        stream >> key >> count;
        FixedResults::IDList& ids = results.m_Documents[key];
        for (std::uint32_t j = 0; j < count; ++j) {
            std::uint32_t id = 0;
            stream >> id;
            // Appended in stream order without a search for duplicates, which keeps the preference
            // among the ids.
            ids.push_back(id);
        }
    }
    return stream;
}

bool operator==(const FixedResults& left, const FixedResults& right)
{
    // Also keeps one thread from locking the same object twice.
    if (&left == &right)
        return true;
    const VorskThread::ReadLockScope leftLock(left.m_Lock);
    const VorskThread::ReadLockScope rightLock(right.m_Lock);
    // The comparisons below walk the right side without an end of its own, so the sizes must agree
    // first.
    if (left.m_Queries.size() != right.m_Queries.size() || left.m_Documents.size() != right.m_Documents.size())
        return false;
    // Order counts: two documents pinned at the same rank in the opposite order make the objects
    // unequal, as their results would come out in a different order.
    if (!std::equal(left.m_Queries.begin(), left.m_Queries.end(), right.m_Queries.begin(),
                    [](const auto& a, const auto& b) {
                        return a.first == b.first && a.second.size() == b.second.size() &&
                               std::equal(a.second.begin(), a.second.end(), b.second.begin());
                    }))
        return false;
    // Ids 4, 9 and 9, 4 differ too, because a lookup could choose another id.
    return std::equal(left.m_Documents.begin(), left.m_Documents.end(), right.m_Documents.begin(),
                      [](const auto& a, const auto& b) {
                          return a.first == b.first && a.second.size() == b.second.size() &&
                                 std::equal(a.second.begin(), a.second.end(), b.second.begin());
                      });
}

} // namespace Tolvan
