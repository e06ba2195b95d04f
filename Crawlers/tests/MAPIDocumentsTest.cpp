// Messages and their attachments into documents and commands, on the
// in-memory provider with the in-memory index dispatcher: what is indexed
// again, left alone or removed; what the documents and their attachment
// buffers hold; the progress of their entries; the stop flag.

#include "support/MAPIDocumentTestSupport.h"
#include "support/MemoryIndexDispatcher.h"

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <Crawlers/MAPIAddress.h>
#include <Crawlers/MAPICrawler.h>

#include <Platform/Utf8.h>
#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>
#include <Tolvan/LoggingFields.h>
#include <VorskMAPI/VorskEntryID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace Tolvan::MAPIDocumentsTests {
namespace {

namespace Mail = Platform::InMemoryMail;
using MAPITesting::FileTime;

// The index entries are stored and looked up under this one key; an entry put under another would
// not be found by Index().
const SourceKey MAIL_KEY(2, 3, 7);
// The identifier address the tests give the Inbox.
const std::u16string INBOX_IDS = u"mapi://s/r/f";
// The readable form of the Inbox's address. Log entries and printable addresses use it, while the
// index is keyed by the identifier form.
const std::u16string INBOX_NAMES = u"mapi://Mailbox/Inbox";
// The reference time that the tests shift by seconds. It must fit 32 bits, as the helpers cast it
// for DateTime.
constexpr std::int64_t MODIFIED = 1700000000;

// Built with a count, so that a key of 0 gives a string of one byte and not an empty one.
std::string Byte(std::uint8_t value)
{
    return std::string(1, static_cast<char>(value));
}

// What a single run may vary. Without an owner, attachments given by a path are refused.
struct RunOptions {
    bool forceRefresh = false;
    std::int64_t folderModified = MODIFIED;
    VorskSecurity::SecurityIDPtr owner;
};

// A test adds mails, describes with Indexed() what an earlier run left, calls Index() and then
// reads the commands in the dispatcher and the entries in the log. The crawler is not started: its
// IndexMessageAndAttachments is called directly, on the test's thread.
class MAPIDocumentsTest : public MAPITesting::MailWorldFixture {
protected:
    // The dispatcher, the log and the scratch directory already exist here, as members are
    // initialised before the constructor's body runs.
    MAPIDocumentsTest()
    {
        inbox = &store->Root().AddFolder(u"Inbox");
        MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Test", scratch.Directory()));
        crawler = MAPICrawlerPtr(new MAPICrawler(&dispatcher, *settings, log, log, 500));
        source = MAPITesting::SelectingSource();
    }

    // Delivery is put 60 seconds before the modification, so a test can tell from a document's
    // date which of the two was read. The reference stays usable because the folder keeps the
    // message.
    Mail::Message& AddMail(const std::u16string& subject, std::int64_t modified = MODIFIED)
    {
        Mail::Message& mail = inbox->AddMessage();
        mail.Set(Platform::PR_SUBJECT_W, subject);
        mail.Set(Platform::PR_BODY_W, u"Body of " + subject);
        mail.Set(Platform::PR_MESSAGE_CLASS_W, u"IPM.Note");
        mail.Set(Platform::PR_LAST_MODIFICATION_TIME, FileTime(modified));
        mail.Set(Platform::PR_MESSAGE_DELIVERY_TIME, FileTime(modified - 60));
        return mail;
    }

    // The one-byte record key becomes the attachment's part of the address, and the name supplies
    // the extension that selects its settings.
    static Mail::Attachment& AddFile(Mail::Message& mail, std::uint8_t key, const std::u16string& name,
                                     const std::string& content)
    {
        Mail::Attachment& attachment = mail.AddAttachment(Platform::ATTACH_BY_VALUE);
        attachment.properties.Set(Platform::PR_RECORD_KEY, Byte(key));
        attachment.properties.Set(Platform::PR_DISPLAY_NAME_W, name);
        attachment.properties.Set(Platform::PR_ATTACH_DATA_BIN, content);
        return attachment;
    }

    // The display name differs from the subject on purpose, so a test sees which one the crawler
    // uses. The attachment owns the new message, and the returned reference lasts as long as it
    // does.
    Mail::Message& AddAttachedMessage(Mail::Message& mail, std::uint8_t key, const std::u16string& subject)
    {
        Mail::Attachment& attachment = mail.AddAttachment(Platform::ATTACH_EMBEDDED_MSG);
        attachment.properties.Set(Platform::PR_RECORD_KEY, Byte(key));
        attachment.properties.Set(Platform::PR_DISPLAY_NAME_W, u"attached");
        attachment.embedded = std::make_unique<Mail::Message>(*world, *store, nullptr);
        attachment.embedded->Set(Platform::PR_SUBJECT_W, subject);
        attachment.embedded->Set(Platform::PR_BODY_W, u"Body of " + subject);
        return *attachment.embedded;
    }

    // Builds the address from the entry ID by the crawler's own step function, so Indexed() and
    // the crawler agree on the key of a message.
    std::u16string URIOf(const Mail::Message& mail) const
    {
        const VorskMAPI::EntryID id(static_cast<std::uint32_t>(mail.EntryID().size()),
                                    reinterpret_cast<const Platform::ENTRYID*>(mail.EntryID().data()));
        return INBOX_IDS + u"/" + MAPIAddress::IdentifierStep(id, true);
    }

    // Appends the key as two lower-case hexadecimal digits: 0x0a gives "?0a", from 10 >> 4 = 0 and
    // 10 & 15 = 10. Applied to its own result it addresses an attachment inside an attached
    // message.
    static std::u16string Attachment(const std::u16string& uri, std::uint8_t key)
    {
        static constexpr char16_t DIGITS[] = u"0123456789abcdef";
        return uri + u"?" + DIGITS[key >> 4] + DIGITS[key & 15];
    }

    // Puts a document into the index as an earlier run left it.
    void Indexed(const std::u16string& uri, std::int64_t modified = MODIFIED, std::int64_t retrieved = MODIFIED,
                 bool reference = false, bool conversionFailed = false)
    {
        // The modification time goes into both the document and the entry. The retrieval time is
        // separate, as a folder's change is compared with it.
        Testing::MemoryIndexDispatcher::Entry entry;
        entry.Doc = DocumentPtr(new Document(uri, u"", Vorsk::DateTime(static_cast<std::int32_t>(modified))));
        entry.Doc->IsReference(reference);
        entry.Doc->ConversionFailed(conversionFailed);
        entry.ModifiedDate = Vorsk::DateTime(static_cast<std::int32_t>(modified));
        entry.RetrievedDate = Vorsk::DateTime(static_cast<std::int32_t>(retrieved));
        dispatcher.Put(MAIL_KEY, uri, entry);
    }

    // Runs the message through the crawler as a refresh of the Inbox meets it.
    void Index(Mail::Message& mail, const RunOptions& options = RunOptions())
    {
        // Session and folder are opened on the first run and kept for later ones in the same test.
        // The message itself is opened anew at each run.
        if (!session)
            session = LoggedOnSession();
        if (!folder)
            folder = OpenFolder(session, u"Inbox");
        const VorskMAPI::EntryID id(static_cast<std::uint32_t>(mail.EntryID().size()),
                                    reinterpret_cast<const Platform::ENTRYID*>(mail.EntryID().data()));
        MAPICrawler::RefreshMessageSettings message(folder->OpenMessage(id));
        // The printable address is made from the opened message, the identifier address from its
        // ID; the first is for people, the second for the index.
        message.PrintableURI = crawler->MakeMessageURI(message.Message, INBOX_NAMES);
        message.URI = URIOf(mail);
        message.FolderModified = Vorsk::DateTime(static_cast<std::int32_t>(options.folderModified));
        // Tells the crawler whether it compares with an earlier state or meets a new message. The
        // addresses of old attachments are collected just in the first case.
        message.IsIndexed = dispatcher.Holds(MAIL_KEY, message.URI);
        if (message.IsIndexed) {
            // As the walk does: the addresses below the message, out of its folder's list.
            MAPIIndexedURIList messages(&dispatcher, MAIL_KEY, INBOX_IDS, 500,
                                        MAPIIndexedURIList::MESSAGES_WITH_ATTACHMENTS, true);
            // The cursor first passes the message's own address and then gathers those that begin
            // with it and a question mark. The order matters, since CollectBelow goes on from
            // where MovePast stopped.
            auto cursor = messages.First(harness->stop);
            messages.MovePast(cursor, message.URI, harness->stop);
            messages.CollectBelow(cursor, message.URI + u"?", message.IndexedAttachments, harness->stop);
        }
        // The settings are replaced at each run, so the owner has to be set after this line. They
        // are a member so that a test can look at CommandQueued afterwards.
        settings = harness->Settings(source, options.forceRefresh);
        settings.MailboxOwner = options.owner;
        crawler->IndexMessageAndAttachments(message, settings);
    }

    std::vector<CommandPtr> Commands() const { return dispatcher.Commands(); }

    // Gives the commands of one kind in the order they were queued. The pointers own nothing; the
    // dispatcher keeps the commands alive.
    template <class Kind>
    std::vector<const Kind*> CommandsOf() const
    {
        std::vector<const Kind*> found;
        for (const CommandPtr& command : dispatcher.Commands())
            if (const auto* kind = dynamic_cast<const Kind*>(command.Get()))
                found.push_back(kind);
        return found;
    }

    std::vector<std::u16string> RemovedURIs() const
    {
        std::vector<std::u16string> removed;
        for (const RemoveDocumentCommand* command : CommandsOf<RemoveDocumentCommand>())
            removed.push_back(command->GetURI());
        return removed;
    }

    // The document of the one add command.
    DocumentPtr OnlyDocument() const
    {
        // An ASSERT macro cannot be used in a function that returns a value, so a wrong count is
        // recorded here and a null pointer returned, which the callers check.
        const auto adds = CommandsOf<AddCommand>();
        EXPECT_EQ(adds.size(), 1u);
        if (adds.size() != 1)
            return DocumentPtr();
        // The cast is needed because the commands are collected as const, while the document is
        // fetched from a non-const command.
        return const_cast<AddCommand*>(adds[0])->GetDocument();
    }

    MAPITesting::ScratchDirectory scratch;
    // Declared before the crawler, which keeps its address, and so destroyed after it.
    Testing::MemoryIndexDispatcher dispatcher;
    Vorsk::SmartPtr<MAPITesting::RecordingLog> log{new MAPITesting::RecordingLog()};
    MAPICrawlerPtr crawler;
    MAPIInformationSourcePtr source;
    Mail::Folder* inbox = nullptr;
    VorskMAPI::SessionPtr session;
    Vorsk::SmartPtr<VorskMAPI::Folder> folder;
    // Supplies the stop flag and the run's settings. Held by pointer so that a test can put a
    // derived harness in its place before calling Index().
    std::unique_ptr<MAPITesting::RefreshHarness> harness = std::make_unique<MAPITesting::RefreshHarness>();
    MAPICrawler::RefreshSettings settings;
};

TEST_F(MAPIDocumentsTest, TheFilterRemovesAnIndexedMessageAndNothingElse)
{
    // The pattern excludes; it matches the subject in the readable address, as the identifier
    // address does not contain it.
    source->AddAddressPattern(u"*Secret*", WILDCARD_PATTERN, false);
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed);
        Mail::Message& mail = AddMail(u"Secret plans");
        if (indexed)
            Indexed(URIOf(mail));
        // The dispatcher keeps the commands of earlier rounds, so the rounds are judged by the
        // difference.
        const std::size_t before = Commands().size();
        Index(mail);
        const auto commands = Commands();
        ASSERT_EQ(commands.size() - before, indexed ? 1u : 0u);
        if (!indexed)
            continue;
        const auto* removal = dynamic_cast<const RemoveDocumentCommand*>(commands.back().Get());
        ASSERT_NE(removal, nullptr);
        EXPECT_EQ(removal->GetURI(), URIOf(mail));
        // The removal is keyed by the identifier address, but its log text shows the readable one.
        EXPECT_EQ(removal->GetLogEntry()->GetComment(), u"Remove document " + INBOX_NAMES + u"/Secret plans");
        EXPECT_TRUE(settings.CommandQueued);
    }
}

TEST_F(MAPIDocumentsTest, AnUnchangedMessageLogsOnlyForAVerboseSource)
{
    for (const bool verbose : {true, false}) {
        SCOPED_TRACE(verbose);
        source->Verbose(verbose);
        // Both mails carry the time the index holds, so neither gives a command; the rounds differ
        // in what they log.
        Mail::Message& mail = AddMail(verbose ? u"Loud" : u"Quiet");
        Indexed(URIOf(mail));
        const std::size_t added = log->Added().size();
        const std::size_t closed = log->Closed().size();
        Index(mail);
        EXPECT_TRUE(Commands().empty());
        if (!verbose) {
            EXPECT_EQ(log->Added().size(), added);
            EXPECT_EQ(log->Closed().size(), closed);
            continue;
        }
        // The entry is added and closed within the run, as no command exists that could carry it
        // further.
        ASSERT_EQ(log->Closed().size(), closed + 1);
        const auto entry = log->Closed().back();
        EXPECT_EQ(entry->GetComment(), u"Unchanged: " + INBOX_NAMES + u"/Loud");
        EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_STATUS),
                  LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);
        EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_URI), INBOX_NAMES + u"/Loud");
        EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION), u"Mails");
    }
}

TEST_F(MAPIDocumentsTest, AMessageIsModifiedOnlyWhenItsTimeIsLater)
{
    struct Case {
        std::int64_t indexed;
        bool reindexed;
    };
    // The comparison is strict: an equal time leaves the message alone, one second later in the
    // store indexes it again, and an index that is ahead of the store changes nothing.
    for (const Case& test : {Case{MODIFIED, false}, Case{MODIFIED - 1, true}, Case{MODIFIED + 1, false}}) {
        SCOPED_TRACE(test.indexed);
        Mail::Message& mail = AddMail(u"Report");
        Indexed(URIOf(mail), test.indexed);
        const std::size_t before = CommandsOf<AddCommand>().size();
        Index(mail);
        EXPECT_EQ(CommandsOf<AddCommand>().size() - before, test.reindexed ? 1u : 0u);
    }
}

TEST_F(MAPIDocumentsTest, AFolderModifiedAfterRetrievalReindexesUnderIndexSecurity)
{
    struct Case {
        bool indexSecurity;
        std::int64_t folderModified;
        bool reindexed;
    };
    // Retrieval lies 100 seconds after the message's own change, so that change cannot cause the
    // indexing. Just the folder's time decides: 110 seconds after MODIFIED is later than the
    // retrieval, 90 is not.
    const std::int64_t retrieved = MODIFIED + 100;
    for (const Case& test : {Case{true, retrieved + 10, true}, Case{true, retrieved - 10, false},
                             Case{false, retrieved + 10, false}}) {
        SCOPED_TRACE(test.indexSecurity);
        MAPITesting::SourceOptions options;
        options.indexSecurity = test.indexSecurity;
        source = MAPITesting::SelectingSource(options);
        Mail::Message& mail = AddMail(u"Rights");
        Indexed(URIOf(mail), MODIFIED, retrieved);
        const std::size_t before = CommandsOf<AddCommand>().size();
        RunOptions run;
        run.folderModified = test.folderModified;
        Index(mail, run);
        EXPECT_EQ(CommandsOf<AddCommand>().size() - before, test.reindexed ? 1u : 0u);
    }
}

// The times are equal in these cases, so the outcome rests on whether the indexed form still fits
// the action that the settings now ask for.
TEST_F(MAPIDocumentsTest, AChangedActionForMailItemsReindexes)
{
    struct Case {
        const char* what;
        bool reference;
        // Separates the two reasons for a reference. After a failed conversion the action on
        // errors decides; otherwise the normal action does.
        bool conversionFailed;
        ExtensionSettings::ActionEnum action;
        ExtensionSettings::ActionOnErrorEnum onError;
        bool reindexed;
    };
    const Case cases[] = {
        {"full document, now references", false, false, ExtensionSettings::Reference,
         ExtensionSettings::ReferenceOnError, true},
        {"full document, still retrieved", false, false, ExtensionSettings::Retrieve,
         ExtensionSettings::ReferenceOnError, false},
        {"failed conversion, failures now ignored", true, true, ExtensionSettings::Retrieve,
         ExtensionSettings::IgnoreOnError, true},
        {"failed conversion, failures still references", true, true, ExtensionSettings::Retrieve,
         ExtensionSettings::ReferenceOnError, false},
        {"reference for another reason, now retrieved", true, false, ExtensionSettings::Retrieve,
         ExtensionSettings::ReferenceOnError, true},
        {"reference, still a reference", true, false, ExtensionSettings::Reference,
         ExtensionSettings::ReferenceOnError, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const ExtensionMappingPtr mapping = MAPITesting::MailMapping();
        // Each case has its own mapping and source, so the settings of one case do not reach the
        // next.
        mapping->ExchangeSettings(MAPITesting::ActionSettings(test.action, test.onError));
        source = MAPITesting::SelectingSource(MAPITesting::SourceOptions(), mapping);
        Mail::Message& mail = AddMail(u"Action");
        Indexed(URIOf(mail), MODIFIED, MODIFIED, test.reference, test.conversionFailed);
        const std::size_t before = CommandsOf<AddCommand>().size();
        Index(mail);
        EXPECT_EQ(CommandsOf<AddCommand>().size() - before, test.reindexed ? 1u : 0u);
    }
}

TEST_F(MAPIDocumentsTest, TheItemDateFollowsTheMessageClass)
{
    // Named properties have no fixed ID; the store assigns one, so the tags in the table below are
    // built from the mapped result.
    const std::uint16_t due = world->MapName(Platform::PSETID_Task, Platform::dispidTaskDueDate);
    const std::uint16_t logStart = world->MapName(Platform::PSETID_Log, Platform::dispidLogStart);
    constexpr std::int64_t DELIVERED = MODIFIED - 60;
    // The three dates differ, by 60 and by 5000 seconds, so the expected value shows which
    // property was taken.
    constexpr std::int64_t OWN_DATE = MODIFIED - 5000;
    struct Case {
        std::u16string messageClass;
        std::uint32_t dateTag;  // 0: none of its own
        bool withDelivery;
        std::int64_t expected;
    };
    const Case cases[] = {
        {u"IPM.TASK", Platform::PROP_TAG(Platform::PT_SYSTIME, due), true, OWN_DATE},
        {u"ipm.Appointment", Platform::PR_START_DATE, true, OWN_DATE},
        {u"IPM.Activity", Platform::PROP_TAG(Platform::PT_SYSTIME, logStart), true, OWN_DATE},
        {u"IPM.Contact", 0, true, MODIFIED},
        {u"IPM.StickyNote", 0, true, MODIFIED},
        {u"IPM.Note", 0, true, DELIVERED},
        // Classes compare whole: one that only begins like a listed one is any class.
        {u"IPM.Task.Extended", Platform::PROP_TAG(Platform::PT_SYSTIME, due), true, DELIVERED},
        {u"", 0, true, DELIVERED},
        // A missing date: the modification time.
        {u"IPM.Note", 0, false, MODIFIED},
        {u"IPM.Task", 0, true, MODIFIED},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.messageClass.begin(), test.messageClass.end()));
        Mail::Message& mail = AddMail(u"Dated");
        mail.Set(Platform::PR_MESSAGE_CLASS_W, test.messageClass);
        if (test.dateTag != 0)
            mail.Set(test.dateTag, FileTime(OWN_DATE));
        if (!test.withDelivery)
            mail.properties.Remove(Platform::PR_MESSAGE_DELIVERY_TIME);
        const std::size_t before = CommandsOf<AddCommand>().size();
        Index(mail);
        ASSERT_EQ(CommandsOf<AddCommand>().size(), before + 1);
        // The last add command belongs to this round, which the count just checked.
        const DocumentPtr document = const_cast<AddCommand*>(CommandsOf<AddCommand>().back())->GetDocument();
        EXPECT_EQ(document->IndexModifiedDate().UTCTime(), test.expected);
        // The class affects the index date alone; the document's own date remains the time used to
        // detect changes.
        EXPECT_EQ(document->ModifiedDate().UTCTime(), MODIFIED);
    }
}

TEST_F(MAPIDocumentsTest, ThreeAttachmentsTravelInTheMessagesOneCommand)
{
    Mail::Message& mail = AddMail(u"Three");
    // Added in the order 3, 1, 2 while the documents are expected as 1, 2, 3: the record key gives
    // the order, not the position in the message.
    AddFile(mail, 0x03, u"c.txt", "third");
    AddFile(mail, 0x01, u"a.txt", "first");
    AddFile(mail, 0x02, u"b.txt", "second");
    Index(mail);

    ASSERT_EQ(Commands().size(), 1u);
    const DocumentPtr document = OnlyDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->URI(), URIOf(mail));
    EXPECT_EQ(document->Title(), u"Three");
    EXPECT_EQ(document->PrintableURI(), INBOX_NAMES + u"/Three");
    EXPECT_TRUE(document->ContainsAttachment());
    EXPECT_FALSE(document->IsAttachment());
    // A note gets no contextual excerpt.
    EXPECT_FALSE(document->GenerateContextualExcerpt());
    EXPECT_EQ(MAPITesting::Decompressed(*document), MAPITesting::Utf16Bytes(u"Body of Three"));
    const CustomField* names = document->GetCustomField(CustomField::SYSINTERNAL_EMAIL_WITH_ATTACHMENTS);
    ASSERT_NE(names, nullptr);
    std::string text;
    names->GetValue(text);
    // A space follows each name, the last one included.
    EXPECT_EQ(text, "a.txt b.txt c.txt ");
    EXPECT_EQ(names->GetFieldName(), "sysinternal_email_with_attachments");
    EXPECT_EQ(names->GetIdxFieldName(), "sysinternal_email_with_attachments");

    const std::vector<DocumentPtr> attached = MAPITesting::AttachedDocuments(*document);
    ASSERT_EQ(attached.size(), 3u);
    const char* contents[] = {"first", "second", "third"};
    const char16_t* files[] = {u"a.txt", u"b.txt", u"c.txt"};
    for (std::size_t index = 0; index < attached.size(); ++index) {
        SCOPED_TRACE(index);
        // Index 0 belongs to record key 1, hence the added 1.
        EXPECT_EQ(attached[index]->URI(), Attachment(URIOf(mail), static_cast<std::uint8_t>(index + 1)));
        EXPECT_EQ(attached[index]->PrintableURI(), INBOX_NAMES + u"/Three?" + files[index]);
        EXPECT_TRUE(attached[index]->IsAttachment());
        EXPECT_EQ(attached[index]->OriginalSize(), std::string(contents[index]).size());
        EXPECT_EQ(MAPITesting::Decompressed(*attached[index]), contents[index]);
        EXPECT_EQ(attached[index]->ModifiedDate().UTCTime(), MODIFIED);
    }
    // 1/4 for the message, 1/4 for each attachment.
    const auto entry = CommandsOf<AddCommand>()[0]->GetLogEntry();
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 1.0);
    // "Crawling: %uri%", the field put in.
    EXPECT_EQ(entry->GetComment(), u"Crawling: " + INBOX_NAMES + u"/Three");
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_URI), INBOX_NAMES + u"/Three");
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_OPERATION), LoggingFields::CRAWLER_OPERATION_INDEX);
    // "Body of Three" has 13 characters of two bytes each, which makes 26; the attachments' bytes
    // are not part of this size.
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_SIZE), u"26");
}

TEST_F(MAPIDocumentsTest, AnUnchangedMessageGivesANewAttachmentACommandOfItsOwn)
{
    Mail::Message& mail = AddMail(u"Kept");
    AddFile(mail, 0x01, u"a.txt", "known");
    AddFile(mail, 0x02, u"b.txt", "new");
    // The index knows the message and its first attachment but not the second. The message makes
    // no command, so the new attachment has none to travel in and gets one of its own.
    Indexed(URIOf(mail));
    Indexed(Attachment(URIOf(mail), 0x01));
    Index(mail);

    ASSERT_EQ(Commands().size(), 1u);
    const DocumentPtr document = OnlyDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->URI(), Attachment(URIOf(mail), 0x02));
    EXPECT_TRUE(document->IsAttachment());
    EXPECT_EQ(MAPITesting::Decompressed(*document), "new");
    const auto entry = CommandsOf<AddCommand>()[0]->GetLogEntry();
    EXPECT_EQ(entry->GetComment(), u"Crawling: " + INBOX_NAMES + u"/Kept?b.txt");
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_URI), INBOX_NAMES + u"/Kept?b.txt");
    // With a command of its own the attachment carries the entire progress, not a share of the
    // message's.
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 1.0);
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_SIZE), u"3");
}

TEST_F(MAPIDocumentsTest, VanishedAndIgnoredAttachmentsAreRemoved)
{
    Mail::Message& mail = AddMail(u"Pruned");
    AddFile(mail, 0x01, u"a.txt", "kept");
    AddFile(mail, 0x02, u"b.ign", "ignored");
    const std::u16string uri = URIOf(mail);
    Indexed(uri);
    // Keys 0 and 5 are no longer on the message and key 2 has an ignored extension, so these three
    // go. Key 1 is both present and indexed, and stays.
    for (const std::uint8_t key : {0x00, 0x01, 0x02, 0x05})
        Indexed(Attachment(uri, key));
    Index(mail);

    // The removals come in key order, the ignored attachment standing between the two that
    // vanished.
    EXPECT_EQ(RemovedURIs(), (std::vector<std::u16string>{Attachment(uri, 0x00), Attachment(uri, 0x02),
                                                          Attachment(uri, 0x05)}));
    EXPECT_TRUE(CommandsOf<AddCommand>().empty());
    const auto removals = CommandsOf<RemoveDocumentCommand>();
    // A vanished one shows its address; the ignored one its name-form address.
    EXPECT_EQ(removals[0]->GetLogEntry()->GetComment(), u"Remove document " + Attachment(uri, 0x00));
    EXPECT_EQ(removals[1]->GetLogEntry()->GetComment(), u"Remove document " + INBOX_NAMES + u"/Pruned?b.ign");
    EXPECT_TRUE(dispatcher.Holds(MAIL_KEY, Attachment(uri, 0x01)));
}

TEST_F(MAPIDocumentsTest, AnIgnoredAttachmentThatIsNotIndexedStillCountsForProgress)
{
    Mail::Message& mail = AddMail(u"Ignored");
    AddFile(mail, 0x01, u"b.ign", "ignored");
    Index(mail);
    // Nothing was indexed under the address, so a removal would have no object.
    EXPECT_TRUE(RemovedURIs().empty());
    const DocumentPtr document = OnlyDocument();
    ASSERT_TRUE(document);
    EXPECT_TRUE(MAPITesting::AttachedDocuments(*document).empty());
    // One half for the message and one for the attachment. The ignored one must add its half too,
    // or the entry would stop at 0.5.
    EXPECT_DOUBLE_EQ(CommandsOf<AddCommand>()[0]->GetLogEntry()->GetProgress(), 1.0);
}

TEST_F(MAPIDocumentsTest, TheExtensionIsTheLastDotsAndNoDotMeansNoExtension)
{
    const ExtensionMappingPtr mapping = MAPITesting::MailMapping();
    mapping->AddExtension(u".gz", MAPITesting::ActionSettings(ExtensionSettings::Reference));
    // Ignoring .tar shows which dot counts: archive.tar.GZ would be dropped if the first extension
    // were taken. The mapping is in lower case, the names are partly not.
    mapping->AddExtension(u".tar", MAPITesting::ActionSettings(ExtensionSettings::Ignore));
    source = MAPITesting::SelectingSource(MAPITesting::SourceOptions(), mapping);
    struct Case {
        std::u16string name;
        bool made;
        ExtensionSettings::ActionEnum action;
    };
    const Case cases[] = {
        {u"README", true, ExtensionSettings::Reference},          // the settings of no extension
        {u"archive.tar.GZ", true, ExtensionSettings::Reference},  // ".gz", not ".tar"
        {u"notes.v2.TXT", true, ExtensionSettings::Retrieve},
        {u"data.TAR", false, ExtensionSettings::Ignore},
        {u"other.bin", true, ExtensionSettings::Retrieve},        // the default settings
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name.begin(), test.name.end()));
        Mail::Message& mail = AddMail(u"Named");
        AddFile(mail, 0x01, test.name, "content");
        const std::size_t before = CommandsOf<AddCommand>().size();
        Index(mail);
        ASSERT_EQ(CommandsOf<AddCommand>().size(), before + 1);
        const DocumentPtr document = const_cast<AddCommand*>(CommandsOf<AddCommand>().back())->GetDocument();
        const std::vector<DocumentPtr> attached = MAPITesting::AttachedDocuments(*document);
        // An ignored attachment leaves the message's own command in place, just without a document
        // for it.
        ASSERT_EQ(attached.size(), test.made ? 1u : 0u);
        if (!test.made)
            continue;
        EXPECT_EQ(attached[0]->GetExtensionSettings().Action(), test.action);
        EXPECT_EQ(attached[0]->IsReference(), test.action == ExtensionSettings::Reference);
        // A reference carries no content, yet its original size is still that of the seven bytes
        // in the store.
        EXPECT_EQ(MAPITesting::Decompressed(*attached[0]),
                  test.action == ExtensionSettings::Retrieve ? "content" : "");
        EXPECT_EQ(attached[0]->OriginalSize(), 7u);
    }
}

TEST_F(MAPIDocumentsTest, AnAttachedMessageAndItsFileGoIntoTheTopDocument)
{
    Mail::Message& mail = AddMail(u"Forward");
    // The nested addresses grow by one step per level: the message ends in "?0a" and its file in
    // "?0a?0b".
    Mail::Message& inner = AddAttachedMessage(mail, 0x0a, u"Inner");
    AddFile(inner, 0x0b, u"f.txt", "inner file");
    Index(mail);

    const DocumentPtr document = OnlyDocument();
    ASSERT_TRUE(document);
    const std::vector<DocumentPtr> attached = MAPITesting::AttachedDocuments(*document);
    // The attached message and its file lie side by side in the top document; the nesting shows in
    // their addresses alone.
    ASSERT_EQ(attached.size(), 2u);
    const std::u16string innerURI = Attachment(URIOf(mail), 0x0a);
    EXPECT_EQ(attached[0]->URI(), innerURI);
    EXPECT_EQ(attached[0]->Title(), u"Inner");
    EXPECT_EQ(attached[0]->PrintableURI(), INBOX_NAMES + u"/Forward?Inner");
    EXPECT_TRUE(attached[0]->IsAttachment());
    EXPECT_EQ(MAPITesting::Decompressed(*attached[0]), MAPITesting::Utf16Bytes(u"Body of Inner"));
    EXPECT_EQ(attached[1]->URI(), Attachment(innerURI, 0x0b));
    EXPECT_EQ(attached[1]->PrintableURI(), INBOX_NAMES + u"/Forward?Inner?f.txt");
    EXPECT_EQ(MAPITesting::Decompressed(*attached[1]), "inner file");
    // The message's names field names the attached message by its subject.
    std::string names;
    document->GetCustomField(CustomField::SYSINTERNAL_EMAIL_WITH_ATTACHMENTS)->GetValue(names);
    EXPECT_EQ(names, "Inner ");
    // 1/2 for the message; the attached message's half is split between it and its file.
    EXPECT_DOUBLE_EQ(CommandsOf<AddCommand>()[0]->GetLogEntry()->GetProgress(), 1.0);
}

TEST_F(MAPIDocumentsTest, AHiddenAttachedMessageRemovesItsDocumentOnly)
{
    Mail::Message& mail = AddMail(u"Hidden");
    Mail::Message& inner = AddAttachedMessage(mail, 0x0a, u"Inner");
    AddFile(inner, 0x0b, u"f.txt", "inner file");
    // The flag is set on the attachment that holds the message, not on the message inside it.
    mail.Attachments()[0]->properties.Set(Platform::PR_ATTACHMENT_HIDDEN, std::int64_t{1});
    const std::u16string uri = URIOf(mail);
    Indexed(uri);
    Indexed(Attachment(uri, 0x0a));
    Index(mail);
    // Its own attachments are not looked at: the address of the file was
    // never indexed, and nothing is made for it.
    EXPECT_EQ(RemovedURIs(), std::vector<std::u16string>{Attachment(uri, 0x0a)});
    EXPECT_TRUE(CommandsOf<AddCommand>().empty());
}

TEST_F(MAPIDocumentsTest, AMessageWithoutAttachmentsLeavesTheAddressesBelowItAlone)
{
    // Ten seconds newer than the index entry, so the message is indexed again. Even then the old
    // attachment address below it is not removed.
    Mail::Message& mail = AddMail(u"Plain", MODIFIED + 10);
    const std::u16string uri = URIOf(mail);
    Indexed(uri);
    Indexed(Attachment(uri, 0x01));
    Index(mail);
    EXPECT_EQ(CommandsOf<AddCommand>().size(), 1u);
    EXPECT_TRUE(RemovedURIs().empty());
    EXPECT_TRUE(dispatcher.Holds(MAIL_KEY, Attachment(uri, 0x01)));
}

TEST_F(MAPIDocumentsTest, APathAttachmentIsReadOnlyWhenTheMailboxOwnerMayReadIt)
{
    // Run as root, the mailbox belongs to daemon (uid 1); otherwise to the
    // test's own user, and the locked file is one its owner may not read.
    const bool root = ::geteuid() == 0;
    // Root may read the files whatever their modes, so the rights have to be checked for the
    // mailbox owner and not for the running process. Taking uid 1 under root makes the two differ.
    const std::uint32_t ownerUid = root ? 1 : ::getuid();
    // S-1-22-1 followed by a uid is the form Samba uses to write a Unix user as a security
    // identifier.
    const VorskSecurity::SecurityIDPtr owner = VorskSecurity::SecurityIDCache::CreateSecurityIDFromSIDAsString(
        u"S-1-22-1-" + Platform::WidenUtf8(std::to_string(ownerUid)));
    ::chmod(scratch.Path().c_str(), 0755);
    const std::string locked = scratch.Directory() + "locked.txt";
    const std::string fifo = scratch.Directory() + "pipe.txt";
    const std::string own = scratch.Directory() + "own.txt";
    // The temporary stream closes at the end of the statement, so the content is written before
    // the modes are changed.
    std::ofstream(locked) << "root only";
    std::ofstream(own) << "the owner's";
    ::chmod(locked.c_str(), root ? 0600 : 0200);
    ::chmod(own.c_str(), 0600);
    // Giving a file to another user takes root's rights; otherwise the file already belongs to the
    // test's user.
    if (root) {
        ASSERT_EQ(::chown(own.c_str(), ownerUid, ownerUid), 0);
    }
    // Opening a pipe for reading normally waits for a writer, and none comes here. The crawler has
    // to drop it without getting stuck.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);

    struct Case {
        bool withOwner;
        std::vector<std::uint8_t> removed;
        std::vector<std::uint8_t> made;
    };
    // With the owner known, just the third file is readable and is made into a document. Without
    // one, none is read, not even that file.
    for (const Case& test : {Case{true, {0x01, 0x02}, {0x03}}, Case{false, {0x01, 0x02, 0x03}, {}}}) {
        SCOPED_TRACE(test.withOwner);
        Mail::Message& mail = AddMail(u"Paths");
        std::uint8_t key = 0;
        // The order of the paths fixes the keys: 1 is the locked file, 2 the pipe and 3 the
        // owner's own file.
        for (const std::string& path : {locked, fifo, own}) {
            Mail::Attachment& attachment = mail.AddAttachment(Platform::ATTACH_BY_REFERENCE);
            attachment.properties.Set(Platform::PR_RECORD_KEY, Byte(++key));
            attachment.properties.Set(Platform::PR_DISPLAY_NAME_W, Platform::WidenUtf8(path));
            attachment.properties.Set(Platform::PR_ATTACH_PATHNAME_W, Platform::WidenUtf8(path));
        }
        const std::u16string uri = URIOf(mail);
        // An older time makes the message index again, so there is an add command to examine. The
        // three attachments count as indexed, so a refused one shows up as a removal.
        Indexed(uri, MODIFIED - 10);
        for (std::uint8_t indexed = 1; indexed <= 3; ++indexed)
            Indexed(Attachment(uri, indexed));
        const std::size_t before = Commands().size();
        RunOptions options;
        if (test.withOwner)
            options.owner = owner;
        Index(mail, options);

        std::vector<std::u16string> removed;
        for (std::size_t at = before; at < Commands().size(); ++at)
            if (const auto* removal = dynamic_cast<const RemoveDocumentCommand*>(Commands()[at].Get()))
                removed.push_back(removal->GetURI());
        std::vector<std::u16string> expected;
        for (const std::uint8_t dropped : test.removed)
            expected.push_back(Attachment(uri, dropped));
        EXPECT_EQ(removed, expected);
        const DocumentPtr document = const_cast<AddCommand*>(CommandsOf<AddCommand>().back())->GetDocument();
        EXPECT_EQ(document->URI(), uri);
        const std::vector<DocumentPtr> attached = MAPITesting::AttachedDocuments(*document);
        ASSERT_EQ(attached.size(), test.made.size());
        if (!attached.empty()) {
            EXPECT_EQ(attached[0]->URI(), Attachment(uri, 0x03));
            EXPECT_EQ(MAPITesting::Decompressed(*attached[0]), "the owner's");
            // The text "the owner's" has 11 bytes, the apostrophe and the space included.
            EXPECT_EQ(attached[0]->OriginalSize(), 11u);
        }
        // Failed files count for the progress as handled ones do.
        EXPECT_DOUBLE_EQ(CommandsOf<AddCommand>().back()->GetLogEntry()->GetProgress(), 1.0);
    }
}

TEST_F(MAPIDocumentsTest, APathAttachmentOfItsOwnThatFailsIsCancelled)
{
    Mail::Message& mail = AddMail(u"Kept");
    Mail::Attachment& attachment = mail.AddAttachment(Platform::ATTACH_BY_REFERENCE);
    attachment.properties.Set(Platform::PR_RECORD_KEY, Byte(0x01));
    attachment.properties.Set(Platform::PR_ATTACH_PATHNAME_W, u"/no/such/file.txt");
    // The message itself is unchanged, so the attachment would need a command of its own, and its
    // failure cannot hide in the message's command.
    Indexed(URIOf(mail));
    const std::size_t added = log->Added().size();
    Index(mail);
    // Not indexed before: nothing to remove, and the entry made for it went
    // nowhere.
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(log->Closed().size(), 0u);
    // One entry was made and then neither closed nor handed over with a command, which is how a
    // cancelled one shows in this log.
    EXPECT_EQ(log->Added().size(), added + 1);
}

TEST_F(MAPIDocumentsTest, AFailureOfTheStoreLeavesNoEntryOpenAndHandsNothingOver)
{
    // Without a field to fill the property list is not read, and the failure of GetPropList would
    // never be met.
    source->AddCustomField("pr_subject", "pr_subject", CustomField::STATE_IS_EMPTY, std::string());
    // Each call of the message's fails in turn: the table of its
    // attachments, opening one, its property list (the custom fields), a
    // stream (its body, an attachment's data) and a property read.
    for (const char* call : {"GetAttachmentTable", "OpenAttach", "GetPropList", "OpenProperty", "GetProps"}) {
        SCOPED_TRACE(call);
        Mail::Message& mail = AddMail(u"Failing");
        for (std::uint8_t key = 1; key <= 3; ++key)
            AddFile(mail, key, u"f.txt", "content");
        const std::size_t commands = Commands().size();
        // The failure is bound to this mail, so the mails of earlier rounds and the folder are not
        // touched by it.
        world->Fail({call, Platform::MAPI_E_CORRUPT_STORE, 0, -1, &mail});
        // The failure may be handled inside or come out as an exception. If one comes out, it must
        // still carry the store's own code.
        try {
            Index(mail);
        } catch (const VorskMAPI::MAPICOMException& error) {
            EXPECT_EQ(error.Error(), Platform::MAPI_E_CORRUPT_STORE);
        }
        EXPECT_EQ(Commands().size(), commands);
        // An entry left open would look like a document still in work, so each failure has to end
        // the entries it leaves behind.
        EXPECT_EQ(log->Open(), 0u);
    }
    // Some failed after entries were made: they were ended.
    EXPECT_GT(log->Added().size(), 0u);
}

// Raises the stop flag once the first block of a copy reached it.
class StoppingHarness : public MAPITesting::RefreshHarness {
public:
    // Works as the normal compressing buffer but raises the flag from within the copy, so the stop
    // falls in the middle of a body without a second thread or any timing.
    class StoppingBuffer : public MAPICrawler::CompressingBuffer {
    public:
        StoppingBuffer(VorskCompression::BaseCompression* compressor, std::atomic<bool>& stop)
            : MAPICrawler::CompressingBuffer(nullptr, compressor, 65536), m_Stop(stop)
        {
        }

    protected:
        // The block is stored first and the flag raised afterwards, so the copy itself succeeds
        // and just the check of the flag can end it. Later blocks set the flag again, which
        // changes nothing.
        unsigned int vPut(const void* source, unsigned int count) override
        {
            const unsigned int put = MAPICrawler::CompressingBuffer::vPut(source, count);
            m_Stop = true;
            return put;
        }

    private:
        std::atomic<bool>& m_Stop;
    };

    MAPICrawler::CompressingBuffer* Buffer() override { return &m_Stopping; }

private:
    // The compressor and the flag belong to the base class, which is built first, so both exist
    // when this member takes them.
    StoppingBuffer m_Stopping{&m_Compressor, stop};
};

TEST_F(MAPIDocumentsTest, TheStopFlagDuringALargeBodysCopyLeavesTheMessageUnqueued)
{
    // Replaced before Index(), which takes the settings and the stop flag from the harness.
    harness = std::make_unique<StoppingHarness>();
    Mail::Message& mail = AddMail(u"Large");
    // 200000 characters are 400000 bytes, more than six times the 65536 given to the buffer, so
    // much of the body is still to come when the flag goes up.
    mail.Set(Platform::PR_BODY_W, std::u16string(200000, u'x'));
    AddFile(mail, 0x01, u"a.txt", "after the body");
    // Without the stop this run would have work of both kinds: the message is newer than its
    // entry, and the attachment with key 0 has vanished and would be removed.
    Indexed(URIOf(mail), MODIFIED - 10);
    Indexed(Attachment(URIOf(mail), 0x00));
    Index(mail);
    // Proves that the copy was reached; otherwise the absence of commands would say nothing about
    // stopping.
    EXPECT_TRUE(harness->stop);
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(settings.CommandQueued);
}

} // namespace
} // namespace Tolvan::MAPIDocumentsTests
