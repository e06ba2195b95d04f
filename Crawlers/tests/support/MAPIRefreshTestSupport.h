#pragma once
// Shared by the tests of the mail-store refresh command: a world of the
// in-memory provider whose folders and messages get identifiers chosen by
// the test (so their order is known), the crawler over the mail index
// dispatcher and a real source-information database, and the identifier
// addresses of the world's items.

#include "MAPIDocumentTestSupport.h"
#include "MAPIIndexDispatcher.h"

#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIRefreshCommand.h>

#include <CrawlersEngine/SourceInfoDB.h>
#include <PlatformMAPI/MAPITags.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan::MAPITesting {

// A long-term identifier (first flag byte 0) ending with `tail`.
inline std::string LongTermID(const std::string& tail)
{
    return std::string(4, '\0') + tail;
}

inline std::u16string HexText(const std::string& bytes)
{
    static constexpr char16_t DIGITS[] = u"0123456789abcdef";
    std::u16string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += DIGITS[value >> 4];
        text += DIGITS[value & 15];
    }
    return text;
}

class RefreshFixture : public MailWorldFixture {
protected:
    static constexpr std::int64_t MODIFIED = 1700000000;

    RefreshFixture()
    {
        inbox = &store->Root().AddFolder(u"Inbox", LongTermID("inbox"));
        std::filesystem::create_directories(scratch.Path() / "sources");
        database = std::make_unique<SourceInfoDB>(scratch.Directory() + "sources/");
        MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Test", scratch.Directory()));
        crawler = MAPICrawlerPtr(new MAPICrawler(&dispatcher, *settings, log, log, 500));
        UseSource(SelectingSource());
    }

    // The crawler's refresh executors may still be calling the dispatcher
    // (and a test's hooks there, which read the members below): they are
    // joined before any member ends, not by the crawler's own end, which
    // comes after the members declared below it.
    ~RefreshFixture() override { crawler->Shutdown(); }

    // Makes `source` the crawler's source of key (2, 3, id), with its record.
    void UseSource(const MAPIInformationSourcePtr& made)
    {
        source = made;
        source->SetSourceInfo(database->CreateSourceInfo(source->GetSourceKey()));
        if (crawler->GetSource(source->GetSourceKey()))
            crawler->ModifySource(InformationSourcePtr(source));
        else
            crawler->AddSource(InformationSourcePtr(source));
    }

    Mail::Folder& AddFolder(Mail::Folder& parent, const std::u16string& name, const std::string& tail)
    {
        return parent.AddFolder(name, LongTermID(tail));
    }

    Mail::Message& AddMail(Mail::Folder& folder, const std::string& tail, std::int64_t modified = MODIFIED)
    {
        Mail::Message& mail = folder.AddMessage(LongTermID(tail));
        mail.Set(Platform::PR_SUBJECT_W, std::u16string(tail.begin(), tail.end()));
        mail.Set(Platform::PR_BODY_W, u"body");
        mail.Set(Platform::PR_MESSAGE_CLASS_W, u"IPM.Note");
        mail.Set(Platform::PR_LAST_MODIFICATION_TIME, FileTime(modified));
        return mail;
    }

    // An attachment stored by value, with a record key of one byte.
    static void AddFile(Mail::Message& mail, char key, const std::u16string& name, const std::string& data)
    {
        Mail::Attachment& attachment = mail.AddAttachment(Platform::ATTACH_BY_VALUE);
        attachment.properties.Set(Platform::PR_RECORD_KEY, std::string(1, key));
        attachment.properties.Set(Platform::PR_DISPLAY_NAME_W, name);
        attachment.properties.Set(Platform::PR_ATTACH_DATA_BIN, data);
    }

    // The commands the crawler's refresh manager holds.
    std::vector<MAPIRefreshCommandPtr> Held() const
    {
        std::vector<MAPIRefreshCommandPtr> held;
        for (const RefreshCommandPtr& command : crawler->GetRefreshManager().TakeSnapshot().HeldCommands)
            held.push_back(MAPIRefreshCommandPtr(dynamic_cast<MAPIRefreshCommand*>(command.Get())));
        return held;
    }

    // The source's stored refresh records, in ascending number.
    SourceInfoDB::RefreshInfoRecords Records() const
    {
        SourceInfoDB::RefreshInfoRecords records;
        database->LockDB();
        source->GetSourceInfo()->GetRefreshInfoRecords(records);
        database->UnlockDB();
        return records;
    }

    // The identifier address of an item: the store, its top, then the
    // folders and message given, outermost first.
    std::u16string IdsOf(std::initializer_list<const Mail::Entry*> chain) const
    {
        std::u16string uri = u"mapi://" + HexText(store->EntryID()) + u"/" + HexText(store->Root().EntryID());
        for (const Mail::Entry* entry : chain)
            uri += u"/" + HexText(entry->EntryID());
        return uri;
    }

    // Puts a document into the index as an earlier run left it.
    void Indexed(const std::u16string& uri, std::int64_t modified = MODIFIED)
    {
        Testing::MemoryIndexDispatcher::Entry entry;
        entry.ModifiedDate = Vorsk::DateTime(static_cast<std::int32_t>(modified));
        entry.RetrievedDate = entry.ModifiedDate;
        entry.Doc = DocumentPtr(new Document(uri, u"", entry.ModifiedDate));
        dispatcher.Put(source->GetSourceKey(), uri, entry);
    }

    // A command as the crawler builds it, with a new record.
    MAPIRefreshCommandPtr Command(const std::u16string& uri, std::uint32_t depth = 1,
                                  RefreshCommand::CommandType type = RefreshCommand::SOURCE_REFRESH,
                                  const std::vector<std::u16string>& others = {}, bool forceRefresh = false)
    {
        record = crawler->AddRefreshInfo(*source, type == RefreshCommand::URI_REFRESH
                                                      ? RefreshInfo::REFRESH_URI
                                                      : RefreshInfo::REFRESH_SOURCE);
        crawler->AddRefreshInfoCustomData(record, uri, std::u16string(), source->Recursive(), forceRefresh);
        return MAPIRefreshCommandPtr(new MAPIRefreshCommand(type, *source, uri, depth, 500, others,
                                                            source->Recursive(), forceRefresh, true, crawler.Get(),
                                                            record, MAPIRefreshCommand::RECORD_INTERVAL));
    }

    // The addresses of the crawler's commands of one type, in order.
    std::vector<std::u16string> URIsOf(Command::CommandType type) const
    {
        std::vector<std::u16string> uris;
        for (const CommandPtr& command : dispatcher.CrawlerCommands(type))
            uris.push_back(command->GetURI());
        return uris;
    }

    // Texts of the entries the crawler log closed, in order.
    std::vector<std::u16string> ClosedTexts() const
    {
        std::vector<std::u16string> texts;
        for (const auto& entry : log->Closed())
            texts.push_back(entry->GetComment());
        return texts;
    }

    MAPITesting::ScratchDirectory scratch;
    MAPIIndexDispatcher dispatcher;
    Vorsk::SmartPtr<MAPITesting::RecordingLog> log{new MAPITesting::RecordingLog()};
    std::unique_ptr<SourceInfoDB> database;
    MAPICrawlerPtr crawler;
    MAPIInformationSourcePtr source;
    SourceInfoDB::RefreshInfoRecordPtr record;
    Mail::Folder* inbox = nullptr;
};

} // namespace Tolvan::MAPITesting
