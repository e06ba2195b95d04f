// The container's document operations and lookups over a physical index
// of two mirrors of three fake slices: routing by the address's hash,
// replacement of an earlier version, pinned placeholders, deletions, the
// work reported to the commit scheduler, failures, the URI store's
// answers, and loads under the caller's access rights.

#include "ContainerTestSupport.h"
#include "VorskTestSupport.h"

#include <KeywordIndexEngine/FileSecurityCache.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace {

using VorskSecurity::NetworkID;
using VorskSecurity::ObjectSecurityDescriptor;

// Physical index 1, collection 0, source 0. The fake document store files cached copies under this
// key's text form, which is why the tests look them up with "1;0;0".
const Tolvan::SourceKey DOCUMENTS_KEY(1, 0, 0);

// The slice position of an address, written out from the rule: FNV-1 over
// the UTF-8 bytes, each sign-widened, modulo 2000000000, modulo the count.
std::uint32_t ExpectedPosition(const std::u16string& address, std::uint32_t slices)
{
    std::uint32_t hash = 2166136261u;
    for (const char byte : Platform::NarrowToUtf8(address)) {
        // Multiplying before the xor is what makes this FNV-1; the swapped order gives other
        // positions. Overflow wraps modulo 2^32 because the type is unsigned.
        hash *= 16777619u;
        // Going through signed char gives the same result whether plain char is signed or not. An
        // ASCII byte changes only the low eight bits, while a byte such as 0xC3 widens to
        // 0xFFFFFFC3 and flips the upper 24 bits too.
        hash ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(byte)));
    }
    // The two divisions can't be merged into one. A hash of 2166136261 becomes 166136261 after the
    // first and position 2 of 3 after the second, but taken modulo 3 directly it would give 1.
    return (hash % 2000000000u) % slices;
}

// A slice that also answers loads from the documents it was given.
class LoadingSlice : public ContainerTesting::ContainerFakeSlice {
public:
    using ContainerFakeSlice::ContainerFakeSlice;

    // Slice document id -> (collection, readers).
    std::map<std::uint32_t, std::pair<std::uint16_t, std::vector<NetworkID>>> Stored;
    // Makes every addition to this slice throw until a test clears it. The flag belongs to one
    // slice, so one mirror can fail while the other takes the same document.
    std::atomic<bool> FailAdd{false};

    void AddDocument(const Vorsk::SmartPtrToConst<Tolvan::Document>& document, std::uint32_t documentID) override
    {
        // The base class runs first, so a failing slice has already left its AddDocument line in
        // the journal when it throws.
        ContainerFakeSlice::AddDocument(document, documentID);
        if (FailAdd)
            throw Tolvan::KIETooManyDocuments(u"slice ids used up");
    }
    // Answers from Stored and gives an empty pointer both for an unknown id and for a caller
    // without rights, so the result alone does not tell the two apart.
    Vorsk::SmartPtrToConst<Tolvan::IndexedDocument> LoadDocument(std::uint32_t documentID,
                                                                 const Identities& identities,
                                                                 bool isSliceID) const override
    {
        // The base class's answer is dropped; the call is made only for what else it does.
        ContainerFakeSlice::LoadDocument(documentID, identities, isSliceID);
        const auto found = Stored.find(documentID);
        if (found == Stored.end())
            return {};
        // One identity shared with the readers is enough, and a document with no readers is
        // refused to everyone.
        for (const NetworkID& reader : found->second.second)
            if (std::find(identities.begin(), identities.end(), reader) != identities.end()) {
                // The collection is set before the pointer to const takes over the object. It
                // comes straight from Stored, so a test can hand the container a document of a
                // collection it does not have.
                auto* document = new Tolvan::IndexedDocument(documentID);
                document->SetCollectionID(found->second.first);
                return Vorsk::SmartPtrToConst<Tolvan::IndexedDocument>(document);
            }
        return {};
    }
    void LoadDocumentAndHighlights(std::uint32_t documentID, const Identities& identities, bool isSliceID,
                                   const std::u16string&, bool, Tolvan::IndexedDocumentWeight& weight) const override
    {
        // A refused load sets an empty document here, which replaces whatever an earlier call left
        // in the same weight.
        weight.SetDocument(LoadDocument(documentID, identities, isSliceID));
    }
};

// Builds a started container with two mirrors of three LoadingSlice fakes and keeps raw pointers
// to the fakes, so that a test can steer them and compare their journal with the URI store, the
// pending sizes and the cached copies.
class ContainerDocuments : public ContainerTesting::ContainerTestFixture {
protected:
    ContainerDocuments()
    {
        // Has to be on before the container is made: PinnedPlaceholdersLinksAndCachedCopies reads
        // the link graph out of the container's state.
        m_Config.SetEnableLinksRankingEngine(true);
        MakeContainer();
        m_Container->AddCollectionForPhysical(1, 0);
        m_Container->AddCollectionForPhysical(1, 3);
        // Only m_Reader gets an entry in the two collections. The load tests rely on m_Other
        // having none, so that a refusal of m_Other can come from the collection although the
        // document admits that user.
        for (std::uint16_t collection : {0, 3})
            m_Container->AddAccessControlEntry(1, collection, ObjectSecurityDescriptor::Allowed, m_Reader);
        for (std::uint16_t mirror = 0; mirror < 2; ++mirror) {
            for (std::uint16_t id = 0; id < 3; ++id) {
                // The name, such as m1s2 for mirror 1 and slice 2, starts each journal line of the
                // slice, and the tests build their expected lines from it.
                auto* slice = new LoadingSlice("m" + std::to_string(mirror) + "s" + std::to_string(id), m_Journal);
                m_Slices[mirror][id] = slice;
                m_Container->AddSliceIndex(slice, 1, mirror, id);
            }
        }
        m_Wrapper = new ContainerFakeWrapper("w", m_Journal);
        m_Container->AddCommitWrapper(m_Wrapper);
        auto documents = std::make_unique<ContainerFakeDocuments>(m_Journal);
        // The raw pointer is taken before the move below empties the unique_ptr. From then on the
        // fake belongs to the receiver, so m_Documents may be used only while the container is
        // running.
        m_Documents = documents.get();
        Testing::Start(*m_Container, false, std::move(documents));
        // Drops the lines written during start-up. Deletions expects an empty journal after its
        // first call, without taking the lines itself beforehand.
        m_Journal.Take();
    }

    static Vorsk::SmartPtr<Tolvan::Document> MakeDocument(const std::u16string& uri, const std::string& data = "",
                                                          std::vector<std::u16string> links = {})
    {
        // The CRC of 11 and the date 1234567 are fixed because tests compare them with what the
        // container recorded. Without data nothing is written to the store buffer, and such a
        // document gets no cached copy.
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document());
        document->URI(uri);
        document->SetSourceKey(DOCUMENTS_KEY);
        document->CRC(11);
        document->RetrievedDate(Vorsk::DateTime(1234567));
        if (!data.empty())
            document->DataToStore().Write(data.data(), static_cast<std::uint32_t>(data.size()));
        document->ForwardLinks() = std::move(links);
        return document;
    }

    std::int32_t Add(const std::u16string& uri, const Vorsk::SmartPtr<Tolvan::Document>& document)
    {
        // The tests expect 1 for an address that had no indexed version, a pinned placeholder
        // included, and 0 when an indexed version was replaced.
        return m_Container->AddDocument(uri, DOCUMENTS_KEY, document);
    }

    // The slices' AddDocument lines.
    Lines Additions()
    {
        // Taking the journal empties it, so lines of other calls, deletions among them, are lost
        // here. A test that needs those too has to take the lines itself.
        Lines additions;
        for (const std::string& line : m_Journal.Take())
            if (line.find(":AddDocument(") != std::string::npos)
                additions.push_back(line);
        // Sorted so that the comparison does not depend on which mirror was called first. Tests
        // that check the order of calls must not use this helper.
        std::sort(additions.begin(), additions.end());
        return additions;
    }

    std::uint32_t StoredID(const std::u16string& uri)
    {
        // Gives NO_DOCUMENT when the store has no record of the address under DOCUMENTS_KEY. A
        // replaced document gets a new id, so an id read before a second addition is out of date
        // after it.
        return Testing::URIStore(*m_Container).GetDocumentId(Platform::NarrowToUtf8(uri), DOCUMENTS_KEY);
    }

    std::optional<Tolvan::ProcessedDocument> Processed(const std::u16string& uri)
    {
        // Looks the record up with a probe that carries only the key and the address; the
        // remaining values are fillers. A record with CRC 11 and added set is found by a probe
        // with 0 and false, so those fields take no part in the lookup.
        Tolvan::KIECTransactionState& state = Testing::State(*m_Container);
        VorskThread::CriticalSectionLock processed(state.ProcessedLock);
        const auto found =
            state.ProcessedDocuments.find(Tolvan::ProcessedDocument(DOCUMENTS_KEY, uri, u"", 0, {}, 0, false));
        if (found == state.ProcessedDocuments.end())
            return std::nullopt;
        // Returns a copy made while the lock is held, so the caller never reads the container's
        // own set unlocked.
        return *found;
    }

    std::map<std::uint16_t, Tolvan::SlicePendingInfo> Pending()
    {
        // The map is copied under the lock, so a test can walk it freely, but the copy does not
        // follow later changes: it must be fetched again after each operation.
        Tolvan::KIECTransactionState& state = Testing::State(*m_Container);
        VorskThread::CriticalSectionLock pending(state.PendingLock);
        return state.PendingSlices;
    }

    // Indexed by mirror first, then by slice id.
    LoadingSlice* m_Slices[2][3] = {};
    Vorsk::SmartPtr<ContainerFakeWrapper> m_Wrapper;
    ContainerFakeDocuments* m_Documents = nullptr;
    const NetworkID m_Reader{u"reader", u"host"};
    const NetworkID m_Other{u"other", u"host"};
};

// Follows one address through two additions. The first must reach the same position in both
// mirrors under one document id; the second must take a new id and remove the old one everywhere
// before it is added.
TEST_F(ContainerDocuments, AddingRoutesToOneSlicePerMirrorAndReplacesAnEarlierVersion)
{
    const std::u16string uri = u"file:///share/report.txt";
    auto document = MakeDocument(uri, "cached bytes", {u"file:///share/other.txt"});
    EXPECT_EQ(Add(uri, document), 1);
    // The size queued is the document's as the slices receive it, the
    // cached copy's bytes released.
    const std::uint32_t size = document->StreamedSize();
    const std::uint32_t first = StoredID(uri);
    ASSERT_NE(first, Tolvan::KIECFileURIDocument::NO_DOCUMENT);
    const std::string position = std::to_string(ExpectedPosition(uri, 3));
    const std::string call = ":AddDocument(" + std::to_string(first) + ")";
    EXPECT_EQ(Additions(), (Lines{"m0s" + position + call, "m1s" + position + call}));
    ASSERT_TRUE(Processed(uri));
    EXPECT_TRUE(Processed(uri)->added);
    EXPECT_EQ(Processed(uri)->crc, 11u);
    EXPECT_EQ(m_Documents->Copies.at({uri, u"1;0;0"}), "cached bytes");
    EXPECT_EQ(document->DataToStore().Size(), 0u);
    auto pending = Pending();
    // Pending work is kept by slice id and not by mirror: the two mirrors share one entry, with
    // the document counted once and its size added once.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.begin()->first, ExpectedPosition(uri, 3));
    EXPECT_EQ(pending.begin()->second.Size, size);
    EXPECT_EQ(pending.begin()->second.Documents, 1u);

    // Again: the old id is deleted in every slice before the new add.
    EXPECT_EQ(Add(uri, MakeDocument(uri)), 0);
    const std::uint32_t second = StoredID(uri);
    EXPECT_NE(second, first);
    const Lines lines = m_Journal.Take();
    std::size_t deletions = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        if (lines[line].find(":DeleteDocuments(" + std::to_string(first) + "/0)") != std::string::npos) {
            ++deletions;
            // The last two lines must be the additions of the new version, one for each mirror.
            // With six deletions and two additions and nothing else, a deletion may stand at 0 to
            // 5 only.
            EXPECT_LT(line, lines.size() - 2);
        }
    }
    // Two mirrors of three slices make six calls: the deletion goes to every slice, not just to
    // the position the address hashes to.
    EXPECT_EQ(deletions, 6u);
    // The second version came without data, so the first version's copy must be gone and not
    // linger under the new document.
    EXPECT_EQ(m_Documents->Copies.count({uri, u"1;0;0"}), 0u);
    // Each slice id: 16 bytes for each of the two mirrors.
    pending = Pending();
    // The deletion touched all three slice ids, so the two that never took a document are listed
    // as well, with exactly 32 bytes. The routed one holds the sizes of both versions plus the
    // same 32.
    ASSERT_EQ(pending.size(), 3u);
    for (const auto& [id, info] : pending)
        EXPECT_EQ(info.Size, (id == ExpectedPosition(uri, 3) ? size + MakeDocument(uri)->StreamedSize() : 0) + 32);
}

TEST_F(ContainerDocuments, RoutingFollowsTheHashOfTheUtf8Address)
{
    // The samples cover characters of one, two, three and four UTF-8 bytes. Bytes above 0x7F are
    // the ones for which the sign-widening in the hash makes a difference.
    const std::u16string addresses[] = {
        u"file:///a", u"http://example.org/index.html", u"file:///d\u00E9j\u00E0/\u00FCber.txt",
        u"file:///\u65E5\u672C/\u6587\u66F8.doc", u"mailbox://\U0001F600/x", u"",
    };
    std::set<std::uint32_t> positions;
    for (const std::u16string& address : addresses) {
        SCOPED_TRACE(Platform::NarrowToUtf8(address));
        // The empty entry is swapped for a fixed address, so no empty address is added here.
        const std::u16string uri = address.empty() ? u"file:///empty-caption" : address;
        Add(uri, MakeDocument(uri));
        const std::string position = std::to_string(ExpectedPosition(uri, 3));
        const std::string call = ":AddDocument(" + std::to_string(StoredID(uri)) + ")";
        EXPECT_EQ(Additions(), (Lines{"m0s" + position + call, "m1s" + position + call}));
        positions.insert(ExpectedPosition(uri, 3));
    }
    // Without this check the samples could all fall on one position, and the comparisons above
    // would also pass for a container that ignores the hash.
    EXPECT_GT(positions.size(), 1u);
}

TEST_F(ContainerDocuments, PinnedPlaceholdersLinksAndCachedCopies)
{
    // A placeholder: pinned, not indexed. Nothing is removed and the new
    // document is pinned.
    const std::u16string pinned = u"file:///pinned";
    std::uint32_t id = 0;
    // Writes the record straight into the URI store, past the container, so no slice has ever seen
    // this id and there is nothing for a later addition to delete.
    Testing::URIStore(*m_Container).AddURI(pinned, DOCUMENTS_KEY, MakeDocument(pinned), id, false);
    Testing::URIStore(*m_Container).UpdateIsFixedResult(pinned, DOCUMENTS_KEY, true);
    EXPECT_FALSE(m_Container->DocumentIsIndexed(pinned, DOCUMENTS_KEY));
    auto document = MakeDocument(pinned);
    EXPECT_EQ(Add(pinned, document), 1);
    // The pin is read from the stored record and carried over to the incoming document, which was
    // made without it.
    EXPECT_TRUE(document->IsFixedResult());
    EXPECT_TRUE(m_Container->DocumentIsIndexed(pinned, DOCUMENTS_KEY));
    const Lines lines = m_Journal.Take();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("DeleteDocuments") != std::string::npos; }),
              0);
    EXPECT_TRUE(Processed(pinned)->added);

    // No data: no cached copy. No links: no link, even from an original
    // address. Links and an original address: both recorded.
    const std::u16string bare = u"file:///bare";
    auto plain = MakeDocument(bare);
    plain->OriginalURI(u"file:///redirected-from");
    Add(bare, plain);
    const std::u16string linked = u"file:///linked";
    auto withLinks = MakeDocument(linked, "", {u"file:///target"});
    withLinks->OriginalURI(u"file:///old-linked");
    Add(linked, withLinks);
    EXPECT_EQ(m_Documents->Copies.size(), 0u);
    // The graph is read only after a commit, which brings in the links of the additions above.
    Testing::Commit(*m_Container, true);
    auto& graph = *Testing::State(*m_Container).LinkGraph;
    std::vector<std::u16string> links;
    EXPECT_FALSE(graph.GetForwardLinks(bare, links));
    EXPECT_FALSE(graph.GetForwardLinks(u"file:///redirected-from", links));
    EXPECT_TRUE(graph.GetForwardLinks(linked, links));
    EXPECT_EQ(links, std::vector<std::u16string>{u"file:///target"});
    links.clear();
    EXPECT_TRUE(graph.GetForwardLinks(u"file:///old-linked", links));
    // The original address answers with the page's own links plus the address it led to, while the
    // page itself lists only its target.
    EXPECT_EQ(links, (std::vector<std::u16string>{u"file:///target", linked}));
}

TEST_F(ContainerDocuments, Deletions)
{
    // An unknown address: nothing removed, no slice called, recorded as
    // processed and not added.
    EXPECT_EQ(m_Container->DeleteDocument(u"file:///unknown", DOCUMENTS_KEY), 0u);
    EXPECT_TRUE(m_Journal.Take().empty());
    ASSERT_TRUE(Processed(u"file:///unknown"));
    EXPECT_FALSE(Processed(u"file:///unknown")->added);

    for (const char16_t* uri : {u"file:///d/a", u"file:///d/b", u"file:///d/sub/c", u"file:///e"})
        Add(uri, MakeDocument(uri, "x"));
    // Another source of the same collection: deletions by DOCUMENTS_KEY must leave its document
    // alone, and the one by collection must take it.
    const Tolvan::SourceKey otherSource(1, 0, 7);
    auto elsewhere = MakeDocument(u"file:///f", "y");
    elsewhere->SetSourceKey(otherSource);
    m_Container->AddDocument(u"file:///f", otherSource, elsewhere);
    m_Journal.Take();

    // The direct children only, then the whole tree.
    EXPECT_EQ(m_Container->DeleteURIs(u"file:///d", DOCUMENTS_KEY, false), 2u);
    // Two documents go in one call to each of the six slices. One call per document would leave
    // twelve lines.
    const Lines lines = m_Journal.Take();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find(":DeleteDocuments(") != std::string::npos; }),
              6);
    // Only sub/c is left below the directory, since a and b went in the step before. That leaves e
    // and f, the two documents the deletion by collection then counts.
    EXPECT_EQ(m_Container->DeleteURIs(u"file:///d", DOCUMENTS_KEY, true), 1u);
    EXPECT_EQ(m_Documents->Copies.count({u"file:///d/sub/c", u"1;0;0"}), 0u);
    // By collection: every source of it.
    EXPECT_EQ(m_Container->DeleteDocuments(1, 0), 2u);
    EXPECT_EQ(m_Documents->Copies.size(), 0u);
    // The collection is empty by now, so a deletion by source finds nothing, and neither does one
    // by age, even with the latest possible date.
    EXPECT_EQ(m_Container->DeleteDocuments(DOCUMENTS_KEY), 0u);
    EXPECT_EQ(m_Container->DeleteDocumentsOlderThan(Vorsk::DateTime::maximum, DOCUMENTS_KEY), 0u);
}

TEST_F(ContainerDocuments, FailuresOfAnAddition)
{
    // An address too long for the store: text 41, no slice, recorded as
    // not added, not logged.
    const std::u16string longURI = u"file:///" + std::u16string(14000, u'a');
    m_Log->Clear();
    // Caught by hand and not with EXPECT_THROW because the message is checked too. An exception of
    // another type is not caught here and fails the test.
    try {
        Add(longURI, MakeDocument(longURI, "data"));
        ADD_FAILURE() << "no failure";
    } catch (const Tolvan::KIECannotAddDocumentToFileURI& error) {
        EXPECT_NE(error.What().find(u"Document cannot be added to the index because its URL is too long"),
                  std::u16string::npos);
    }
    EXPECT_TRUE(Additions().empty());
    ASSERT_TRUE(Processed(longURI));
    EXPECT_FALSE(Processed(longURI)->added);
    EXPECT_TRUE(m_Log->Closed().empty());

    // A failed addition since the last commit is known by its retrieval
    // date alone.
    Tolvan::DocumentInformation information;
    EXPECT_TRUE(m_Container->GetDocumentInformation(longURI, DOCUMENTS_KEY, false, information));
    EXPECT_EQ(information.GetRetrievedDate(), Vorsk::DateTime(1234567));
    // An address that was never offered has no answer, which shows that the one above comes from
    // the record of the failed addition.
    EXPECT_FALSE(m_Container->GetDocumentInformation(u"file:///never", DOCUMENTS_KEY, false, information));

    // An unknown physical index: text 19 before any store is touched.
    auto stray = MakeDocument(u"file:///stray", "z");
    stray->SetSourceKey(Tolvan::SourceKey(9, 0, 0));
    EXPECT_THROW(m_Container->AddDocument(u"file:///stray", Tolvan::SourceKey(9, 0, 0), stray),
                 Tolvan::KIEInvalidPhysicalIndexID);
    EXPECT_EQ(m_Documents->Copies.size(), 0u);
    EXPECT_EQ(Testing::URIStore(*m_Container).GetDocumentId("file:///stray", Tolvan::SourceKey(9, 0, 0)),
              Tolvan::KIECFileURIDocument::NO_DOCUMENT);
    // Unlike the address that was too long, this failure is logged. The count of one also depends
    // on the log having been cleared at the start and left empty by the steps before.
    ASSERT_EQ(m_Log->Closed().size(), 1u);
    EXPECT_EQ(m_Log->Closed()[0].comment,
              u"The index (id: 9) does not exist. : KeywordIndexEngineContainer::AddDocument");

    // Text 30 from a slice: every commit participant is paused.
    m_Journal.Take();
    const std::u16string full = u"file:///full";
    // Only the slice of the second mirror fails, and it has to be the one the address hashes to;
    // any other slice would never be asked to add this document.
    m_Slices[1][ExpectedPosition(full, 3)]->FailAdd = true;
    EXPECT_THROW(Add(full, MakeDocument(full)), Tolvan::KIETooManyDocuments);
    const Lines lines = m_Journal.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "w:Pause"), 1);
}

TEST_F(ContainerDocuments, DocumentsAddedTogetherReachEachSliceInOrder)
{
    // Addresses of one slice position, and of others.
    std::vector<std::u16string> same, others;
    // The position is taken from the loop's own first address, so n = 0 always goes into the first
    // list and that list can't stay empty for want of a matching position.
    const std::uint32_t position = ExpectedPosition(u"file:///together/0", 3);
    for (int n = 0; same.size() < 4 || others.size() < 2; ++n) {
        const std::u16string uri = u"file:///together/" + Platform::WidenUtf8(std::to_string(n));
        std::vector<std::u16string>& list = ExpectedPosition(uri, 3) == position ? same : others;
        // Addresses beyond a list's quota are skipped, so the loop ends with exactly four of the
        // one position and two of others, however the hashes fall.
        if (list.size() < (&list == &same ? 4u : 2u))
            list.push_back(uri);
    }
    using Addition = Tolvan::KeywordIndexEngineContainer::DocumentAddition;
    // The container writes State, Result and Error into the vector it is given, so the returned
    // entries stand in the order of the addresses and are checked by index.
    const auto together = [&](const std::vector<std::u16string>& uris) {
        std::vector<Addition> additions(uris.size());
        for (std::size_t i = 0; i < uris.size(); ++i) {
            additions[i].URI = uris[i];
            additions[i].Key = DOCUMENTS_KEY;
            additions[i].Added = MakeDocument(uris[i], "copy");
        }
        m_Container->AddDocuments(additions);
        return additions;
    };
    // The document calls one slice received, in order.
    const auto calls = [&](const Lines& lines, const std::string& slice) {
        std::vector<std::string> found;
        // Matches the slice's name and colon at the start of a line and cuts them off. Both
        // AddDocument and DeleteDocuments contain the word searched for. The journal's order is
        // kept, unlike in Additions.
        for (const std::string& line : lines)
            if (line.rfind(slice + ":", 0) == 0 && line.find("Document") != std::string::npos)
                found.push_back(line.substr(slice.size() + 1));
        return found;
    };
    const std::string slice = "s" + std::to_string(position);

    // The first address comes twice: its second version replaces the first,
    // which reached the slices before it is deleted there.
    std::vector<Addition> additions = together({same[0], others[0], same[1], same[0]});
    for (const Addition& addition : additions)
        EXPECT_EQ(addition.State, Addition::APPLIED);
    EXPECT_EQ(additions[0].Result, 1);
    EXPECT_EQ(additions[3].Result, 0);
    Lines lines = m_Journal.Take();
    for (const std::string mirror : {"m0", "m1"}) {
        SCOPED_TRACE(mirror);
        const std::vector<std::string> received = calls(lines, mirror + slice);
        ASSERT_EQ(received.size(), 4u);
        ASSERT_EQ(received[0].rfind("AddDocument(", 0), 0u);
        EXPECT_EQ(received[1].rfind("AddDocument(", 0), 0u);
        // Cuts the id out of the recorded call: "AddDocument(" has 12 characters and the closing
        // bracket is one more. For "AddDocument(17)", 15 characters long, substr(12, 2) gives 17,
        // and the deletion must read "DeleteDocuments(17/0)".
        EXPECT_EQ(received[2], "DeleteDocuments(" + received[0].substr(12, received[0].size() - 13) + "/0)");
        EXPECT_EQ(received[3], "AddDocument(" + std::to_string(StoredID(same[0])) + ")");
    }
    EXPECT_NE(StoredID(others[0]), Tolvan::KIECFileURIDocument::NO_DOCUMENT);
    EXPECT_NE(StoredID(same[1]), Tolvan::KIECFileURIDocument::NO_DOCUMENT);

    // A slice that fails the first of its documents: that one fails as a
    // single addition would; the one after it waits, out of the URI store
    // and out of the other mirror's slice, which took it; the document of
    // another slice is applied.
    m_Slices[1][position]->FailAdd = true;
    m_Log->Clear();
    additions = together({others[1], same[2], same[3]});
    m_Slices[1][position]->FailAdd = false;
    EXPECT_EQ(additions[0].State, Addition::APPLIED);
    EXPECT_NE(StoredID(others[1]), Tolvan::KIECFileURIDocument::NO_DOCUMENT);
    // Has to stop the test on a mismatch: the next line rethrows Error, and rethrowing an empty
    // exception pointer is undefined.
    ASSERT_EQ(additions[1].State, Addition::FAILED);
    EXPECT_THROW(std::rethrow_exception(additions[1].Error), Tolvan::KIETooManyDocuments);
    EXPECT_EQ(additions[2].State, Addition::NOT_APPLIED);
    EXPECT_EQ(StoredID(same[3]), Tolvan::KIECFileURIDocument::NO_DOCUMENT);
    lines = m_Journal.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "w:Pause"), 1);
    const std::vector<std::string> taken = calls(lines, "m0" + slice);
    // The first mirror's slice did not fail. It took same[2] and same[3] and then had to give up
    // same[3] again, so the deletion names the id of the second addition.
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[2], "DeleteDocuments(" + taken[1].substr(12, taken[1].size() - 13) + "/0)");
}

TEST_F(ContainerDocuments, LoadsUnderAccessRights)
{
    const std::vector<NetworkID> reader{m_Reader};
    Tolvan::IndexedDocumentWeight weight;
    // Missing physical index, mirror or slice: none, nothing logged.
    m_Log->Clear();
    // The arguments are physical index, mirror, slice and document id. The three calls miss in
    // turn on slice 7, mirror 5 and physical index 4.
    EXPECT_FALSE(m_Container->LoadDocument(1, 0, 7, 1, reader));
    EXPECT_FALSE(m_Container->LoadDocument(1, 5, 0, 1, reader));
    EXPECT_FALSE(m_Container->LoadDocument(4, 0, 0, 1, reader));
    EXPECT_TRUE(m_Log->Closed().empty());

    m_Slices[0][1]->Stored[40] = {3, {m_Reader}};
    // The collection admits m_Reader but the document lists only m_Other, so this refusal comes
    // from the slice. Document 43 below is the reverse: the slice gives it out and the collection
    // refuses it.
    m_Slices[0][1]->Stored[41] = {0, {m_Other}};
    const Platform::SidBytes rootSid = Platform::UserSid(0);
    const NetworkID root(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(rootSid.data(), rootSid.size()), u"");
    m_Slices[0][1]->Stored[42] = {9, {m_Reader, root}};
    ASSERT_TRUE(m_Container->LoadDocument(1, 0, 1, 40, reader));
    EXPECT_FALSE(m_Container->LoadDocument(1, 0, 1, 41, reader));
    // A collection the container no longer has (one being removed, its
    // descriptor gone before its documents) refuses every caller but root.
    EXPECT_FALSE(m_Container->LoadDocument(1, 0, 1, 42, reader));
    m_Container->LoadDocumentAndHighlights(1, 0, 1, 42, reader, u"query", false, weight);
    EXPECT_FALSE(weight.GetDocument());
    EXPECT_TRUE(m_Container->LoadDocument(1, 0, 1, 42, {root}));
    // The collection's descriptor refuses the other user.
    m_Slices[0][1]->Stored[43] = {3, {m_Other}};
    EXPECT_FALSE(m_Container->LoadDocument(1, 0, 1, 43, {m_Other}));
    m_Container->LoadDocumentAndHighlights(1, 0, 1, 43, {m_Other}, u"query", false, weight);
    EXPECT_FALSE(weight.GetDocument());
    // The same weight was left without a document by the refusals above; an allowed load must fill
    // it again.
    m_Container->LoadDocumentAndHighlights(1, 0, 1, 40, reader, u"query", false, weight);
    EXPECT_TRUE(weight.GetDocument());

    // The cached copy: the document's rights, then the collection's.
    const std::u16string uri = u"file:///secret";
    auto document = MakeDocument(uri, "cached");
    Tolvan::SecurityAccess rights;
    rights.Allowed = {m_Reader, m_Other};
    rights.Denied = {NetworkID(u"denied", u"host")};
    document->DocumentSecurity(rights);
    Add(uri, document);
    {
        VorskFile::MemoryBuffer buffer;
        EXPECT_TRUE(m_Container->LoadCachedDocument(uri, DOCUMENTS_KEY, reader, buffer));
        std::string bytes;
        buffer.Copy(bytes, buffer.Size());
        EXPECT_EQ(bytes, "cached");
    }
    VorskFile::MemoryBuffer buffer;
    // A denied identity outweighs an allowed one: the caller holds m_Reader, which alone was
    // enough above, and is still refused.
    EXPECT_FALSE(m_Container->LoadCachedDocument(uri, DOCUMENTS_KEY, {m_Reader, NetworkID(u"denied", u"host")}, buffer));
    EXPECT_FALSE(m_Container->LoadCachedDocument(uri, DOCUMENTS_KEY, {NetworkID(u"stranger", u"host")}, buffer));
    // The other user may read the document but not its collection.
    EXPECT_FALSE(m_Container->LoadCachedDocument(uri, DOCUMENTS_KEY, {m_Other}, buffer));
    EXPECT_FALSE(m_Container->LoadCachedDocument(u"file:///no-record", DOCUMENTS_KEY, reader, buffer));
    // This one buffer went through all the refusals, so its size of 0 shows that none of them
    // wrote a part of the copy before refusing.
    EXPECT_EQ(buffer.Size(), 0u);
}

// Root reads the cached copy of every indexed document, whatever its
// rights; a member of root's group does not, and the collection's
// descriptor and a missing record still refuse root.
TEST_F(ContainerDocuments, RootReadsEveryCachedCopy)
{
    const auto identity = [](const Platform::SidBytes& sid) {
        return NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()), u"");
    };
    const NetworkID root = identity(Platform::UserSid(0)), rootGroup = identity(Platform::GroupSid(0));
    const NetworkID member = identity(Platform::UserSid(4242));
    const std::u16string uri = u"file:///private";
    auto document = MakeDocument(uri, "private");
    Tolvan::SecurityAccess rights;
    rights.Allowed = {m_Other};
    // Root is missing from the allowed identities and is denied twice, by user and by group, so
    // only the exception for root can let it read this copy.
    rights.Denied = {root, rootGroup};
    document->DocumentSecurity(rights);
    Add(uri, document);

    VorskFile::MemoryBuffer buffer;
    // The collection does not let root search it yet.
    EXPECT_FALSE(m_Container->LoadCachedDocument(uri, DOCUMENTS_KEY, {root, rootGroup}, buffer));
    m_Container->AddAccessControlEntry(1, 0, ObjectSecurityDescriptor::Allowed, root);
    // The member gets an entry in the collection as well, so that the refusal further down comes
    // from the document's rights and not from the collection.
    m_Container->AddAccessControlEntry(1, 0, ObjectSecurityDescriptor::Allowed, member);
    ASSERT_TRUE(m_Container->LoadCachedDocument(uri, DOCUMENTS_KEY, {root, rootGroup}, buffer));
    std::string bytes;
    buffer.Copy(bytes, buffer.Size());
    EXPECT_EQ(bytes, "private");
    // A second buffer, because the first one now holds the copy and could not show that the
    // refused loads left theirs empty.
    VorskFile::MemoryBuffer refused;
    EXPECT_FALSE(m_Container->LoadCachedDocument(uri, DOCUMENTS_KEY, {member, rootGroup}, refused));
    EXPECT_FALSE(m_Container->LoadCachedDocument(u"file:///no-record", DOCUMENTS_KEY, {root}, refused));
    EXPECT_EQ(refused.Size(), 0u);
}

TEST_F(ContainerDocuments, ListingsStopAtTheStopFlag)
{
    for (int index = 0; index < 20; ++index) {
        const std::u16string uri = u"file:///dir/f" + Platform::WidenUtf8(std::to_string(100 + index));
        Add(uri, MakeDocument(uri));
    }
    std::atomic<bool> stop{false};
    std::u16string next;
    std::vector<std::u16string> files;
    m_Container->GetChildFilesFromURI(u"file:///dir", DOCUMENTS_KEY, true, stop, 0, u"", next, files);
    EXPECT_EQ(files.size(), 20u);
    EXPECT_TRUE(m_Container->HasChildren(u"file:///dir", DOCUMENTS_KEY, true));
    // The directory was never added itself; its type follows from the documents stored below it.
    EXPECT_EQ(m_Container->GetIndexedDocumentType(u"file:///dir", DOCUMENTS_KEY), Tolvan::INDEXED_DIRECTORY);

    // Set from another thread: the next record ends the walk.
    std::thread([&] { stop = true; }).join();
    files.clear();
    m_Container->GetChildFilesFromURI(u"file:///dir", DOCUMENTS_KEY, true, stop, 0, u"", next, files);
    EXPECT_TRUE(files.empty());
    files.clear();
    m_Container->GetURIsFromSource(DOCUMENTS_KEY, u"", true, stop, 0, next, files);
    EXPECT_TRUE(files.empty());
}

TEST_F(ContainerDocuments, AdditionsBesideLookupsFromManyThreads)
{
    // Three indexing threads add and replace documents while two others
    // look them up and load them; commits run on the transaction thread
    // now and then.
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 3; ++writer) {
        // The writer's number is captured by value because the loop variable changes and ends
        // while the thread runs. The rest is captured by reference, which holds because the
        // threads are joined before the test returns.
        threads.emplace_back([&, writer] {
            for (int round = 0; round < 40; ++round) {
                const std::u16string uri =
                    u"file:///w" + Platform::WidenUtf8(std::to_string(writer) + "/" + std::to_string(round % 15));
                // Forty rounds over 15 names: names 0 to 9 are written three times and 10 to 14
                // twice. The writer's number is part of the address, so two threads never write
                // the same one.
                Add(uri, MakeDocument(uri, "copy"));
                if (round % 10 == 9)
                    m_Container->CommitCurrentTransaction();
            }
        });
    }
    for (int reader = 0; reader < 2; ++reader) {
        threads.emplace_back([&] {
            const std::vector<NetworkID> identities{m_Reader};
            while (!done) {
                for (int writer = 0; writer < 3; ++writer) {
                    // Name 3 is written in rounds 3, 18 and 33, so the lookups can meet it
                    // missing, present or being replaced. Their answers are not checked, as each
                    // of these is legitimate.
                    const std::u16string uri = u"file:///w" + Platform::WidenUtf8(std::to_string(writer) + "/3");
                    m_Container->DocumentIsIndexed(uri, DOCUMENTS_KEY);
                    Tolvan::DocumentInformation information;
                    m_Container->GetDocumentInformation(uri, DOCUMENTS_KEY, true, information);
                    m_Container->LoadDocument(1, 0, 0, 1, identities);
                    VorskFile::MemoryBuffer buffer;
                    m_Container->LoadCachedDocument(uri, DOCUMENTS_KEY, identities, buffer);
                }
            }
        });
    }
    // The writers are the first three threads in the vector and must be joined before done is set,
    // so that the lookups go on for as long as documents are being added. Setting it first could
    // end the readers early.
    for (int writer = 0; writer < 3; ++writer)
        threads[static_cast<std::size_t>(writer)].join();
    done = true;
    for (std::size_t thread = 3; thread < threads.size(); ++thread)
        threads[thread].join();
    m_Container->Flush();
    // Covers the 15 names of each writer, the same bound as the modulo in the writing loop.
    // However often a name was replaced, its last version must still be indexed after the flush.
    for (int writer = 0; writer < 3; ++writer)
        for (int round = 0; round < 15; ++round)
            EXPECT_TRUE(m_Container->DocumentIsIndexed(
                u"file:///w" + Platform::WidenUtf8(std::to_string(writer) + "/" + std::to_string(round)), DOCUMENTS_KEY));
}

} // namespace
