// Source keys, processed documents and commit participants.

#include "VorskTestSupport.h"

#include <Tolvan/CommitWrapper.h>
#include <Tolvan/ProcessedDocument.h>
#include <Tolvan/SourceKey.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SourceKeyTests {

using Tolvan::ProcessedDocument;
using Tolvan::SourceKey;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Decode;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// Checks the three-part source key, the processed-document record ordered by that key and a URI,
// and the reference-counted wrapper that passes commit steps on to a participant. The key comes
// first because the record's ordering builds on its ordering, and the set of records in turn goes
// to the wrapper's PreCommit. For the wrapper, a recording participant shows which calls arrive
// and in what order, while a subclass counts destructions to show when the last release deletes
// the object.
TEST(SourceKey, Validity)
{
    EXPECT_FALSE(SourceKey().IsValid());
    EXPECT_EQ(SourceKey().GetPhysicalIndexID(), 0xFFFF);
    EXPECT_EQ(SourceKey().GetCollectionID(), 0xFFFF);
    EXPECT_EQ(SourceKey().GetSourceID(), 0xFFFF);
    // A single part equal to 0xFFFF makes the whole key invalid, whichever part it is. 0xFFFE is
    // still a usable value.
    const struct {
        SourceKey key;
        bool valid;
    } cases[] = {
        {{0, 0, 0}, true},
        {{0xFFFE, 0xFFFE, 0xFFFE}, true},
        {{0xFFFF, 0, 0}, false},
        {{0, 0xFFFF, 0}, false},
        {{0, 0, 0xFFFF}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.key.IsValid(), c.valid) << c.key.GetPhysicalIndexID() << "," << c.key.GetCollectionID() << ","
                                            << c.key.GetSourceID();
}

// Parts compare in order, the first difference decides, and they compare as unsigned numbers. So
// {1, 2, 3} is below {1, 0xFFFF, 0} because 2 < 0xFFFF, and the larger third part plays no role.
// The default key, with 0xFFFF in all three parts, sorts after {0, 0, 0}.
TEST(SourceKey, Ordering)
{
    const struct {
        SourceKey less;
        SourceKey greater;
    } cases[] = {
        {{1, 2, 3}, {1, 0xFFFF, 0}},
        {{1, 2, 3}, {2, 0, 0}},
        {{1, 2, 3}, {1, 2, 4}},
        {{1, 2, 0xFFFE}, {1, 2, 0xFFFF}},
        {{0, 0, 0}, SourceKey()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.less < c.greater);
        EXPECT_FALSE(c.greater < c.less);
        EXPECT_NE(c.less, c.greater);
    }
    const SourceKey a(1, 2, 3);
    const SourceKey b(1, 2, 3);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(SourceKey, StreamForm)
{
    // 0x0300 has two different bytes, so the expected 00 03 at the end proves that the low byte
    // goes first.
    const SourceKey key(1, 2, 0x0300);
    const std::string bytes = Bytes({0x01, 0x00, 0x02, 0x00, 0x00, 0x03});
    EXPECT_EQ(Hex(Encode(key)), Hex(bytes));
    EXPECT_EQ(Decode<SourceKey>(bytes), key);
    EXPECT_EQ(Encode(SourceKey()), std::string(6, '\xFF'));
    // Cuts the 6-byte form at lengths 0 to 5. No shorter form may pass as a key, even when the cut
    // falls between two parts.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_THROW(Decode<SourceKey>(bytes.substr(0, size)), Vorsk::BinaryStreamGetEOFException) << size;
}

// Fixes the caption, depth, date and checksum, so that records in the ordering and set tests
// differ just in key, URI and the added flag.
ProcessedDocument Record(const SourceKey& key, const std::u16string& uri, bool added = true)
{
    return ProcessedDocument(key, uri, u"caption", 2, Vorsk::DateTime(100), 0xABCD, added);
}

TEST(ProcessedDocument, Defaults)
{
    const ProcessedDocument record;
    EXPECT_FALSE(record.sourceKey.IsValid());
    EXPECT_TRUE(record.uri.empty());
    EXPECT_TRUE(record.uriCaption.empty());
    EXPECT_EQ(record.depth, 0u);
    EXPECT_EQ(record.retrievedDate.UTCTime(), 0);
    EXPECT_EQ(record.crc, 0u);
    EXPECT_FALSE(record.added);

    const ProcessedDocument full(SourceKey(1, 2, 3), u"u", u"c", 4, Vorsk::DateTime(5), 6, true);
    EXPECT_EQ(full.sourceKey, SourceKey(1, 2, 3));
    EXPECT_EQ(full.uri, u"u");
    EXPECT_EQ(full.uriCaption, u"c");
    EXPECT_EQ(full.depth, 4u);
    EXPECT_EQ(full.retrievedDate.UTCTime(), 5);
    EXPECT_EQ(full.crc, 6u);
    EXPECT_TRUE(full.added);
}

TEST(ProcessedDocument, Ordering)
{
    const SourceKey key(1, 2, 3);
    const struct {
        std::u16string less;
        std::u16string greater;
    } uris[] = {
        {u"A", u"a"},
        {u"ab", u"abc"},
        {u"abc", u"abd"},
        {u"", u"a"},
        // Code units, not code points: U+1F600 (D83D DE00) sorts before
        // U+E000, and U+00E9 after every ASCII letter.
        {u"\U0001F600", u"\uE000"},
        {u"z", u"\u00E9"},
    };
    for (const auto& c : uris) {
        EXPECT_TRUE(Record(key, c.less) < Record(key, c.greater));
        EXPECT_FALSE(Record(key, c.greater) < Record(key, c.less));
    }
    // The source key decides before the URI.
    EXPECT_TRUE(Record(SourceKey(1, 2, 3), u"z") < Record(SourceKey(1, 2, 4), u"a"));
}

// Membership rests on the key and the URI, with case counting in the URI. The added flag takes no
// part, so a second insert with another flag is refused and the first record stays as it was.
TEST(ProcessedDocument, SetHoldsOneRecordPerKeyAndUri)
{
    Tolvan::ProcessedDocumentSet set;
    EXPECT_TRUE(set.insert(Record(SourceKey(1, 2, 3), u"file:///a", true)).second);
    EXPECT_FALSE(set.insert(Record(SourceKey(1, 2, 3), u"file:///a", false)).second);
    EXPECT_TRUE(set.insert(Record(SourceKey(1, 2, 4), u"file:///a", false)).second);
    EXPECT_TRUE(set.insert(Record(SourceKey(1, 2, 3), u"file:///A", false)).second);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.find(Record(SourceKey(1, 2, 3), u"file:///a"))->added);
}

// A participant that records the calls it receives.
struct Participant {
    void Pause() { calls.push_back("Pause"); }
    void Resume() { calls.push_back("Resume"); }
    void Lock() { calls.push_back("Lock"); }
    void Unlock() { calls.push_back("Unlock"); }
    // Notes the size of the set as well, so the test can tell that the caller's documents reached
    // the participant.
    void PreCommit(const Tolvan::ProcessedDocumentSet& documents)
    {
        calls.push_back("PreCommit " + std::to_string(documents.size()));
    }
    void Commit() { calls.push_back("Commit"); }
    void Rollback() { calls.push_back("Rollback"); }

    std::vector<std::string> calls;
};

// Adds one to an outside counter when destroyed. Copies share the counter's address, so they are
// counted in the same place, and the counter must outlive them all.
class CountedWrapper : public Tolvan::CommitWrapperT<Participant> {
public:
    CountedWrapper(Participant* wrapped, int* destroyed) : CommitWrapperT(wrapped), m_Destroyed(destroyed) {}
    CountedWrapper(const CountedWrapper&) = default;
    CountedWrapper& operator=(const CountedWrapper&) = default;
    ~CountedWrapper() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

TEST(CommitWrapper, Counting)
{
    Participant participant;
    int destroyed = 0;
    // It must be on the heap, because the release that brings the count to 0 deletes it. A new
    // wrapper starts at 0, not 1.
    auto* wrapper = new CountedWrapper(&participant, &destroyed);
    EXPECT_EQ(wrapper->NbRef(), 0);
    EXPECT_EQ(wrapper->AddRef(), 1);
    EXPECT_EQ(wrapper->AddRef(), 2);

    // Copies and assignment never carry the count.
    CountedWrapper copy(*wrapper);
    EXPECT_EQ(copy.NbRef(), 0);
    // Gives the copy a count of 1 so the assignment from a wrapper with count 2 can show that the
    // target keeps its own. The copy is a local object, so this reference is never released;
    // releasing it would delete memory that isn't on the heap.
    copy.AddRef();
    copy = *wrapper;
    EXPECT_EQ(copy.NbRef(), 1);
    EXPECT_EQ(wrapper->NbRef(), 2);

    EXPECT_EQ(wrapper->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    // The pointer is dangling after this call, so later checks go through the counter.
    EXPECT_EQ(wrapper->Release(), 0);
    EXPECT_EQ(destroyed, 1);

    auto* fresh = new CountedWrapper(&participant, &destroyed);
    fresh->AddRef();
    fresh->Release();
    EXPECT_EQ(destroyed, 2);
}

TEST(CommitWrapper, AdapterForwardsEachOperation)
{
    Participant participant;
    int destroyed = 0;
    {
        // The smart pointer holds the only reference. The inner block ends its life before the
        // counter is checked.
        const Vorsk::SmartPtr<Tolvan::CommitWrapper> holder(new CountedWrapper(&participant, &destroyed));
        Tolvan::ProcessedDocumentSet documents{Record(SourceKey(0, 0, 0), u"x")};
        holder->Lock();
        holder->Pause();
        holder->PreCommit(documents);
        holder->Commit();
        // Rollback directly after Commit is no real sequence. It shows that the adapter forwards
        // calls as they come and enforces no order.
        holder->Rollback();
        holder->Resume();
        holder->Unlock();
    }
    EXPECT_EQ(destroyed, 1);
    const std::vector<std::string> expected = {"Lock", "Pause", "PreCommit 1", "Commit", "Rollback", "Resume",
                                               "Unlock"};
    EXPECT_EQ(participant.calls, expected);
}

} // namespace SourceKeyTests
