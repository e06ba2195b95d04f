#pragma once
// A started instance over pages of the Python documentation, as the search
// handlers' tests use it: physical index 3 ("Main") holds the collections
// "Zeta" (1, the tutorial's pages, for jdoe and admin), "Alpha" (2, the
// how-to guides, for admin) and "News" (4, the FAQ, for jdoe); physical
// index 2 ("Spare") has none. Clients declare the test accounts (files of
// KYTO_ACCOUNT_FILES): jdoe, a user of the staff group, and admin, the
// instance's administrator. A page may be read by the accounts of its
// collection and by the service. Every Queries log entry is recorded.

#include "InstanceTestAccounts.h"
#include "InstanceTestSupport.h"
#include "InstanceValidationSupport.h"

#include <RecordBytes.h>

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <support/CachedCopies.h>

#include <InstanceHelper/InstanceMessages.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskWindows/VorskNTNetwork.h>

#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tolvan::Testing {

// Every entry closed on it, with its fields.
class QueryLogRecorder : public Vorsk::LogCallInterface {
public:
    using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;
    struct Entry {
        // The comment with its field references filled in.
        std::u16string Comment;
        Severity Level = Severity::NORMAL;
        std::map<std::u16string, std::u16string> Fields;
        double Duration = 0;
    };

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        Entry closed;
        closed.Comment = entry->GetComment();
        closed.Level = entry->GetSeverity();
        closed.Duration = entry->GetDuration();
        std::vector<std::u16string> names;
        entry->EnumFields(names);
        for (const std::u16string& name : names)
            closed.Fields[name] = entry->GetField(name);
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Entries.push_back(closed);
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Entries;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Entries.clear();
    }

private:
    mutable std::mutex m_Lock;
    std::vector<Entry> m_Entries;
};

// Reads the client's next message into `record`, which must take all of
// it.
template <class Record>
::testing::AssertionResult ReadRecord(RawInstanceClient& client, Record& record)
{
    std::string message;
    if (!client.ReadMessage(message))
        return ::testing::AssertionFailure() << "no answer";
    Decode(message, record);
    return ::testing::AssertionSuccess();
}

// A test account as a client declares it.
struct TestAccount {
    std::uint32_t Uid;
    std::vector<std::uint32_t> Gids;
    // Its identity in an access list.
    VorskSecurity::NetworkID Identity() const
    {
        const Platform::SidBytes sid = Platform::UserSid(Uid);
        return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()),
                                        VorskWindows::NTNetwork::GetLocalComputerName());
    }
    // The identities a pipe client declaring it has: the user's, then its
    // groups'.
    std::vector<VorskSecurity::NetworkID> Identities() const
    {
        const std::u16string& computer = VorskWindows::NTNetwork::GetLocalComputerName();
        std::vector<VorskSecurity::NetworkID> identities;
        for (const Platform::SidBytes& sid : DeclaredUser(Uid, Gids))
            identities.emplace_back(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()),
                                    computer);
        return identities;
    }
    // How the instance names it: domain, backslash, user.
    std::u16string AccountText() const
    {
        const Platform::SidBytes sid = Platform::UserSid(Uid);
        const VorskSecurity::SecurityIDPtr user =
            VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
        return user->GetDomain() + u"\\" + user->GetName();
    }
};

inline const TestAccount JDOE{1000, {1500}};
inline const TestAccount ADMIN{1001, {1001}};
// The account the instance runs under.
inline const TestAccount SERVICE{static_cast<std::uint32_t>(::geteuid()), {}};

class SearchInstanceTest : public InstanceTest {
protected:
    static constexpr std::uint16_t INDEX_ID = 3;
    static constexpr std::uint16_t SPARE_INDEX_ID = 2;
    static constexpr std::uint16_t ZETA = 1;
    static constexpr std::uint16_t ALPHA = 2;
    static constexpr std::uint16_t NEWS = 4;
    // Pages of each collection.
    static constexpr std::size_t PAGES_PER_COLLECTION = 8;

    struct Page {
        KeywordIndexCorpus::CorpusDocument Document;
        std::string Html;
    };

    void SetUp() override
    {
        InstanceTest::SetUp();
        if (!std::filesystem::is_directory(std::string(KeywordIndexCorpus::DEFAULT_CORPUS) + "/tutorial"))
            GTEST_SKIP() << "no pages in " << KeywordIndexCorpus::DEFAULT_CORPUS;
        m_Accounts = std::make_unique<TestAccountFiles>();
        m_Thesaurus = m_Files.File("main-thesaurus.xml");
        Vorsk::Testing::WriteFile(m_Thesaurus, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<mappings>"
                                               "<mapping keyword=\"car\" type=\"or\"><synonyms>"
                                               "<synonym value=\"automobile\"/></synonyms></mapping>"
                                               "</mappings>\r\n");
    }
    void TearDown() override
    {
        if (m_Instance && InstanceTesting::HasContainer(*m_Instance) &&
            InstanceTesting::Container(*m_Instance).IsStarted())
            InstanceTesting::Container(*m_Instance).Stop(true);
        InstanceTest::TearDown();
        m_Accounts.reset();
    }

    static std::string Value(const std::string& name, const std::string& text)
    {
        return "<" + name + " value=\"" + text + "\"/>";
    }

    std::string Sections() const
    {
        const auto collection = [](std::uint16_t id, const std::string& name, const std::string& users,
                                   const std::string& description) {
            return "<Collection ID=\"" + std::to_string(id) + "\">" + Value("Name", name) +
                   (description.empty() ? std::string() : Value("Description", description)) +
                   Value("AllowedUsers", users) + "<Sources>" + Tolvan::Testing::SourceXml().Xml() +
                   "</Sources></Collection>";
        };
        // The spare index has no collection, and its one slice runs on
        // another host: none of it runs here.
        return "<PhysicalIndexes><PhysicalIndex ID=\"2\">" + Value("Name", "Spare") +
               Value("EnableWildcards", "false") + "<Mirrors><Mirror ID=\"1\">" + Value("Name", "M") +
               "<Slices><Slice ID=\"1\">" + Value("Name", "Elsewhere") + Value("HostName", "elsewhere") +
               Value("IndexFilesPath", m_Files.File("spare")) + "</Slice></Slices></Mirror></Mirrors><Collections/><FieldAliases/><FixedResults/>" +
               "</PhysicalIndex><PhysicalIndex ID=\"3\">" + Value("Name", "Main") +
               Value("StemmingType", "nostemming") + Value("ThesaurusFilePath", m_Thesaurus) +
               "<Mirrors><Mirror ID=\"1\">" + Value("Name", "M") + "<Slices><Slice ID=\"1\">" + Value("Name", "Only") +
               Value("HostName", "localhost") + Value("IndexFilesPath", m_Files.File("slice")) +
               "</Slice></Slices></Mirror></Mirrors><Collections>" +
               collection(ZETA, "Zeta", "jdoe;admin", "The tutorial") +
               collection(ALPHA, "Alpha", "admin", "The how-to guides") + collection(NEWS, "News", "jdoe", "") +
               "</Collections><FieldAliases><FieldAlias ID=\"1\">" + Value("Name", "Writer") +
               Value("MapTo", "Author") + "</FieldAlias></FieldAliases><FixedResults/></PhysicalIndex></PhysicalIndexes>";
    }

    // The instance over the configuration with `values` in its Global
    // section (query logging on, admin the administrator, unless `values`
    // says otherwise), its index built and started the way the start
    // builds it when the start has not, and the pages indexed.
    Instance& StartSearch(std::map<std::u16string, std::string> values = {})
    {
        values.emplace(ConfigHelpers::QUERY_LOGGING_NAME, "true");
        values.emplace(ConfigHelpers::ADMINISTRATORS_NAME, "admin");
        Instance& instance = Run(values, Sections());
        {
            VorskThread::WriteLockScope state(InstanceTesting::StateLock(instance));
            if (!InstanceTesting::HasContainer(instance))
                BuildIndex(instance);
        }
        m_QueriesLog = new QueryLogRecorder;
        InstanceTesting::QueriesDispatcher(instance).AddLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_QueriesLog.Get()));
        AddPages();
        return instance;
    }

    KeywordIndexEngineContainer& Container() { return InstanceTesting::Container(*m_Instance); }

    // The pages of a collection that hold the (lower-case) word.
    std::set<std::u16string> PagesWith(const std::string& word, const std::set<std::uint16_t>& collections) const
    {
        std::set<std::u16string> found;
        for (const Page& page : m_Pages)
            if (collections.count(page.Document.Collection) != 0 && page.Document.Terms.count(word) != 0)
                found.insert(page.Document.URI);
        return found;
    }
    const Page& PageOf(const std::u16string& uri) const
    {
        for (const Page& page : m_Pages)
            if (page.Document.URI == uri)
                return page;
        ADD_FAILURE() << "no page " << Vorsk::Testing::Utf8(uri);
        return m_Pages.front();
    }

    std::unique_ptr<RawInstanceClient> As(const TestAccount& account)
    {
        return Connect(true, DeclaredUser(account.Uid, account.Gids));
    }

    // One request and its answer, read whole.
    template <class Result, class Request>
    Result Exchange(RawInstanceClient& client, std::uint32_t code, const Request& request)
    {
        Result result;
        EXPECT_TRUE(client.SendRequest(code, Encode(request)));
        EXPECT_TRUE(ReadRecord(client, result)) << "code " << code;
        return result;
    }

    std::vector<Page> m_Pages;
    Vorsk::SmartPtr<QueryLogRecorder> m_QueriesLog;
    std::string m_Thesaurus;

private:
    // What a start does for the physical indexes: each with its mirrors and
    // collections, then the container started with its field aliases and
    // the highlighter's settings.
    void BuildIndex(Instance& instance)
    {
        KeywordIndexEngineContainerConfig settings = InstanceTesting::GetKIECConfig(instance);
        InstanceTesting::MakeContainer(instance);
        for (const std::uint16_t id : {SPARE_INDEX_ID, INDEX_ID}) {
            const std::u16string path = ConfigHelpers::PhysicalIndexPath(id);
            const auto index = InstanceTesting::Section(instance, path);
            InstanceTesting::StartPhysicalIndex(instance, index, settings);
            if (id != INDEX_ID)
                continue;
            InstanceTesting::StartMirror(instance, index, InstanceTesting::Section(instance, path + u"/Mirrors/1"));
            for (const std::uint16_t collection : {ZETA, ALPHA, NEWS})
                InstanceTesting::StartCollection(
                    instance, index,
                    InstanceTesting::Section(instance, path + u"/Collections/" +
                                                           Platform::WidenUtf8(std::to_string(collection))));
        }
        KeywordIndexEngineContainer& container = InstanceTesting::Container(instance);
        container.Start(false);
        InstanceTesting::SetFieldAliases(instance, InstanceTesting::Section(instance, ConfigHelpers::PhysicalIndexPath(INDEX_ID)));
        InstanceTesting::RefreshKIEQueryHighlighterConfig(instance);
    }

    // The accounts a collection allows.
    static std::vector<const TestAccount*> ReadersOf(std::uint16_t collection)
    {
        switch (collection) {
        case ZETA: return {&JDOE, &ADMIN};
        case ALPHA: return {&ADMIN};
        default: return {&JDOE};
        }
    }

    // The first pages of the tutorial, the how-to guides and the FAQ, with
    // their cached copies, readable by the service and by the accounts
    // their collection allows.
    void AddPages()
    {
        const std::pair<const char*, std::uint16_t> folders[] = {{"tutorial", ZETA}, {"howto", ALPHA}, {"faq", NEWS}};
        for (const auto& [folder, collection] : folders) {
            std::vector<KeywordIndexCorpus::CorpusFile> files =
                KeywordIndexCorpus::ListCorpusFiles({std::string(KeywordIndexCorpus::DEFAULT_CORPUS) + "/" + folder});
            files.resize(std::min(files.size(), PAGES_PER_COLLECTION));
            for (KeywordIndexCorpus::CorpusFile& file : files) {
                file.Collection = collection;
                Page page{KeywordIndexCorpus::LoadCorpusDocument(file, KeywordIndexCorpus::DefaultWordForms()),
                          KeywordIndexCorpus::Detail::ReadWholeFile(file.Path)};
                page.Document.Access.Allowed = {SERVICE.Identity()};
                for (const TestAccount* reader : ReadersOf(collection))
                    page.Document.Access.Allowed.insert(reader->Identity());
                const Vorsk::SmartPtr<Tolvan::Document> document = KeywordIndexCorpus::MakeIndexDocument(page.Document);
                const SourceKey key(INDEX_ID, collection, 1);
                document->SetSourceKey(key);
                KeywordIndexEngineTesting::WriteCachedCopy(document->DataToStore(), page.Html, Vorsk::CHARSET_UTF8);
                Container().AddDocument(page.Document.URI, key, document);
                m_Pages.push_back(std::move(page));
            }
        }
        Container().Flush();
    }

    std::unique_ptr<TestAccountFiles> m_Accounts;
};

} // namespace Tolvan::Testing
