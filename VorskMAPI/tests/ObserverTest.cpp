// Store observers on the in-memory provider, which notifies from a thread
// of its own.

#include "MailTestSupport.h"

#include <VorskMAPI/VorskMAPIMessageIds.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskMessageStoreObserver.h>
#include <VorskMAPI/VorskSession.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace VorskMAPIObserverTests {

using namespace VorskMAPITesting;
using VorskMAPI::EntryID;

std::string HexOf(const EntryID& id)
{
    std::u16string text;
    id.AsString(text);
    return std::string(text.begin(), text.end());
}

std::string HexOf(const std::string& bytes) { return HexOf(EntryID(IdSize(bytes), IdBytes(bytes))); }

// What observers were told, in order, as "number event entry parent".
struct EventLog {
    std::mutex lock;
    std::vector<std::string> lines;
    std::atomic<bool> released{false};

    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(lines, {});
    }
};

class RecordingObserver : public VorskMAPI::MessageStoreObserver {
public:
    RecordingObserver(const EntryID& watched, bool recursive, int number, EventLog& log)
        : MessageStoreObserver(watched, recursive), m_Number(std::to_string(number)), m_Log(log)
    {
    }
    ~RecordingObserver() override { m_Log.released = true; }

    void NewMail(const EntryID& entry, const EntryID& parent) override { Add("NewMail", entry, parent); }
    void MessageModified(const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("MessageModified", entry, parent);
    }
    void MessageCreated(const EntryID& entry, const EntryID& parent, const Tags& tags) override
    {
        Add("MessageCreated", entry, parent, tags.size());
    }
    void MessageDeleted(const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("MessageDeleted", entry, parent);
    }
    void MessageCopied(const EntryID&, const EntryID&, const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("MessageCopied", entry, parent);
    }
    void MessageMoved(const EntryID&, const EntryID&, const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("MessageMoved", entry, parent);
    }
    void FolderCreated(const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("FolderCreated", entry, parent);
    }
    void FolderModified(const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("FolderModified", entry, parent);
    }
    void FolderDeleted(const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("FolderDeleted", entry, parent);
    }
    void FolderCopied(const EntryID&, const EntryID&, const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("FolderCopied", entry, parent);
    }
    void FolderMoved(const EntryID&, const EntryID&, const EntryID& entry, const EntryID& parent, const Tags&) override
    {
        Add("FolderMoved", entry, parent);
    }

private:
    void Add(const char* event, const EntryID& entry, const EntryID& parent, std::size_t tags = 0)
    {
        m_Log.Add(m_Number + " " + event + " " + HexOf(entry) + " " + HexOf(parent) +
                  (tags != 0 ? " tags " + std::to_string(tags) : ""));
    }

    std::string m_Number;
    EventLog& m_Log;
};

class ObserverTest : public LoggedOnTest {
protected:
    void SetUp() override
    {
        LoggedOnTest::SetUp();
        inbox = &store->Root().AddFolder(u"Inbox");
        archive = &store->Root().AddFolder(u"Archive");
    }

    VorskMAPI::MessageStoreObserverPtr Observer(const Mail::Entry* watched, bool recursive, int number)
    {
        const EntryID id = watched != nullptr ? EntryID(IdSize(watched->EntryID()), IdBytes(watched->EntryID()))
                                              : EntryID();
        return VorskMAPI::MessageStoreObserverPtr(new RecordingObserver(id, recursive, number, log));
    }
    void Notify(std::uint32_t event, const Mail::Entry& entry, const Mail::Entry* parent,
                const Mail::Entry* oldEntry = nullptr, const Mail::Entry* oldParent = nullptr)
    {
        Mail::Notification notification;
        notification.eventType = event;
        notification.objectType = entry.ObjectType();
        notification.entryId = entry.EntryID();
        if (parent != nullptr)
            notification.parentId = parent->EntryID();
        if (oldEntry != nullptr)
            notification.oldId = oldEntry->EntryID();
        if (oldParent != nullptr)
            notification.oldParentId = oldParent->EntryID();
        world->Notify(*store, notification);
        world->WaitForNotifications();
    }
    std::string Line(int number, const char* event, const Mail::Entry& entry, const Mail::Entry& parent)
    {
        return std::to_string(number) + " " + event + " " + HexOf(entry.EntryID()) + " " + HexOf(parent.EntryID());
    }

    Mail::Folder* inbox = nullptr;
    Mail::Folder* archive = nullptr;
    EventLog log;
};

TEST_F(ObserverTest, StoreWithoutWholeStoreRegistration)
{
    store->wholeStoreAdvise = false;
    opened->AttachObserver(Observer(inbox, false, 1), 1, true);
    EXPECT_EQ(opened->GetObservingMode(), VorskMAPI::MessageStore::ObservingPerObject);
    opened->AttachObserver(Observer(archive, false, 2), 2, true);
    // The first attachment tried the whole store first; each observer has a sink.
    EXPECT_EQ(world->Calls("Advise"), (std::vector<std::uint32_t>{0x7E, 0x7E, 0x7E}));
    try {
        opened->AttachObserver(Observer(inbox, true, 3), 3, true);
        ADD_FAILURE();
    } catch (const VorskMAPI::MAPIException& error) {
        EXPECT_EQ(error.WhatUtf8(), "The message store does not support store observing.");
    }
    EXPECT_THROW(opened->AttachObserver(Observer(inbox, false, 4), 4, false), VorskMAPI::MAPIException);

    Mail::Message& mail = inbox->AddMessage();
    Notify(Platform::fnevObjectCreated, mail, inbox);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Line(1, "MessageCreated", mail, *inbox)});
    opened->DetachObserver(1);
    opened->DetachObserver(2);
    EXPECT_EQ(world->CallCount("Unadvise"), 2u);
}

TEST_F(ObserverTest, OneSharedSinkCallsObserversByAscendingNumber)
{
    opened->AttachObserver(Observer(inbox, false, 30), 30, false);
    opened->AttachObserver(Observer(inbox, false, 10), 10, false);
    opened->AttachObserver(Observer(nullptr, false, 20), 20, false);
    EXPECT_EQ(opened->GetObservingMode(), VorskMAPI::MessageStore::ObservingWholeStore);
    EXPECT_EQ(world->CallCount("Advise"), 1u);
    Mail::Message& mail = inbox->AddMessage();
    Notify(Platform::fnevNewMail, mail, inbox);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{Line(10, "NewMail", mail, *inbox), Line(20, "NewMail", mail, *inbox),
                                                    Line(30, "NewMail", mail, *inbox)}));
    // Watching nothing hears of everything, elsewhere too.
    Mail::Message& other = archive->AddMessage();
    Notify(Platform::fnevObjectModified, other, archive);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Line(20, "MessageModified", other, *archive)});
}

TEST_F(ObserverTest, MovesAndCopiesAcrossTheWatchedFolder)
{
    opened->AttachObserver(Observer(inbox, false, 1), 1, false);
    Mail::Message& before = inbox->AddMessage();
    Mail::Message& after = archive->AddMessage();
    // Moved out: gone from the inbox, told with the old identifiers.
    Notify(Platform::fnevObjectMoved, after, archive, &before, inbox);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Line(1, "MessageDeleted", before, *inbox)});
    // Moved in: a new message of the inbox.
    Notify(Platform::fnevObjectMoved, before, inbox, &after, archive);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Line(1, "MessageCreated", before, *inbox)});
    // Copied out: nothing; moved within: a move.
    Notify(Platform::fnevObjectCopied, after, archive, &before, inbox);
    EXPECT_TRUE(log.Take().empty());
    Mail::Message& second = inbox->AddMessage();
    Notify(Platform::fnevObjectMoved, second, inbox, &before, inbox);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Line(1, "MessageMoved", second, *inbox)});
}

TEST_F(ObserverTest, RecursiveObserversClimbThroughParents)
{
    Mail::Folder& deep = inbox->AddFolder(u"One").AddFolder(u"Two").AddFolder(u"Three");
    opened->AttachObserver(Observer(inbox, true, 1), 1, false);
    opened->AttachObserver(Observer(inbox, false, 2), 2, false);
    Mail::Message& mail = deep.AddMessage();
    Notify(Platform::fnevObjectCreated, mail, &deep);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Line(1, "MessageCreated", mail, deep)});
    // A message without its parent in the notification: read from the message.
    Notify(Platform::fnevObjectModified, mail, nullptr);
    EXPECT_EQ(log.Take().size(), 1u);
    // A deleted folder without a parent cannot be opened: not admitted.
    Mail::Folder& gone = archive->AddFolder(u"Gone");
    Mail::Notification deleted;
    deleted.eventType = Platform::fnevObjectDeleted;
    deleted.objectType = Platform::MAPI_FOLDER;
    deleted.entryId = gone.EntryID();
    archive->Remove(gone);
    world->Notify(*store, deleted);
    world->WaitForNotifications();
    EXPECT_TRUE(log.Take().empty());
    // A folder created inside the watched tree.
    Mail::Folder& created = deep.AddFolder(u"Four");
    Notify(Platform::fnevObjectCreated, created, &deep);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Line(1, "FolderCreated", created, deep)});
}

// An observer whose callback keeps the notification thread busy a while.
class SlowObserver : public RecordingObserver {
public:
    using RecordingObserver::RecordingObserver;
    void MessageCreated(const EntryID& entry, const EntryID& parent, const Tags& tags) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        RecordingObserver::MessageCreated(entry, parent, tags);
        done = true;
    }
    std::atomic<bool> done{false};
};

TEST_F(ObserverTest, DetachingWaitsForTheSinkToGo)
{
    store->wholeStoreAdvise = false;
    const Vorsk::SmartPtr<SlowObserver> slow(
        new SlowObserver(EntryID(IdSize(archive->EntryID()), IdBytes(archive->EntryID())), false, 1, log));
    opened->AttachObserver(slow, 1, true);
    opened->AttachObserver(Observer(inbox, false, 2), 2, true);
    // An unknown number changes nothing.
    opened->DetachObserver(99);
    EXPECT_EQ(world->CallCount("Unadvise"), 0u);
    // The notification thread is busy with the slow observer; the provider
    // lets go of the inbox's sink after that, on its own thread, and the
    // detachment returns only then.
    Mail::Message& filed = archive->AddMessage();
    Mail::Notification notification;
    notification.eventType = Platform::fnevObjectCreated;
    notification.objectType = Platform::MAPI_MESSAGE;
    notification.entryId = filed.EntryID();
    notification.parentId = archive->EntryID();
    world->Notify(*store, notification);
    opened->DetachObserver(2);
    EXPECT_TRUE(slow->done);
    EXPECT_EQ(world->CallCount("Unadvise"), 1u);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Line(1, "MessageCreated", filed, *archive)});
    // The inbox's observer is told nothing any more.
    Mail::Message& mail = inbox->AddMessage();
    Notify(Platform::fnevObjectCreated, mail, inbox);
    EXPECT_TRUE(log.Take().empty());
    // A new observer registers again.
    opened->AttachObserver(Observer(inbox, false, 3), 3, true);
    Notify(Platform::fnevObjectCreated, mail, inbox);
    EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(ObserverTest, StoreDestructionEndsObservationsAndErrorsStayInside)
{
    opened->AttachObserver(Observer(inbox, true, 1), 1, false);
    opened->AttachObserver(Observer(archive, false, 2), 2, false);
    // The filter of observer 1 cannot open the unknown message: it is not
    // told; observer 2 watches another folder.
    Mail::Message& stray = inbox->AddMessage();
    Mail::Notification notification;
    notification.eventType = Platform::fnevObjectCreated;
    notification.objectType = Platform::MAPI_MESSAGE;
    notification.entryId = std::string(24, 'x');
    world->Notify(*store, notification);
    world->WaitForNotifications();
    EXPECT_TRUE(log.Take().empty());
    Notify(Platform::fnevObjectCreated, stray, inbox);
    EXPECT_EQ(log.Take().size(), 1u);
    opened.Reset();
    EXPECT_EQ(world->CallCount("Unadvise"), 1u);
    EXPECT_TRUE(log.released);
}

} // namespace VorskMAPIObserverTests
