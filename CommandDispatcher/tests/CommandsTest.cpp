// The indexing commands: construction rules, the command record written
// out by hand for every type, reading back, and the log entry's end.

#include "CommandTestSupport.h"

#include <CommandDispatcher/AddAttachmentCommand.h>
#include <CommandDispatcher/CommandRecord.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <CommandDispatcher/UpdateCommand.h>
#include <Tolvan/LoggingFields.h>
#include <VorskThread/VorskSemaphore.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace Tolvan {
namespace {

using Testing::Bytes;
using Testing::CountingLog;
using Testing::ForeignEntry;
using Testing::RecordOf;

// Builds commands through their constructors, compares what they write with records assembled by
// hand, and reads those records back through ReadCommandRecord. Foreign supplies an entry that
// stays out of the record, so Head can give the bytes that come before a type's own fields, while
// a null entry makes the command create a Vorsk::LogEntry, which is written in front of them.
// Reread turns bytes back into a command and checks that none are left over. The lifetime tests
// then follow what a command's destructor does to its entry and to a semaphore place it holds. The
// three parts of KEY differ, so key fields written in the wrong order would show.
const SourceKey KEY(1, 2, 3);

// The smart pointer keeps the concrete type, so a test can pass the entry to a command and
// afterwards look at its fields, comment and close count directly.
Vorsk::SmartPtr<ForeignEntry> Foreign()
{
    return Vorsk::SmartPtr<ForeignEntry>(new ForeignEntry());
}

// Each call makes a fresh document, since an add command changes the document it is given by
// stamping its retrieved date.
Vorsk::SmartPtr<Document> NewDocument(std::uint32_t originalSize = 0)
{
    Vorsk::SmartPtr<Document> document(new Document(u"file:///d", u"title", Vorsk::DateTime(100)));
    document->OriginalSize(originalSize);
    return document;
}

// With no entry given, the command is built with a null one and supplies its own. Passing an entry
// lets a test see what reading does to it.
CommandPtr Reread(std::int32_t type, const std::string& record, const LogEntryPtr& entry = LogEntryPtr())
{
    Vorsk::ByteStreamBuf buffer(record);
    Vorsk::BinaryStream stream(buffer);
    CommandPtr command = ReadCommandRecord(type, stream, entry);
    // The reader must use up the record exactly. A field written but not read would leave bytes
    // behind and fail here, even if every getter returned the right value.
    EXPECT_TRUE(buffer.EndOfFile());
    return command;
}

// The head of a record whose entry is not written.
Bytes Head(const SourceKey& key, const std::u16string& uri, const std::u16string& original, std::uint32_t id,
           bool caseSensitive)
{
    Bytes bytes;
    // The leading 0 says that no entry follows. With three 16-bit key parts after it, the URI's
    // count starts at byte 1 + 3 * 2 = 7, an offset LongStringsTakeTheLongCount relies on.
    bytes.U8(0).U16(key.GetPhysicalIndexID()).U16(key.GetCollectionID()).U16(key.GetSourceID());
    bytes.Str(uri).Str(original).U32(id).U8(caseSensitive ? 1 : 0);
    return bytes;
}

TEST(CommandTest, CaseFoldingKeepsTheOriginalURIOnlyWhenNotCaseSensitive)
{
    // The field originalCasing is what the record holds and getOriginal is what the getter
    // returns. They differ for a case-sensitive command, which stores an empty original and
    // answers with its URI instead.
    struct Case {
        bool caseSensitive;
        std::u16string given;
        std::u16string uri;
        std::u16string originalCasing;
        std::u16string getOriginal;
    };
    // The second row is already in lower case, yet its original is still stored: the case flag
    // alone decides this, not whether folding changed anything. In the third row nothing is folded
    // and the record's original is empty.
    const Case cases[] = {
        {false, u"File:///Dir/ABC.txt", u"file:///dir/abc.txt", u"File:///Dir/ABC.txt", u"File:///Dir/ABC.txt"},
        {false, u"file:///lower", u"file:///lower", u"file:///lower", u"file:///lower"},
        {true, u"File:///Dir/ABC.txt", u"File:///Dir/ABC.txt", u"", u"File:///Dir/ABC.txt"},
    };
    for (const Case& c : cases) {
        const CommandPtr command(new RemoveDocumentCommand(KEY, c.given, c.caseSensitive, Foreign()));
        EXPECT_EQ(command->GetURI(), c.uri);
        EXPECT_EQ(command->GetOriginalCasingURI(), c.getOriginal);
        EXPECT_EQ(RecordOf(*command), Head(KEY, c.uri, c.originalCasing, Command::NO_ID, c.caseSensitive).Get());
    }
}

TEST(CommandTest, NewCommandsHaveNoIDAndAnEntry)
{
    // The null entry is the point here: the constructor has to put a Vorsk::LogEntry of its own in
    // its place, with normal severity and no comment.
    const CommandPtr command(new DeleteURICommand(KEY, u"u", true, false, LogEntryPtr()));
    EXPECT_EQ(command->GetID(), Command::NO_ID);
    ASSERT_TRUE(command->GetLogEntry());
    EXPECT_NE(dynamic_cast<Vorsk::LogEntry*>(command->GetLogEntry().Get()), nullptr);
    EXPECT_EQ(command->GetLogEntry()->GetSeverity(), Vorsk::LogEntryCallInterface::NORMAL);
    EXPECT_TRUE(command->GetLogEntry()->GetComment().empty());
}

TEST(CommandTest, TypesAndKinds)
{
    const AddCommandPtr add(new AddCommand(KEY, u"a", true, NewDocument(), u"c", 1, Foreign()));
    const Vorsk::SmartPtr<InternalAddCommand> internal(
        new InternalAddCommand(KEY, u"a", true, NewDocument(), u"c", 1, u"p", u"pc", nullptr, Foreign()));
    // The position in this array is the expected type code, so the order matters: a new type
    // belongs at the index equal to its code, and the loop bound below has to grow with it.
    const CommandPtr commands[] = {
        add,
        internal,
        CommandPtr(new AddAttachmentCommand(*add, u"col")),
        CommandPtr(new DeleteURICommand(KEY, u"a", true, true, Foreign())),
        CommandPtr(new RemoveDocumentCommand(KEY, u"a", true, Foreign())),
        CommandPtr(new RemoveOlderThanCommand(KEY, Vorsk::DateTime(5), Foreign())),
        CommandPtr(new RemoveSourceCommand(KEY, Foreign())),
        CommandPtr(new UpdateCommand(KEY, u"a", true, 2, Vorsk::DateTime(6), Foreign())),
    };
    for (std::int32_t type = 0; type < 8; ++type) {
        const Command& command = *commands[type];
        EXPECT_EQ(command.GetType(), type);
        // Codes 0 and 1 are the add commands and 3 to 6 the delete commands. The attachment
        // command (2) and the update command (7) are neither, and the attachment command carries
        // no document although it is made from an add command.
        EXPECT_EQ(command.IsAddCommand(), type <= 1) << type;
        EXPECT_EQ(command.HasDocument(), type <= 1) << type;
        EXPECT_EQ(command.IsDeleteCommand(), type >= 3 && type <= 6) << type;
    }
    // Only the add commands keep the restricted mark.
    for (const CommandPtr& command : commands) {
        command->IsRestricted(true);
        EXPECT_EQ(command->IsRestricted(), command->IsAddCommand());
    }
}

TEST(CommandTest, AddCommandsStampTheRetrievedDate)
{
    // The constructor stamps the document with the current time, which can't be known exactly, so
    // the stamp is bracketed between a time taken before and one taken after.
    const Vorsk::DateTime before = Vorsk::DateTime::GetCurrentDateTime();
    const Vorsk::SmartPtr<Document> document = NewDocument();
    const AddCommandPtr add(new AddCommand(KEY, u"a", true, document, u"", 0, Foreign()));
    EXPECT_GE(document->RetrievedDate().UTCTime(), before.UTCTime());
    EXPECT_LE(document->RetrievedDate().UTCTime(), Vorsk::DateTime::GetCurrentDateTime().UTCTime());
    EXPECT_EQ(add->GetDocument().Get(), document.Get());
    // The cast selects the const overload of GetDocument, which hands out a pointer to const for
    // the same document rather than a copy.
    const Vorsk::SmartPtrToConst<Document> shared = static_cast<const AddCommand&>(*add).GetDocument();
    EXPECT_EQ(shared.Get(), document.Get());
    // A null document is accepted and lets the command drop its reference.
    add->SetDocument(Vorsk::SmartPtr<Document>());
    EXPECT_FALSE(add->GetDocument());
}

TEST(CommandTest, InternalAddCommandLogsTheDocumentSize)
{
    // The entry is kept in a variable because the size is checked on it after the constructor has
    // written it there, as decimal text.
    const auto entry = Foreign();
    const Vorsk::SmartPtr<InternalAddCommand> internal(
        new InternalAddCommand(KEY, u"a", true, NewDocument(12345), u"c", 1, u"p", u"pc", nullptr, entry));
    EXPECT_EQ(entry->fields[LoggingFields::FIELD_CRAWLER_SIZE], u"12345");
    // Without an entry given, the command's own entry gets no size.
    const Vorsk::SmartPtr<InternalAddCommand> plain(
        new InternalAddCommand(KEY, u"a", true, NewDocument(7), u"c", 1, u"p", u"pc", nullptr, LogEntryPtr()));
    EXPECT_TRUE(plain->GetLogEntry()->GetField(LoggingFields::FIELD_CRAWLER_SIZE).empty());
}

TEST(CommandTest, AttachmentCommandsNameTheTopLevelParent)
{
    const Vorsk::SmartPtr<Document> document = NewDocument();
    const AddCommandPtr add(new AddCommand(KEY, u"File:///Top.zip", false, document, u"Top", 4, Foreign()));
    const AddAttachmentCommandPtr fromAdd(new AddAttachmentCommand(*add, u"collection"));
    EXPECT_EQ(fromAdd->GetSourceKey(), KEY);
    EXPECT_EQ(fromAdd->GetURI(), u"file:///top.zip");
    // The folded URI is inherited together with the original casing, and the parent URI below
    // takes the original casing, not the folded form.
    EXPECT_EQ(fromAdd->GetOriginalCasingURI(), u"File:///Top.zip");
    EXPECT_FALSE(fromAdd->GetIsCaseSensitive());
    EXPECT_EQ(fromAdd->GetDepth(), 4u);
    EXPECT_EQ(fromAdd->GetURICaption(), u"Top");
    // The date comes from the document, which the add command's constructor stamped, so the
    // document must have passed through that constructor before the attachment command is made.
    EXPECT_EQ(fromAdd->GetRetrievedDate().UTCTime(), document->RetrievedDate().UTCTime());
    EXPECT_EQ(fromAdd->GetCollectionName(), u"collection");
    EXPECT_EQ(fromAdd->GetParentURI(), u"File:///Top.zip");
    EXPECT_EQ(fromAdd->GetParentURICaption(), u"Top");
    // The attachment command does not share its parent's entry. Each one closes its own, so the
    // two outcomes are logged separately.
    EXPECT_NE(fromAdd->GetLogEntry().Get(), add->GetLogEntry().Get());

    // This command is itself an attachment, with Top.zip as its parent. An attachment command made
    // from it keeps the inner URI as its own but passes on Top.zip as parent, so nesting still
    // points to the outermost document.
    const Vorsk::SmartPtr<InternalAddCommand> inner(new InternalAddCommand(
        KEY, u"File:///Top.zip?inner.doc", true, NewDocument(), u"inner", 5, u"File:///Top.zip", u"Top", nullptr,
        Foreign()));
    const AddAttachmentCommandPtr fromInner(new AddAttachmentCommand(*inner, u"c2"));
    EXPECT_EQ(fromInner->GetURI(), u"File:///Top.zip?inner.doc");
    EXPECT_EQ(fromInner->GetURICaption(), u"inner");
    EXPECT_EQ(fromInner->GetParentURI(), u"File:///Top.zip");
    EXPECT_EQ(fromInner->GetParentURICaption(), u"Top");
}

// One record of each type, written out by hand, against SaveToStream; each
// stream constructor rebuilds a command that writes the same bytes. The
// attachment command, whose entry is always written, follows.
TEST(CommandRecordTest, GoldenBytesOfEveryType)
{
    const AddCommandPtr add(new AddCommand(KEY, u"File:///A", false, NewDocument(), u"Cap", 7, Foreign()));
    // The two add commands get IDs of their own so that the ID field is seen with real values; the
    // other rows keep NO_ID.
    add->SetID(11);
    const Vorsk::SmartPtr<InternalAddCommand> internal(new InternalAddCommand(
        KEY, u"z?x", true, NewDocument(), u"ic", 2, u"File:///Z", u"zc", nullptr, Foreign()));
    internal->SetID(12);
    struct Case {
        CommandPtr command;
        std::string bytes;
    };
    // Dates are written as 32-bit two's complement, so DateTime(-2) appears as 0xFFFFFFFE. The
    // commands that name no document write two empty strings and a case flag of 1. The delete
    // count of the update command takes 16 bits and comes before its date.
    const Case cases[] = {
        {add, Head(KEY, u"file:///a", u"File:///A", 11, false).Str(u"Cap").U32(7).Get()},
        {internal,
         Head(KEY, u"z?x", u"", 12, true).Str(u"ic").U32(2).Str(u"File:///Z").Str(u"zc").Get()},
        {CommandPtr(new DeleteURICommand(KEY, u"d/", true, true, Foreign())),
         Head(KEY, u"d/", u"", Command::NO_ID, true).U8(1).Get()},
        {CommandPtr(new RemoveDocumentCommand(SourceKey(0, 0, 0), u"R", false, Foreign())),
         Head(SourceKey(0, 0, 0), u"r", u"R", Command::NO_ID, false).Get()},
        {CommandPtr(new RemoveOlderThanCommand(KEY, Vorsk::DateTime(-2), Foreign())),
         Head(KEY, u"", u"", Command::NO_ID, true).U32(0xFFFFFFFE).Get()},
        {CommandPtr(new RemoveSourceCommand(SourceKey(), Foreign())),
         Head(SourceKey(), u"", u"", Command::NO_ID, true).Get()},
        {CommandPtr(new UpdateCommand(KEY, u"U", true, 0x1234, Vorsk::DateTime(0x01020304), Foreign())),
         Head(KEY, u"U", u"", Command::NO_ID, true).U16(0x1234).U32(0x01020304).Get()},
    };
    for (const Case& c : cases) {
        const std::int32_t type = c.command->GetType();
        SCOPED_TRACE(type);
        EXPECT_EQ(RecordOf(*c.command), c.bytes);
        // The reader is given a foreign entry too, so the rebuilt command writes the leading 0
        // again and its record can be compared with the same bytes.
        const CommandPtr again = Reread(type, RecordOf(*c.command), Foreign());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->GetType(), type);
        EXPECT_EQ(again->GetID(), c.command->GetID());
        EXPECT_EQ(again->GetSourceKey(), c.command->GetSourceKey());
        EXPECT_EQ(again->GetURI(), c.command->GetURI());
        EXPECT_EQ(again->GetOriginalCasingURI(), c.command->GetOriginalCasingURI());
        EXPECT_EQ(again->GetIsCaseSensitive(), c.command->GetIsCaseSensitive());
        EXPECT_EQ(RecordOf(*again), c.bytes);
    }
}

// The attachment command always has a Vorsk::LogEntry of its own, so its
// record carries the entry's stream form, written here by hand too.
TEST(CommandRecordTest, GoldenBytesWithALogEntry)
{
    const Vorsk::SmartPtr<Document> parentDocument = NewDocument();
    const AddCommandPtr parent(new AddCommand(KEY, u"P", true, parentDocument, u"pc", 3, Foreign()));
    // The date is set after the add command exists, because its constructor would overwrite it,
    // and before the attachment command is made, because that one copies it. The value -5 appears
    // below as 0xFFFFFFFB.
    parentDocument->RetrievedDate(Vorsk::DateTime(-5));
    const AddAttachmentCommandPtr attachment(new AddAttachmentCommand(*parent, u"coll"));
    attachment->SetID(13);
    const LogEntryPtr& entry = attachment->GetLogEntry();
    // The entry's date, duration and extra field are fixed here so that its part of the record can
    // be written out by hand.
    entry->SetDateTime(Vorsk::DateTime(1000));
    entry->SetDuration(2.5);
    entry->SetField(u"x", u"y");
    Bytes expected;
    // The leading 1 says that an entry follows. Two fields are counted although only x was set,
    // because the comment is written as a field too, here with an empty value.
    expected.U8(1).U32(2).Str(u"comment").Str(u"").Str(u"x").Str(u"y");
    expected.U32(0).U32(1000).F64(2.5).F64(0.0);
    // From here on the order is that of Head without its first byte: key, URI, empty original, ID
    // and case flag.
    expected.U16(1).U16(2).U16(3).Str(u"P").Str(u"").U32(13).U8(1);
    // The attachment's own fields follow: depth, caption, retrieved date, collection name, parent
    // URI and parent caption. Both captions read "pc" because the parent is a plain add command,
    // which counts as its own top-level document.
    expected.U32(3).Str(u"pc").U32(0xFFFFFFFB).Str(u"coll").Str(u"P").Str(u"pc");
    EXPECT_EQ(RecordOf(*attachment), expected.Get());

    // No entry is passed, so the field and date checked below can only have come from the record.
    const CommandPtr again = Reread(Command::ADD_ATTACHMENT, expected.Get());
    const auto& read = static_cast<const AddAttachmentCommand&>(*again);
    EXPECT_EQ(read.GetRetrievedDate().UTCTime(), -5);
    EXPECT_EQ(read.GetParentURICaption(), u"pc");
    EXPECT_EQ(read.GetCollectionName(), u"coll");
    EXPECT_EQ(read.GetLogEntry()->GetField(u"x"), u"y");
    EXPECT_EQ(read.GetLogEntry()->GetDateTime().UTCTime(), 1000);
}

TEST(CommandRecordTest, AForeignEntryIsNotWrittenAndReadingLeavesItAlone)
{
    const auto written = Foreign();
    const CommandPtr command(new RemoveDocumentCommand(KEY, u"a", true, written));
    EXPECT_EQ(RecordOf(*command)[0], '\0');
    const auto reader = Foreign();
    // The comment is set beforehand so that a reader which cleared or replaced it would be
    // noticed.
    reader->comment = u"mine";
    const CommandPtr again = Reread(Command::REMOVE_DOCUMENT, RecordOf(*command), reader);
    EXPECT_EQ(again->GetLogEntry().Get(), reader.Get());
    EXPECT_EQ(reader->comment, u"mine");
    EXPECT_TRUE(reader->fields.empty());

    // A written entry meeting a foreign reader's entry is read past.
    const CommandPtr logged(new RemoveDocumentCommand(KEY, u"b", true, LogEntryPtr()));
    logged->GetLogEntry()->SetComment(u"theirs");
    const CommandPtr past = Reread(Command::REMOVE_DOCUMENT, RecordOf(*logged), reader);
    // Getting the right URI shows that the entry's bytes were skipped by exactly their length; one
    // byte more or less would shift every field after them.
    EXPECT_EQ(past->GetURI(), u"b");
    EXPECT_EQ(reader->comment, u"mine");
}

TEST(CommandRecordTest, LongStringsTakeTheLongCount)
{
    // The lengths sit around the limit of the 16-bit count. 65534 (0xFFFE) is the last that fits,
    // as 0xFFFF announces a longer count; 65535 therefore already needs the long form, and 70000
    // lies well beyond.
    for (const std::size_t length : {std::size_t(65534), std::size_t(65535), std::size_t(70000)}) {
        const std::u16string uri(length, u'x');
        const CommandPtr command(new RemoveDocumentCommand(KEY, uri, true, Foreign()));
        EXPECT_EQ(RecordOf(*command), Head(KEY, uri, u"", Command::NO_ID, true).Get()) << length;
        const std::string record = RecordOf(*command);
        // Bytes 7 and 8 are the URI's 16-bit count, low byte first, after the entry flag and the
        // three key parts. For 65534 they are 0xFE and 0xFF, so both bytes must be tested to tell
        // it from the marker.
        const std::uint8_t low = static_cast<std::uint8_t>(record[7]);
        const std::uint8_t high = static_cast<std::uint8_t>(record[8]);
        EXPECT_EQ(low == 0xFF && high == 0xFF, length >= 65535) << length;
        EXPECT_EQ(Reread(Command::REMOVE_DOCUMENT, record)->GetURI(), uri);
    }
}

TEST(CommandRecordTest, AddCommandReadsBackUnrestrictedWithoutDocumentAndKeepsItsID)
{
    const AddCommandPtr add(new AddCommand(KEY, u"a", true, NewDocument(), u"c", 9, Foreign()));
    // The mark is set so that reading back an unrestricted command shows that it is not part of
    // the record. The document is not either, so code that reads an add command has to supply it
    // again through SetDocument.
    add->IsRestricted(true);
    add->SetID(4242);
    const CommandPtr again = Reread(Command::ADD, RecordOf(*add));
    const auto& read = static_cast<const AddCommand&>(*again);
    EXPECT_FALSE(read.IsRestricted());
    EXPECT_FALSE(read.GetDocument());
    EXPECT_EQ(read.GetID(), 4242u);
    EXPECT_EQ(read.GetDepth(), 9u);
    EXPECT_EQ(read.GetURICaption(), u"c");
}

TEST(CommandRecordTest, UpdateCommandReadBackNamesURIAndCollection)
{
    const CommandPtr update(new UpdateCommand(SourceKey(1, 77, 3), u"u", true, 3, Vorsk::DateTime(9), Foreign()));
    // A fresh entry is used, so the fields found on it come from reading and not from the first
    // command's constructor. The collection is logged as its ID in decimal, here 77 from the
    // middle part of the key.
    const auto entry = Foreign();
    const CommandPtr again = Reread(Command::UPDATE, RecordOf(*update), entry);
    EXPECT_EQ(entry->fields[LoggingFields::FIELD_CRAWLER_URI], u"u");
    EXPECT_EQ(entry->fields[LoggingFields::FIELD_CRAWLER_COLLECTION], u"77");
    const auto& read = static_cast<const UpdateCommand&>(*again);
    EXPECT_EQ(read.GetDeleteCount(), 3);
    EXPECT_EQ(read.GetModifiedDate().UTCTime(), 9);
}

TEST(CommandRecordTest, UnknownTypeCodesBuildNothing)
{
    // -1 and 8 lie just outside the valid codes 0 to 7. The buffer holds 64 zero bytes so that the
    // null result comes from the type code and not from a lack of data.
    for (const std::int32_t type : {-1, 8, 0x7FFF}) {
        Vorsk::ByteStreamBuf buffer(std::string(64, '\0'));
        Vorsk::BinaryStream stream(buffer);
        EXPECT_FALSE(ReadCommandRecord(type, stream, LogEntryPtr()));
    }
}

// A record cut at any byte throws the end-of-data error, and the
// half-built command neither closes nor cancels the entry it was given.
TEST(CommandRecordTest, ARecordThatEndsEarlyLogsNothing)
{
    const Vorsk::SmartPtr<CountingLog> log(new CountingLog());
    const Vorsk::SmartPtr<Document> document = NewDocument();
    // The null entries make each command write a Vorsk::LogEntry, so the cuts below also fall
    // inside the entry's part of the record and not just in the command's fields.
    const AddCommandPtr add(new AddCommand(KEY, u"a", true, document, u"c", 1, LogEntryPtr()));
    const CommandPtr commands[] = {
        add,
        CommandPtr(new InternalAddCommand(KEY, u"b", true, document, u"c", 1, u"p", u"q", nullptr, LogEntryPtr())),
        CommandPtr(new AddAttachmentCommand(*add, u"col")),
        CommandPtr(new DeleteURICommand(KEY, u"d", true, true, LogEntryPtr())),
        CommandPtr(new RemoveDocumentCommand(KEY, u"e", true, LogEntryPtr())),
        CommandPtr(new RemoveOlderThanCommand(KEY, Vorsk::DateTime(1), LogEntryPtr())),
        CommandPtr(new RemoveSourceCommand(KEY, LogEntryPtr())),
        CommandPtr(new UpdateCommand(KEY, u"f", true, 1, Vorsk::DateTime(2), LogEntryPtr())),
    };
    for (const CommandPtr& command : commands) {
        const std::string record = RecordOf(*command);
        // The cut runs from an empty record to one missing its last byte. The full length is left
        // out, since that record reads without an error.
        for (std::size_t cut = 0; cut < record.size(); ++cut) {
            // Every attempt gets a new entry attached to the counting log, so a close made while
            // the half-built command is torn down would be counted.
            const LogEntryPtr entry(new Vorsk::LogEntry(log));
            Vorsk::ByteStreamBuf buffer(record.substr(0, cut));
            Vorsk::BinaryStream stream(buffer);
            EXPECT_THROW(ReadCommandRecord(command->GetType(), stream, entry), Vorsk::BinaryStreamGetEOFException)
                << command->GetType() << " cut at " << cut;
            EXPECT_FALSE(entry->IsClosed());
            // The entry is taken off the log before its last reference goes, so the final count
            // reflects only what reading did.
            entry->SetLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>());
        }
    }
    EXPECT_EQ(log->Closed(), 0);
}

TEST(CommandLifetimeTest, DestructionClosesTheEntryOnceAndACancelledEntryIsNotLogged)
{
    const Vorsk::SmartPtr<CountingLog> log(new CountingLog());
    {
        // The inner scope ends the command's life, and with it the destructor closes the entry and
        // the log counts it.
        const CommandPtr command(new RemoveDocumentCommand(KEY, u"a", true, LogEntryPtr(new Vorsk::LogEntry(log))));
    }
    EXPECT_EQ(log->Closed(), 1);
    {
        const CommandPtr command(new RemoveDocumentCommand(KEY, u"b", true, LogEntryPtr(new Vorsk::LogEntry(log))));
        // Cancelling ends the entry at once. The destructor that runs at the end of this scope
        // must then leave it alone, which is why the closed count stays at 1 and Twice at 0.
        command->Canceled();
    }
    EXPECT_EQ(log->Closed(), 1);
    EXPECT_EQ(log->Cancelled(), 1);
    EXPECT_EQ(log->Twice(), 0);

    // Closing goes through the entry's interface, so an entry of another implementation is closed
    // once as well.
    const auto foreign = Foreign();
    { const CommandPtr command(new RemoveSourceCommand(KEY, foreign)); }
    EXPECT_EQ(foreign->closes, 1);
}

TEST(CommandLifetimeTest, InternalAddCommandGivesItsAttachmentPlaceBack)
{
    VorskThread::Semaphore places(1);
    {
        // Never locked: the semaphore stays as it is, even when full.
        places.Lock();
        { const Vorsk::SmartPtr<InternalAddCommand> idle(new InternalAddCommand(
              KEY, u"a", true, NewDocument(), u"", 0, u"p", u"", &places, Foreign())); }
        // The place taken by the test itself is still held. Had the idle command's destructor
        // released a place it never took, this count would be 0.
        EXPECT_EQ(places.Holders(), 1);
        places.Unlock();
    }
    Vorsk::SmartPtr<InternalAddCommand> holder(
        new InternalAddCommand(KEY, u"a", true, NewDocument(), u"", 0, u"p", u"", &places, Foreign()));
    // Only Lock takes the place; constructing the command with the semaphore does not.
    holder->Lock();
    EXPECT_TRUE(holder->HoldsSemaphore());
    EXPECT_EQ(places.Holders(), 1);
    std::atomic<bool> entered{false};
    // The second thread needs the only place and waits inside Lock until the command gives it up.
    // The future's destructor waits for this thread, so the holder has to be reset before the test
    // ends.
    auto blocked = std::async(std::launch::async, [&] {
        places.Lock();
        entered = true;
        places.Unlock();
    });
    // The short wait only has to show that the thread is still blocked, while the 30 seconds
    // further down are an upper limit that is normally not reached.
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    EXPECT_FALSE(entered);
    // This drops the last reference, so the destructor runs here and returns the place without any
    // explicit unlock.
    holder.Reset();
    EXPECT_EQ(blocked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(entered);
    // Both the command and the thread have returned their place by now, because the future is
    // ready only after the thread's Unlock.
    EXPECT_EQ(places.Holders(), 0);

    // Without a semaphore, Lock does nothing.
    const Vorsk::SmartPtr<InternalAddCommand> free(
        new InternalAddCommand(KEY, u"a", true, NewDocument(), u"", 0, u"p", u"", nullptr, Foreign()));
    free->Lock();
    EXPECT_FALSE(free->HoldsSemaphore());
}

} // namespace
} // namespace Tolvan
