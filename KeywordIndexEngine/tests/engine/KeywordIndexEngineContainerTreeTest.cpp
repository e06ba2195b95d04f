// The container's tree (physical indexes, mirrors, slices, collections),
// collection access descriptors and field aliases, checked through fake
// slices that record every call made on them, in order.

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include "ContainerTestSupport.h"
#include "../support/UnexpectedSliceCalls.h"
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>
#include <Tolvan/IndexedDocument.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tolvan::KeywordIndexEngineCallInterface;
using Tolvan::KeywordIndexEngineContainer;
using VorskSecurity::NetworkID;
using VorskSecurity::ObjectSecurityDescriptor;

// A slice that records the calls the container makes and answers field
// questions from a table. Operations the container does not make here
// throw.
class RecordingSlice : public KeywordIndexEngineTesting::UnexpectedSliceCalls {
public:
    // A quiet slice never touches the journal. The threaded test depends on this, because its
    // slices are created, called and destroyed on several threads.
    RecordingSlice(std::string name, ::ContainerTesting::ContainerCallJournal& journal, bool quiet = false)
        : m_Name(std::move(name)), m_Journal(journal), m_Quiet(quiet)
    {
    }
    // Destruction is recorded too, so a test can tell when a slice was deleted and who deleted it.
    // A slice that is not quiet must therefore die before its journal.
    ~RecordingSlice() override { Record("~"); }

    // Fields not in the table are answered with 255. The table and the flag below are public so
    // that a test can change the answers after the container has taken the slice.
    std::map<std::string, std::uint8_t> FieldTypes;
    bool Rankable = false;

    // std::to_string turns the bool into a digit, so a read-only start reads "Start(1)" and a
    // normal one "Start(0)".
    void Start(bool readOnly) override { Record("Start(" + std::to_string(readOnly) + ")"); }
    void Stop(bool interruptReader) override { Record("Stop(" + std::to_string(interruptReader) + ")"); }
    void DeleteIndex() override { Record("DeleteIndex"); }
    void Initialize(Vorsk::LogCallInterface* log) override
    {
        // A null log gets its own text, so an expected plain "Initialize" also proves that the
        // container passed a log.
        Record(log != nullptr ? "Initialize" : "Initialize(null)");
    }
    void ClearFieldAliases() override { Record("ClearFieldAliases"); }
    void AddFieldAlias(const std::u16string& alias, const std::u16string& field) override
    {
        Record("AddFieldAlias(" + Platform::NarrowToUtf8(alias) + "," + Platform::NarrowToUtf8(field) + ")");
    }
    std::uint8_t GetCustomFieldType(const std::string& field) const override
    {
        Record("GetCustomFieldType(" + field + ")");
        const auto found = FieldTypes.find(field);
        return found == FieldTypes.end() ? 255 : found->second;
    }
    bool IsCustomFieldRankable(const std::string& field) const override
    {
        Record("IsCustomFieldRankable(" + field + ")");
        return Rankable;
    }
    void AddSupportedCollection(std::uint16_t collectionID) override
    {
        Record("AddSupportedCollection(" + std::to_string(collectionID) + ")");
    }
    void RemoveSupportedCollection(std::uint16_t collectionID) override
    {
        Record("RemoveSupportedCollection(" + std::to_string(collectionID) + ")");
    }

private:
    // Const, so the const queries can record as well. The journal is held by reference, and
    // constness of the slice does not extend to it.
    void Record(const std::string& call) const
    {
        if (!m_Quiet)
            m_Journal.Add(m_Name + ":" + call);
    }

    std::string m_Name;
    ::ContainerTesting::ContainerCallJournal& m_Journal;
    bool m_Quiet;
};

// Records the closed one-line entries it is given.
class ContainerTestLog : public Vorsk::LogCallInterface {
public:
    std::vector<std::u16string> Lines;

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        // Any closed entry that is not an error fails the running test, so tests using this log
        // also check the severity of what the container reports.
        EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);
        Lines.push_back(entry->GetComment());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
};

using Lines = std::vector<std::string>;

// Gives each test a fresh container over its own scratch directory, a log that keeps its lines and
// a journal shared by all the slices. Tests call the container, then compare the journal with the
// exact calls expected since the last Take.
class ContainerTree : public testing::Test {
protected:
    ContainerTree() : m_Log(new ContainerTestLog())
    {
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Container = std::make_unique<KeywordIndexEngineContainer>(m_Config, m_Log);
    }

    // The slice has no owner yet. The caller must either hand it to a container that accepts it or
    // keep it in a smart pointer.
    RecordingSlice* NewSlice(const std::string& name) { return new RecordingSlice(name, m_Journal); }

    // Adds a slice the container then owns.
    RecordingSlice* Add(const std::string& name, std::uint16_t physicalID, std::uint16_t mirrorID,
                        std::uint16_t sliceID)
    {
        RecordingSlice* slice = NewSlice(name);
        // Once this succeeds the container owns the slice, and the returned pointer is only
        // borrowed. It dangles as soon as the slice is removed or the container is destroyed.
        m_Container->AddSliceIndex(slice, physicalID, mirrorID, sliceID);
        return slice;
    }

    // Runs `call`, which must raise E with `text`, logged under `operation`.
    template <class E, class Call>
    void ExpectFailure(Call&& call, const std::u16string& text, const std::u16string& operation)
    {
        // Dropping earlier lines lets the count below cover this call alone: one failure must give
        // exactly one log line.
        m_Log->Lines.clear();
        try {
            call();
            // This does not leave the function, so the log is still checked. An exception of a
            // type other than E is not caught here and ends the test.
            ADD_FAILURE() << "no exception";
        } catch (const E& error) {
            EXPECT_EQ(error.What(), text);
        }
        // ASSERT rather than EXPECT, because the next line reads element 0. It returns from this
        // helper only, and the calling test goes on.
        ASSERT_EQ(m_Log->Lines.size(), 1u);
        // For example, an unknown index 8 must be logged as "The index (id: 8) does not exist. :
        // KeywordIndexEngineContainer::AddSliceIndex".
        EXPECT_EQ(m_Log->Lines[0], text + u" : KeywordIndexEngineContainer::" + operation);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    ::ContainerTesting::ContainerCallJournal m_Journal;
    // Keeps the concrete type so that tests can read Lines; the container is given the same
    // object.
    Vorsk::SmartPtr<ContainerTestLog> m_Log;
    // Declared last, so it is destroyed first. The slices it deletes still record "~" at that
    // point, and the journal must be alive to take it.
    std::unique_ptr<KeywordIndexEngineContainer> m_Container;
};

TEST_F(ContainerTree, SlicesLearnTheCollectionsAndStartWhenTheContainerRuns)
{
    m_Container->AddPhysicalIndex(1);
    // Added as 5 then 3, but slices are told 3 then 5: the order follows the ids, not the order of
    // the calls.
    m_Container->AddCollectionForPhysical(1, 5);
    m_Container->AddCollectionForPhysical(1, 3);
    m_Container->AddPhysicalIndex(1); // changes nothing
    EXPECT_FALSE(m_Container->IsStarted());
    Add("a", 1, 0, 1);
    // Collections 3 and 5 also show that the repeated AddPhysicalIndex did not replace the index
    // with an empty one. There is no Start because the container is not running.
    EXPECT_EQ(m_Journal.Take(), (Lines{"a:Initialize", "a:AddSupportedCollection(3)", "a:AddSupportedCollection(5)"}));

    // Slice "a" is already in the tree and gets no Start from this, as the next journal check
    // shows. The last argument is the read-only flag that slices added from now on receive.
    Tolvan::KeywordIndexEngineContainerTesting::MarkStarted(*m_Container, m_Config, false);
    EXPECT_TRUE(m_Container->IsStarted());
    Add("b", 1, 0, 2);
    EXPECT_EQ(m_Journal.Take(), (Lines{"b:Initialize", "b:AddSupportedCollection(3)",
                                       "b:AddSupportedCollection(5)", "b:Start(0)"}));
    Tolvan::KeywordIndexEngineContainerTesting::MarkStopped(*m_Container);
    Tolvan::KeywordIndexEngineContainerTesting::MarkStarted(*m_Container, m_Config, true);
    Add("c", 1, 4, 1);
    // The container was marked started again with true, so "c" gets Start(1) where "b" got
    // Start(0).
    EXPECT_EQ(m_Journal.Take(), (Lines{"c:Initialize", "c:AddSupportedCollection(3)",
                                       "c:AddSupportedCollection(5)", "c:Start(1)"}));
    Tolvan::KeywordIndexEngineContainerTesting::MarkStopped(*m_Container);

    // A new collection reaches every slice, mirrors and slices in id order;
    // its removal too.
    m_Container->AddCollectionForPhysical(1, 9);
    EXPECT_EQ(m_Journal.Take(), (Lines{"a:AddSupportedCollection(9)", "b:AddSupportedCollection(9)",
                                       "c:AddSupportedCollection(9)"}));
    m_Container->RemoveCollectionForPhysical(1, 3);
    EXPECT_EQ(m_Journal.Take(), (Lines{"a:RemoveSupportedCollection(3)", "b:RemoveSupportedCollection(3)",
                                       "c:RemoveSupportedCollection(3)"}));
    // A slice added later learns only what is left.
    Add("d", 1, 4, 0);
    // Collection 3 was removed and 9 added, which leaves 5 and 9. The container is marked stopped
    // by now, so no Start follows.
    EXPECT_EQ(m_Journal.Take(), (Lines{"d:Initialize", "d:AddSupportedCollection(5)", "d:AddSupportedCollection(9)"}));

    // The destructor deletes every slice still in the tree, in id order.
    m_Container.reset();
    // As mirror/slice pairs the order is 0/1, 0/2, 4/0, 4/1, so "d" goes before "c" although it
    // was added later. Destruction alone calls neither Stop nor DeleteIndex.
    EXPECT_EQ(m_Journal.Take(), (Lines{"a:~", "b:~", "d:~", "c:~"}));
}

TEST_F(ContainerTree, RefusedSlicesStayTheCallers)
{
    m_Container->AddPhysicalIndex(2);
    m_Container->AddCollectionForPhysical(2, 7);
    Add("first", 2, 3, 4);
    m_Journal.Take();
    Tolvan::KeywordIndexEngineContainerTesting::MarkStarted(*m_Container, m_Config, false);

    // A taken slice id: the second slice is initialized, then refused
    // before it is told anything or started.
    std::unique_ptr<RecordingSlice> second(NewSlice("second"));
    // The slice stays in its unique_ptr, since a refused call leaves it with the caller; if the
    // container kept or deleted it, it would be destroyed twice. The exception type is the mirror
    // one, though the text is about the slice.
    ExpectFailure<Tolvan::KIEInvalidMirrorID>(
        [&] { m_Container->AddSliceIndex(second.get(), 2, 3, 4); },
        u"The slice (id: 4) already exists in this index (id: 2) and mirror (id: 3).", u"AddSliceIndex");
    EXPECT_EQ(m_Journal.Take(), (Lines{"second:Initialize"}));

    // An unknown physical index: Initialize has been called already.
    std::unique_ptr<RecordingSlice> third(NewSlice("third"));
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->AddSliceIndex(third.get(), 8, 0, 0); },
                                                     u"The index (id: 8) does not exist.", u"AddSliceIndex");
    EXPECT_EQ(m_Journal.Take(), (Lines{"third:Initialize"}));
    Tolvan::KeywordIndexEngineContainerTesting::MarkStopped(*m_Container);

    // The first slice is still the one in the tree.
    m_Container->RemoveSliceIndex(2, 3, 4, false);
    // The name in the journal tells which slice held the place. "second" and "third" are destroyed
    // by their own pointers only when the test ends, after this check.
    EXPECT_EQ(m_Journal.Take(), (Lines{"first:~"}));
}

TEST_F(ContainerTree, RemovalAndItsErrors)
{
    m_Container->AddPhysicalIndex(1);
    Add("kept", 1, 0, 1);
    Add("files", 1, 0, 2);
    Add("alone", 1, 6, 0);
    m_Journal.Take();

    // The last argument asks for the index files to go as well: the slice is stopped, told to
    // delete its index, then destroyed. With false, as below, it is only destroyed.
    m_Container->RemoveSliceIndex(1, 0, 2, true);
    EXPECT_EQ(m_Journal.Take(), (Lines{"files:Stop(0)", "files:DeleteIndex", "files:~"}));
    m_Container->RemoveSliceIndex(1, 0, 1, false);
    EXPECT_EQ(m_Journal.Take(), (Lines{"kept:~"}));

    // The mirror left without slices is gone.
    ExpectFailure<Tolvan::KIEInvalidMirrorID>(
        [&] { m_Container->RemoveSliceIndex(1, 0, 1, false); },
        u"Invalid mirror (id: 0). This mirror is not part of the index (id: 1)", u"RemoveSliceIndex");
    // Mirror 6 still holds slice 0, so the lookup gets past the mirror and fails on the slice. The
    // same call on the emptied mirror 0 failed one level earlier.
    ExpectFailure<Tolvan::KIEInvalidSliceID>(
        [&] { m_Container->RemoveSliceIndex(1, 6, 3, false); },
        u"Invalid slice (id: 3). This slice does not exist for the mirror (id: 6) and index (id: 1).",
        u"RemoveSliceIndex");
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->RemoveSliceIndex(5, 6, 0, false); },
                                                     u"The index (id: 5) does not exist.", u"RemoveSliceIndex");
    // A later slice under the same mirror id makes a new mirror.
    Add("again", 1, 0, 1);
    m_Journal.Take();

    m_Container->AddCollectionForPhysical(1, 3);
    m_Journal.Take();
    ExpectFailure<Tolvan::KIEInvalidCollectionID>(
        [&] { m_Container->AddCollectionForPhysical(1, 3); },
        u"Invalid collection (id: 3). This collection already exists in the index.", u"AddCollectionForPhysical");
    ExpectFailure<Tolvan::KIEInvalidCollectionID>(
        [&] { m_Container->RemoveCollectionForPhysical(1, 4); },
        u"This collection (id: 4) is not supported by the keyword index engine.", u"RemoveCollectionForPhysical");
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->AddCollectionForPhysical(2, 3); },
                                                     u"The index (id: 2) does not exist.", u"AddCollectionForPhysical");
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->RemovePhysicalIndex(2); },
                                                     u"The index (id: 2) does not exist.", u"RemovePhysicalIndex");
    // Two slices are in the tree, yet none of the four refused calls reached them: the container
    // checks its arguments before it tells any slice.
    EXPECT_TRUE(m_Journal.Take().empty());

    m_Container->RemoveSliceIndex(1, 6, 0, false);
    m_Container->RemoveSliceIndex(1, 0, 1, false);
    m_Container->RemovePhysicalIndex(1);
    EXPECT_EQ(m_Journal.Take(), (Lines{"alone:~", "again:~"}));
    // The index still had collection 3 when it was removed. The error is now about the index, so
    // the collection did not keep it alive.
    EXPECT_THROW(m_Container->AddCollectionForPhysical(1, 3), Tolvan::KIEInvalidPhysicalIndexID);
}

TEST_F(ContainerTree, CountingDestroysOnTheLastRelease)
{
    // Must be on the heap and held by a plain pointer, because the last Release deletes it. The
    // count starts at 0, so the creator has to call AddRef itself.
    KeywordIndexEngineContainer* counted = new KeywordIndexEngineContainer(m_Config, m_Log);
    EXPECT_EQ(counted->NbRef(), 0);
    EXPECT_EQ(counted->AddRef(), 1);
    EXPECT_EQ(counted->AddRef(), 2);
    counted->AddPhysicalIndex(0);
    counted->AddSliceIndex(NewSlice("owned"), 0, 0, 0);
    m_Journal.Take();
    EXPECT_EQ(counted->Release(), 1);
    EXPECT_TRUE(m_Journal.Take().empty());
    // Release returns the references left. At 1 the slice was untouched; at 0 the container is
    // destroyed along with its slice, and the pointer must not be used again.
    EXPECT_EQ(counted->Release(), 0);
    EXPECT_EQ(m_Journal.Take(), (Lines{"owned:~"}));
}

// ---- Collection access ------------------------------------------------------------------

TEST_F(ContainerTree, CollectionAccessEntries)
{
    const NetworkID user(u"alice", u"host");
    const NetworkID group(u"staff", u"host");
    const std::vector<NetworkID> identities = {user, group};
    // The entry is not remembered for collections added later either: the first check below still
    // finds the user refused.
    m_Container->AddAccessControlEntry(ObjectSecurityDescriptor::Allowed, user); // no collection: nothing
    m_Container->AddPhysicalIndex(1);
    m_Container->AddPhysicalIndex(2);
    m_Container->AddCollectionForPhysical(1, 3);
    m_Container->AddCollectionForPhysical(1, 4);
    m_Container->AddCollectionForPhysical(2, 3);

    // A new collection refuses everyone until an allowed entry.
    auto descriptor = m_Container->GetAccessControlList(1, 3);
    EXPECT_FALSE(descriptor->IsAllowed(identities));
    m_Container->AddAccessControlEntry(1, 3, ObjectSecurityDescriptor::Allowed, user);
    // One allowed identity is enough for the whole list; the group has no entry yet.
    EXPECT_TRUE(descriptor->IsAllowed(identities));
    // Deny wins over allow.
    m_Container->AddAccessControlEntry(1, 3, ObjectSecurityDescriptor::Denied, group);
    EXPECT_FALSE(descriptor->IsAllowed(identities));
    // Removal names only the identity, not the kind of entry. The group's denial goes and the
    // user's allowance stays, so access returns.
    m_Container->RemoveAccessControlEntry(1, 3, group);
    EXPECT_TRUE(descriptor->IsAllowed(identities));
    m_Container->AddAccessControlEntry(1, 3, ObjectSecurityDescriptor::Denied, user);
    EXPECT_FALSE(descriptor->IsAllowed(user));

    // The identity-only form reaches every collection of every index.
    m_Container->AddAccessControlEntry(ObjectSecurityDescriptor::Allowed, group);
    // Only the group is asked about, because the user is still denied on 1/3 at this point.
    for (auto [physicalID, collectionID] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{{1, 3}, {1, 4}, {2, 3}})
        EXPECT_TRUE(m_Container->GetAccessControlList(physicalID, collectionID)->IsAllowed(group))
            << physicalID << "/" << collectionID;

    // The returned descriptor is the collection's own: it sees a later
    // clear and outlives the collection.
    m_Container->ClearAccessControlEntry(1, 3);
    EXPECT_TRUE(descriptor->GetAllowedList().empty());
    EXPECT_TRUE(descriptor->GetDeniedList().empty());
    m_Container->AddAccessControlEntry(1, 3, ObjectSecurityDescriptor::Allowed, user);
    m_Container->RemoveCollectionForPhysical(1, 3);
    EXPECT_TRUE(descriptor->IsAllowed(user));
    // The container dropped its reference along with the collection, so the local variable holds
    // the only one left.
    EXPECT_EQ(descriptor->NbRef(), 1);

    // Collection 3 still exists in index 2, so these failures show that a collection is looked up
    // within its physical index.
    const std::u16string unknown = u"This collection (id: 3) is not supported by the keyword index engine.";
    ExpectFailure<Tolvan::KIEInvalidCollectionID>(
        [&] { m_Container->AddAccessControlEntry(1, 3, ObjectSecurityDescriptor::Allowed, user); }, unknown,
        u"AddAccessControlEntry");
    ExpectFailure<Tolvan::KIEInvalidCollectionID>([&] { m_Container->RemoveAccessControlEntry(1, 3, user); },
                                                  unknown, u"RemoveAccessControlEntry");
    ExpectFailure<Tolvan::KIEInvalidCollectionID>([&] { m_Container->ClearAccessControlEntry(1, 3); }, unknown,
                                                  u"ClearAccessControlEntry");
    ExpectFailure<Tolvan::KIEInvalidCollectionID>([&] { m_Container->GetAccessControlList(1, 3); }, unknown,
                                                  u"GetAccessControlList");
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->GetAccessControlList(7, 3); },
                                                     u"The index (id: 7) does not exist.", u"GetAccessControlList");
}

// ---- Field aliases and custom fields -----------------------------------------------------------

TEST_F(ContainerTree, FieldAliases)
{
    m_Container->AddPhysicalIndex(1);
    m_Container->AddPhysicalIndex(2);
    Add("one", 1, 0, 0);
    Add("two", 2, 0, 0);
    m_Journal.Take();

    m_Container->AddCustomFieldAlias(1, u"Author", u"Creator");
    m_Container->AddCustomFieldAlias(1, u"AUTHOR", u"Title");
    // Both names are put in lower case before the slice sees them, so "Author" and "AUTHOR" are
    // the same alias. The slice is told of both calls, while the container's own record keeps the
    // first target, creator, as checked below.
    EXPECT_EQ(m_Journal.Take(), (Lines{"one:AddFieldAlias(author,creator)", "one:AddFieldAlias(author,title)"}));
    m_Container->AddCustomFieldAlias(2, u"Size", u"Bytes");
    m_Journal.Take();
    KeywordIndexEngineContainer::FieldAliasMap aliases = {{u"size", u"kept"}, {u"other", u"x"}};
    // Entries are merged into the caller's map and existing keys win: size stays "kept" instead of
    // becoming "bytes". The aliases of both physical indexes come from one common record.
    m_Container->GetCustomFieldAliases(aliases);
    EXPECT_EQ(aliases, (KeywordIndexEngineContainer::FieldAliasMap{
                           {u"author", u"creator"}, {u"other", u"x"}, {u"size", u"kept"}}));

    // An unknown physical index: the alias is recorded, then refused.
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->AddCustomFieldAlias(9, u"Date", u"Modified"); },
                                                     u"The index (id: 9) does not exist.", u"AddCustomFieldAlias");
    aliases.clear();
    m_Container->GetCustomFieldAliases(aliases);
    EXPECT_EQ(aliases.count(u"date"), 1u);

    // Clearing for one physical index empties every recorded alias but
    // only that index's slices.
    m_Container->ClearCustomFieldAliases(1);
    // The size alias belonged to index 2 and is forgotten by the container as well, yet slice
    // "two" is not told to clear its own.
    EXPECT_EQ(m_Journal.Take(), (Lines{"one:ClearFieldAliases"}));
    aliases.clear();
    m_Container->GetCustomFieldAliases(aliases);
    EXPECT_TRUE(aliases.empty());
    // Puts something in the record again, so the empty result after the refused call means that
    // the call emptied it.
    m_Container->AddCustomFieldAlias(2, u"Kind", u"Type");
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->ClearCustomFieldAliases(9); },
                                                     u"The index (id: 9) does not exist.", u"ClearCustomFieldAliases");
    m_Container->GetCustomFieldAliases(aliases);
    EXPECT_TRUE(aliases.empty()); // emptied before the check
}

TEST_F(ContainerTree, CustomFieldTypeAndRankability)
{
    m_Container->AddPhysicalIndex(1);
    m_Container->AddPhysicalIndex(2);
    // A known index without slices is no error: the type is 255 and the field is not rankable.
    EXPECT_EQ(m_Container->GetCustomFieldType(1, "size"), 255);
    EXPECT_FALSE(m_Container->IsCustomFieldRankable(1, "size"));

    Add("m0s0", 1, 0, 0);
    RecordingSlice* second = Add("m0s1", 1, 0, 1);
    RecordingSlice* third = Add("m0s2", 1, 0, 2);
    second->FieldTypes["size"] = 3;
    third->FieldTypes["size"] = 4;
    m_Journal.Take();
    EXPECT_EQ(m_Container->GetCustomFieldType(1, "size"), 3);
    // Within a mirror the search stops at the first answer other than 255. Slice 0 gives 255 and
    // slice 1 gives 3, so slice 2 with its 4 is never asked.
    EXPECT_EQ(m_Journal.Take(), (Lines{"m0s0:GetCustomFieldType(size)", "m0s1:GetCustomFieldType(size)"}));

    // Each mirror is asked in turn; the last mirror's answer counts.
    RecordingSlice* otherMirror = Add("m1s0", 1, 1, 0);
    m_Journal.Take();
    // Mirror 0 still answers 3, but mirror 1 is asked afterwards and its 255 replaces that. Once
    // it knows the field, its 6 is returned.
    EXPECT_EQ(m_Container->GetCustomFieldType(1, "size"), 255);
    otherMirror->FieldTypes["size"] = 6;
    EXPECT_EQ(m_Container->GetCustomFieldType(1, "size"), 6);
    m_Journal.Take();

    // Rankability: the last slice of the last mirror decides.
    third->Rankable = true;
    EXPECT_FALSE(m_Container->IsCustomFieldRankable(1, "size"));
    // Unlike the type search, this one does not stop early: all four slices are asked, and the
    // true from m0s2 is overwritten by the false from m1s0.
    EXPECT_EQ(m_Journal.Take(), (Lines{"m0s0:IsCustomFieldRankable(size)", "m0s1:IsCustomFieldRankable(size)",
                                       "m0s2:IsCustomFieldRankable(size)", "m1s0:IsCustomFieldRankable(size)"}));
    otherMirror->Rankable = true;
    EXPECT_TRUE(m_Container->IsCustomFieldRankable(1, "size"));

    EXPECT_EQ(m_Container->GetCustomFieldType(2, "size"), 255);
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->GetCustomFieldType(5, "size"); },
                                                     u"The index (id: 5) does not exist.", u"GetCustomFieldType");
    ExpectFailure<Tolvan::KIEInvalidPhysicalIndexID>([&] { m_Container->IsCustomFieldRankable(5, "size"); },
                                                     u"The index (id: 5) does not exist.", u"IsCustomFieldRankable");
}

// ---- Tree changes beside readers -------------------------------------------------------------

TEST(ContainerTreeThreads, TreeChangesBesideReaders)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    Tolvan::KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(Platform::WidenUtf8(scratch.Path()));
    config.SetIndexFilesPath(Platform::WidenUtf8(scratch.Path()));
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container(
        new KeywordIndexEngineContainer(config, Vorsk::SmartPtr<Vorsk::LogCallInterface>()));
    ::ContainerTesting::ContainerCallJournal journal;
    container->AddPhysicalIndex(1);
    // The writer leaves collection 0 and the base slice alone, so the readers can ask for them at
    // any moment without an exception.
    container->AddCollectionForPhysical(1, 0);
    // Has to be quiet: the journal is declared after the container and so is destroyed first,
    // while this slice is deleted with the container.
    container->AddSliceIndex(new RecordingSlice("base", journal, true), 1, 0, 0);

    constexpr int ROUNDS = 300;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < ROUNDS; ++round) {
            // Runs through 1, 2, 3, 4 and back to 1, never 0, so the mirror and collection that
            // the readers rely on are not touched.
            const auto id = static_cast<std::uint16_t>(1 + round % 4);
            container->AddSliceIndex(new RecordingSlice("s", journal, true), 1, id, 1);
            container->AddCollectionForPhysical(1, id);
            container->AddAccessControlEntry(1, id, ObjectSecurityDescriptor::Allowed, NetworkID(u"u", u"h"));
            container->AddCustomFieldAlias(1, u"A" + std::u16string(1, char16_t(u'a' + round % 26)), u"f");
            // Each round takes out what it added, since the same id returns four rounds later and
            // would then be refused as a duplicate. An exception leaving the thread function would
            // end the whole program.
            container->RemoveCollectionForPhysical(1, id);
            container->RemoveSliceIndex(1, id, 1, round % 2 == 0);
        }
        done = true;
    });
    auto reader = [&] {
        const NetworkID identity(u"u", u"h");
        while (!done) {
            // No slice here has a field table, so the answer is 255 whichever mirrors exist at
            // that moment.
            EXPECT_EQ(container->GetCustomFieldType(1, "f"), 255);
            container->IsCustomFieldRankable(1, "f");
            KeywordIndexEngineContainer::FieldAliasMap aliases;
            container->GetCustomFieldAliases(aliases);
            auto descriptor = container->GetAccessControlList(1, 0);
            container->AddAccessControlEntry(ObjectSecurityDescriptor::Denied, identity);
            // The descriptor is the collection's own object, and the other reader may be adding an
            // entry to it. Holding the container's lock keeps the lists still during the check;
            // EXPECT does not return, so Unlock is reached.
            container->Lock();
            EXPECT_FALSE(descriptor->IsAllowed(identity));
            container->Unlock();
        }
    };
    std::thread firstReader(reader);
    std::thread secondReader(reader);
    // The readers loop until the writer sets the flag, so they can finish only after the writer
    // has done all its rounds.
    writer.join();
    firstReader.join();
    secondReader.join();
    EXPECT_EQ(container->GetCustomFieldType(1, "f"), 255);
}

} // namespace
