// The crawler control requests against a started instance: the source they
// name, the System log line each writes, what reaches the crawler through
// the crawlers engine, the answers of a missing, unknown or foreign
// address, and the refusals of a read-only or compacting instance. Then the
// documents handed to the instance (code 2001): the data taken only from an
// administrator, up to the instance's limit, through the spill file, and
// without the state lock.

#include "InstanceCrawlerHandlerSupport.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestAddDocument.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <CrawlersEngine/SourceInfo.h>
#include <InstanceHelper/InstanceInformationRecords.h>

#include <KeywordIndexCorpus/PageQuery.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace InstanceCrawlerHandlerTests {

using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::ResultDefaultCommand;
using Tolvan::Testing::Encoded;
using Tolvan::Testing::ExpectFailure;
using Tolvan::Testing::ExpectNoError;
using Tolvan::Testing::OTHER_ACCOUNT_UID;
using Tolvan::Testing::RawInstanceClient;
using Tolvan::Testing::ReceivedDocument;
using Tolvan::Testing::RecordingLog;
using Tolvan::Testing::SHARE_KEY;
using Tolvan::Testing::SHARE_ROOT;
using Tolvan::Testing::SHARE_SOURCE;
using Severity = RecordingLog::Severity;

const std::u16string READ_ONLY = u"The requested operation cannot be performed in read-only mode.";
const std::u16string COMPACTING = u"The requested modification cannot be performed while the index is compacting.";

// One request of a crawler control code about `sourceID` (and `uri` where
// the code takes one), as a client writes it.
std::string Request(std::uint32_t code, const std::u16string& sourceID, const std::u16string& uri = SHARE_ROOT + u"a.txt")
{
    switch (code) {
    case InstanceMessages::RefreshSource: {
        Tolvan::RequestRefreshSource request;
        request.SourceID(sourceID);
        return Encoded(request);
    }
    case InstanceMessages::RefreshURI: {
        Tolvan::RequestRefreshURI request;
        request.SourceID(sourceID);
        request.URI(uri);
        return Encoded(request);
    }
    case InstanceMessages::DeleteURI: {
        Tolvan::RequestDeleteURI request;
        request.SourceID(sourceID);
        request.URI(uri);
        return Encoded(request);
    }
    case InstanceMessages::EnableLiveIndexing: {
        Tolvan::RequestEnableLiveIndexing request;
        request.SourceID(sourceID);
        request.Enable(true);
        return Encoded(request);
    }
    case InstanceMessages::AddDocument: {
        Tolvan::RequestAddDocument request;
        request.SourceID(sourceID);
        request.URI(uri);
        return Encoded(request);
    }
    default: {
        // Stop, pause, resume and the source information: the SourceID alone.
        Tolvan::BaseRequestRefresh request;
        request.SourceID(sourceID);
        return Encoded(request);
    }
    }
}

const std::vector<std::uint32_t> SOURCE_CODES = {
    InstanceMessages::RefreshSource, InstanceMessages::StopRefresh,   InstanceMessages::PauseRefresh,
    InstanceMessages::ResumeRefresh, InstanceMessages::RefreshURI,    InstanceMessages::DeleteURI,
    InstanceMessages::GetSourceInfo, InstanceMessages::EnableLiveIndexing, InstanceMessages::AddDocument,
};

bool Modifies(std::uint32_t code)
{
    return code != InstanceMessages::GetSourceInfo && code != InstanceMessages::EnableLiveIndexing;
}

class InstanceCrawlerHandlerTest : public Tolvan::Testing::InstanceHandlersTest {
protected:
    // The envelope of the answer to `record` under `code`; the rest of the
    // answer in `payload`.
    static ResultDefaultCommand Send(RawInstanceClient& client, std::uint32_t code, const std::string& record,
                                     std::string* payload = nullptr)
    {
        ResultDefaultCommand result;
        EXPECT_TRUE(client.SendRequest(code, record));
        EXPECT_TRUE(client.ReadResult(result, payload)) << "code " << code;
        return result;
    }

    std::vector<std::string> Calls() { return m_Crawlers.Calls.Take(); }

    static std::string Crawler(const std::string& call) { return std::string("FILECRAWLER2.0:") + call; }
};

TEST_F(InstanceCrawlerHandlerTest, ASourceThatIsNotConfiguredIsRefusedBeforeAnythingIsLoggedOrAsked)
{
    Start();
    auto client = Connect(true);
    const std::u16string missing = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/9";
    for (const std::uint32_t code : SOURCE_CODES) {
        SCOPED_TRACE(code);
        ExpectFailure(Send(*client, code, Request(code, missing)), u"The section " + missing + u" does not exist.",
                      Instance::RESULT_FAILED);
    }
    EXPECT_TRUE(m_Log->Lines().empty());
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(m_Crawlers.TakeDocuments().empty());
}

// Each code writes its line before the crawler is asked, with what the
// request said.
TEST_F(InstanceCrawlerHandlerTest, EachCodeLogsItsLineAndReachesTheSourcesCrawler)
{
    Start();
    auto client = Connect(true);
    const auto refresh = [](bool force) {
        Tolvan::RequestRefreshSource request;
        request.SourceID(SHARE_SOURCE);
        request.ForceRefresh(force);
        return Encoded(request);
    };
    const auto live = [](bool enable) {
        Tolvan::RequestEnableLiveIndexing request;
        request.SourceID(SHARE_SOURCE);
        request.Enable(enable);
        return Encoded(request);
    };
    Tolvan::RequestRefreshURI address;
    address.SourceID(SHARE_SOURCE);
    address.URI(SHARE_ROOT + u"docs");
    address.Recursive(true);
    address.ForceRefresh(false);
    address.Commit(true);
    const struct {
        std::uint32_t Code;
        std::string Record;
        std::u16string Line; // empty: none
        std::string Call;
    } cases[] = {
        {InstanceMessages::RefreshSource, refresh(true), u"Rebuilding the source Source 1.", "RefreshSource 3/1/1 forced"},
        {InstanceMessages::RefreshSource, refresh(false), u"Refreshing the source Source 1.", "RefreshSource 3/1/1"},
        {InstanceMessages::StopRefresh, Request(InstanceMessages::StopRefresh, SHARE_SOURCE),
         u"Stopping the source Source 1.", "StopRefresh 3/1/1"},
        {InstanceMessages::PauseRefresh, Request(InstanceMessages::PauseRefresh, SHARE_SOURCE),
         u"Pausing the source Source 1.", "PauseRefresh 3/1/1"},
        {InstanceMessages::ResumeRefresh, Request(InstanceMessages::ResumeRefresh, SHARE_SOURCE),
         u"Resuming source Source 1.", "ResumeRefresh 3/1/1"},
        {InstanceMessages::RefreshURI, Encoded(address),
         u"Refreshing uri file:///srv/share/docs for the source Source 1.",
         "RefreshURI 3/1/1 file:///srv/share/docs recursive commit"},
        {InstanceMessages::EnableLiveIndexing, live(true), u"", "EnableLiveIndexing 3/1/1"},
        {InstanceMessages::EnableLiveIndexing, live(false), u"", "DisableLiveIndexing 3/1/1"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Call);
        const ResultDefaultCommand result = Send(*client, entry.Code, entry.Record);
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
        EXPECT_EQ(Calls(), std::vector<std::string>{Crawler(entry.Call)});
        const std::vector<RecordingLog::Line> lines = m_Log->Lines();
        if (entry.Line.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, (std::vector<RecordingLog::Line>{{entry.Line, Severity::NORMAL}}));
        m_Log->Clear();
    }
}

TEST_F(InstanceCrawlerHandlerTest, DeletingAnAddressAnswersWhetherTheIndexHadIt)
{
    Start();
    auto client = Connect(true);
    const struct {
        std::u16string Address;
        bool Deleted;
    } cases[] = {{SHARE_ROOT + u"indexed.txt", true}, {SHARE_ROOT + u"unknown.txt", false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(entry.Address));
        Tolvan::RequestDeleteURI request;
        request.SourceID(SHARE_SOURCE);
        request.URI(entry.Address);
        request.Recursive(true);
        std::string payload;
        const ResultDefaultCommand result = Send(*client, InstanceMessages::DeleteURI, Encoded(request), &payload);
        // URIDeleted follows the envelope, error or not.
        ASSERT_EQ(payload.size(), 1u);
        EXPECT_EQ(payload[0] != 0, entry.Deleted);
        if (entry.Deleted)
            EXPECT_FALSE(result.GetResultError().Error());
        else
            ExpectFailure(result, entry.Address + u" was not found in the index.", Instance::RESULT_FAILED);
        EXPECT_EQ(Calls(), std::vector<std::string>{Crawler("DeleteURI 3/1/1 " + Vorsk::Testing::Utf8(entry.Address) +
                                                            " recursive commit")});
        EXPECT_EQ(m_Log->Lines(), (std::vector<RecordingLog::Line>{
                                      {u"Deleting uri " + entry.Address + u" for source Source 1. ", Severity::NORMAL}}));
        m_Log->Clear();
    }
}

// The crawler says an address is not its source's: the answer has a code
// of its own; the line was written already.
TEST_F(InstanceCrawlerHandlerTest, AnAddressOutsideItsSourceHasItsOwnCode)
{
    Start();
    auto client = Connect(true);
    const std::u16string foreign = u"http://elsewhere.example/page.html";
    const struct {
        std::uint32_t Code;
        std::u16string Line;
    } cases[] = {
        {InstanceMessages::RefreshURI, u"Refreshing uri " + foreign + u" for the source Source 1."},
        {InstanceMessages::DeleteURI, u"Deleting uri " + foreign + u" for source Source 1. "},
        {InstanceMessages::AddDocument, u"Adding the following address to the Source 1 source: " + foreign},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Code);
        std::string payload;
        const ResultDefaultCommand result = Send(*client, entry.Code, Request(entry.Code, SHARE_SOURCE, foreign), &payload);
        EXPECT_TRUE(result.GetResultError().Error());
        EXPECT_EQ(result.GetCode(), Instance::RESULT_ADDRESS_OUTSIDE_SOURCE);
        if (entry.Code != InstanceMessages::RefreshURI) {
            // Nothing deleted, nothing added.
            ASSERT_EQ(payload.size(), 1u);
            EXPECT_EQ(payload[0], '\0');
        }
        EXPECT_EQ(m_Log->Lines(), (std::vector<RecordingLog::Line>{{entry.Line, Severity::NORMAL}}));
        m_Log->Clear();
    }
    EXPECT_EQ(Calls().size(), 3u);
    EXPECT_TRUE(m_Crawlers.TakeDocuments().empty());
}

TEST_F(InstanceCrawlerHandlerTest, AReadOnlyInstanceRefusesEveryCode)
{
    Start({{Tolvan::ConfigHelpers::READONLY_NAME, "true"}});
    auto client = Connect(true);
    for (const std::uint32_t code : SOURCE_CODES) {
        SCOPED_TRACE(code);
        ExpectFailure(Send(*client, code, Request(code, SHARE_SOURCE)), READ_ONLY,
                      Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    }
    EXPECT_TRUE(m_Log->Lines().empty());
}

// While the index compacts, nothing may change it: the source's status and
// its live indexing are still served.
TEST_F(InstanceCrawlerHandlerTest, ACompactionRefusesWhatChangesTheIndex)
{
    Start();
    m_Gate->Close();
    Container().Shrink();
    ASSERT_TRUE(m_Gate->WaitForCompaction());
    ASSERT_TRUE(Container().IsShrinking());
    auto client = Connect(true);
    for (const std::uint32_t code : SOURCE_CODES) {
        SCOPED_TRACE(code);
        const ResultDefaultCommand result = Send(*client, code, Request(code, SHARE_SOURCE));
        if (Modifies(code))
            ExpectFailure(result, COMPACTING, Instance::RESULT_COMPACTING);
        else
            EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
    }
    EXPECT_EQ(Calls(), std::vector<std::string>{Crawler("EnableLiveIndexing 3/1/1")});
    m_Gate->Open();
    EXPECT_TRUE(Tolvan::Testing::WaitUntil([&] { return !Container().IsShrinking(); }));
}

// The status data, the number of refresh records and the records, in the
// crawlers engine's stream forms.
TEST_F(InstanceCrawlerHandlerTest, TheSourceInformationIsTheStatusThenItsRefreshRecords)
{
    Start();
    auto client = Connect(true);
    std::string payload;
    ASSERT_FALSE(Send(*client, InstanceMessages::GetSourceInfo, Request(InstanceMessages::GetSourceInfo, SHARE_SOURCE),
                      &payload)
                     .GetResultError()
                     .Error());
    {
        Tolvan::SourceInfoData status;
        Vorsk::ByteStreamBuf bytes(payload);
        Vorsk::BinaryStream stream(bytes);
        stream >> status;
        // Without refresh records: the status, then a count of 0.
        ASSERT_EQ(payload.size(), bytes.TellG() + 4);
        EXPECT_EQ(payload.substr(bytes.TellG()), std::string(4, '\0'));
    }

    // Two refresh runs, in the order the source information holds them.
    Tolvan::SourceInfo stored;
    m_Engine->GetSourceInfo(SHARE_KEY, stored);
    const auto record = m_Engine->GetSourceInfoDB().GetSourceInfo(SHARE_KEY);
    ASSERT_FALSE(record.IsNull());
    for (const char16_t* last : {u"file:///srv/share/a.txt", u"file:///srv/share/b.txt"}) {
        Tolvan::RefreshInfo run;
        run.SetRefreshType(Tolvan::RefreshInfo::REFRESH_SOURCE);
        run.SetLastRefreshedDocument(last);
        record->AddRefreshInfoRecord(run);
    }
    ASSERT_FALSE(Send(*client, InstanceMessages::GetSourceInfo, Request(InstanceMessages::GetSourceInfo, SHARE_SOURCE),
                      &payload)
                     .GetResultError()
                     .Error());
    Tolvan::SourceInfo read;
    Vorsk::ByteStreamBuf bytes(payload);
    Vorsk::BinaryStream stream(bytes);
    stream >> read;
    EXPECT_EQ(bytes.TellG(), payload.size());
    ASSERT_EQ(read.CurrentRefresh().size(), 2u);
    EXPECT_EQ(read.CurrentRefresh()[0]->GetLastRefreshedDocument(), u"file:///srv/share/a.txt");
    EXPECT_EQ(read.CurrentRefresh()[1]->GetLastRefreshedDocument(), u"file:///srv/share/b.txt");
    EXPECT_TRUE(m_Log->Lines().empty());
}

// ---- Documents handed to the instance ----

// A library of this system, larger than what a request keeps in memory.
std::string SystemLibrary()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::dladdr), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return Vorsk::Testing::ReadFile(info.dli_fname);
}

std::string AddRequest(const std::string& data, const std::u16string& uri = SHARE_ROOT + u"added.bin")
{
    Tolvan::RequestAddDocument request;
    request.SourceID(SHARE_SOURCE);
    request.URI(uri);
    request.ContentType("application/octet-stream");
    request.ModifiedDate(Vorsk::DateTime(1234567890));
    request.Depth(2);
    request.OriginalSize(static_cast<std::uint32_t>(data.size()));
    request.ForceAdd(true);
    request.Commit(true);
    request.Data().Write(data.data(), static_cast<std::uint32_t>(data.size()));
    return Encoded(request);
}

class InstanceAddDocumentTest : public InstanceCrawlerHandlerTest {
protected:
    // The answer to a document request; DocAdded in `added`.
    static ResultDefaultCommand Add(RawInstanceClient& client, const std::string& record, bool& added)
    {
        std::string payload;
        const ResultDefaultCommand result = Send(client, InstanceMessages::AddDocument, record, &payload);
        EXPECT_EQ(payload.size(), 1u);
        added = !payload.empty() && payload[0] != 0;
        return result;
    }
};

TEST_F(InstanceAddDocumentTest, DocumentsReachTheCrawlerWholeAndTheSpillFileGoes)
{
    const std::string library = SystemLibrary();
    ASSERT_GT(library.size(), Tolvan::RequestAddDocument::MEMORY_LIMIT);
    Start();
    auto client = Connect(true);
    ASSERT_EQ(Tolvan::Testing::OpenRequestSpillFiles(), 0);
    for (const std::string& data : {std::string(), std::string("hello"), library}) {
        SCOPED_TRACE(data.size());
        bool added = false;
        const ResultDefaultCommand result = Add(*client, AddRequest(data), added);
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
        EXPECT_TRUE(added);
        const std::vector<ReceivedDocument> documents = m_Crawlers.TakeDocuments();
        ASSERT_EQ(documents.size(), 1u);
        const ReceivedDocument& document = documents[0];
        EXPECT_EQ(document.Key, SHARE_KEY);
        EXPECT_EQ(document.URI, SHARE_ROOT + u"added.bin");
        EXPECT_EQ(document.ContentType, "application/octet-stream");
        EXPECT_EQ(document.Modified, 1234567890);
        EXPECT_EQ(document.Depth, 2u);
        EXPECT_EQ(document.OriginalSize, data.size());
        EXPECT_FALSE(document.Recursive);
        EXPECT_TRUE(document.ForceAdd);
        EXPECT_TRUE(document.Commit);
        EXPECT_TRUE(document.Data == data);
        // The request's data went through a spill file only when it did
        // not fit in memory, and the file is gone with the request. The
        // answer is written before the request is destroyed, so the file
        // may outlive it by a moment.
        EXPECT_EQ(document.RequestSpillFiles, data.size() > Tolvan::RequestAddDocument::MEMORY_LIMIT ? 1 : 0);
        EXPECT_TRUE(Tolvan::Testing::WaitUntil([] { return Tolvan::Testing::OpenRequestSpillFiles() == 0; }));
        EXPECT_EQ(m_Log->Lines(),
                  (std::vector<RecordingLog::Line>{
                      {u"Adding the following address to the Source 1 source: file:///srv/share/added.bin",
                       Severity::NORMAL}}));
        m_Log->Clear();
    }
}

// Data past the instance's limit fails that request alone, naming the
// limit; the rest of it is skipped and the connection goes on.
TEST_F(InstanceAddDocumentTest, DataPastTheLimitFailsTheRequestAndIsSkipped)
{
    // 64 KiB.
    Start({{Tolvan::ConfigHelpers::MAXIMUM_ADDED_DOCUMENT_SIZE_NAME, "64"}});
    auto client = Connect(true);
    bool added = true;
    ExpectFailure(Add(*client, AddRequest(std::string(65537, 'x')), added),
                  u"The document is larger than the limit of 65536 bytes.", Instance::RESULT_FAILED);
    EXPECT_FALSE(added);
    EXPECT_TRUE(m_Crawlers.TakeDocuments().empty());
    EXPECT_TRUE(m_Log->Lines().empty());
    // The limit itself is accepted, on the same connection.
    EXPECT_FALSE(Add(*client, AddRequest(std::string(65536, 'y')), added).GetResultError().Error());
    EXPECT_TRUE(added);
    const std::vector<ReceivedDocument> documents = m_Crawlers.TakeDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].Data, std::string(65536, 'y'));
}

// Anyone local may send a document: a refused sender's data is skipped as
// it comes, never stored, in memory or on disk.
TEST_F(InstanceAddDocumentTest, ANonAdministratorsDocumentIsSkippedUnstored)
{
    Start();
    auto client = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_ACCOUNT_UID));
    constexpr std::uint64_t BODY = 100ull << 20;
    const std::string head = RawInstanceClient::Bytes(InstanceMessages::AddDocument) + AddRequest(std::string());

    std::atomic<bool> sending{true};
    std::atomic<int> spillFiles{0};
    std::atomic<std::uint64_t> peak{0};
    const std::uint64_t before = Tolvan::Testing::ResidentBytes();
    std::thread watcher([&] {
        while (sending) {
            spillFiles = std::max(spillFiles.load(), Tolvan::Testing::OpenRequestSpillFiles());
            peak = std::max(peak.load(), Tolvan::Testing::ResidentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const bool sent = client->SendMessageFrom(head.size() + BODY, [&](std::uint64_t offset, std::string& packet) {
        for (std::size_t i = 0; i < packet.size(); ++i)
            packet[i] = offset + i < head.size() ? head[offset + i] : 'z';
    });
    Tolvan::ResultDefaultCommand result;
    std::string payload;
    const bool answered = client->ReadResult(result, &payload);
    sending = false;
    watcher.join();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(answered);
    ExpectFailure(result, u"The access is denied.", Instance::RESULT_ACCESS_DENIED);
    EXPECT_EQ(payload, std::string(1, '\0'));
    EXPECT_EQ(spillFiles.load(), 0);
    // Flat: far below the document's size.
    EXPECT_LT(peak.load(), before + (32u << 20));
    EXPECT_TRUE(m_Crawlers.TakeDocuments().empty());
    EXPECT_TRUE(Calls().empty());
}

// The data may come slowly: meanwhile the state lock is free, so that a
// start, a stop or a configuration change does not wait for the sender.
TEST_F(InstanceAddDocumentTest, ASlowSenderDoesNotHoldTheStateLock)
{
    Start();
    auto client = Connect(true);
    const std::string data(200000, 'd');
    const std::string message = RawInstanceClient::Bytes(InstanceMessages::AddDocument) + AddRequest(data);
    std::promise<void> firstPacket;
    std::promise<void> goOn;
    std::shared_future<void> resume = goOn.get_future().share();
    std::thread sender([&] {
        client->SendMessageFrom(message.size(), [&](std::uint64_t offset, std::string& packet) {
            if (offset == VorskWindows::NamedPipe::PACKET_SIZE) {
                firstPacket.set_value();
                resume.wait();
            }
            message.copy(packet.data(), packet.size(), static_cast<std::size_t>(offset));
        });
    });
    firstPacket.get_future().wait();
    // The handler has the fixed fields and waits for the rest of the data.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool free = false;
    EXPECT_TRUE(Tolvan::Testing::WaitUntil([&] { return free = InstanceTesting::StateLockIsFree(*m_Instance); }));
    EXPECT_TRUE(free);
    goOn.set_value();
    sender.join();
    Tolvan::ResultDefaultCommand result;
    std::string payload;
    ASSERT_TRUE(client->ReadResult(result, &payload));
    EXPECT_FALSE(result.GetResultError().Error());
    const std::vector<ReceivedDocument> documents = m_Crawlers.TakeDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_TRUE(documents[0].Data == data);
}

// ---- Through the crawlers, the dispatcher and the index ----

// Documents in flight hold their content compressed, as the crawlers
// leave it: a client hands the instance its data in that form.
std::string Compressed(const std::string& text)
{
    Vorsk::ByteStreamBuf bytes;
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::OCompressedBufferT<unsigned int> compressor(&bytes, &zlib, 65536);
    compressor.Put(text.data(), static_cast<std::uint32_t>(text.size()));
    compressor.EndRun();
    return bytes.Bytes();
}

// A web source of the site that the page below belongs to.
Tolvan::Testing::Components WebSite(bool indexing)
{
    Tolvan::Testing::SourceXml web;
    web.Scheme = "web";
    web.Addresses = "<StartingAddress ID=\"1\"><Address value=\"http://site.example/\"/></StartingAddress>";
    web.Patterns = "<AddressPattern ID=\"1\"><Expression value=\"http://site.example/*\"/>"
                   "<Allowed value=\"true\"/></AddressPattern>";
    Tolvan::Testing::Components components;
    components.Source = web.Xml();
    components.RealCrawlers = true;
    components.Indexing = indexing;
    return components;
}

const std::u16string PAGE = u"http://site.example/kestrel.html";

std::string PageRequest()
{
    const std::string page = "<html><head><title>Kestrels</title></head><body><p>The kestrel hovers over the "
                             "meadow, then drops on its prey.</p></body></html>";
    Tolvan::RequestAddDocument request;
    request.SourceID(SHARE_SOURCE);
    request.URI(PAGE);
    request.ContentType("text/html");
    request.ModifiedDate(Vorsk::DateTime(1234567890));
    request.OriginalSize(static_cast<std::uint32_t>(page.size()));
    request.Commit(true);
    const std::string data = Compressed(page);
    request.Data().Write(data.data(), static_cast<std::uint32_t>(data.size()));
    return Encoded(request);
}

Tolvan::ResultRetrieveInformations::PendingMap Pending(RawInstanceClient& client)
{
    Tolvan::RequestRetrieveInformations request;
    Tolvan::ResultRetrieveInformations information;
    EXPECT_TRUE(client.SendRequest(InstanceMessages::RetrieveInformation, Encoded(request)));
    EXPECT_TRUE(Tolvan::Testing::ReadAnswer(client, information));
    ExpectNoError(information);
    return information.GetPendingDocumentsStatistics();
}

// The web crawler takes the page as if it had downloaded it and hands it to
// the dispatcher, where it waits for conversion while indexing is stopped.
TEST_F(InstanceAddDocumentTest, AnAddedPageWaitsInTheDispatcher)
{
    Start({}, WebSite(false));
    auto client = Connect(true);
    bool added = false;
    ExpectNoError(Add(*client, PageRequest(), added));
    EXPECT_TRUE(added);
    const Tolvan::ResultRetrieveInformations::PendingMap expected = {{{3, 1}, {1, 0}}};
    EXPECT_EQ(Pending(*client), expected);
}

TEST_F(InstanceAddDocumentTest, AnAddedPageIsFoundByAQuery)
{
    Start({}, WebSite(true));
    const VorskSecurity::NetworkID everyone(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World), u"");
    Container().AddAccessControlEntry(3, 1, VorskSecurity::ObjectSecurityDescriptor::Allowed, everyone);
    auto client = Connect(true);
    bool added = false;
    ExpectNoError(Add(*client, PageRequest(), added));
    EXPECT_TRUE(added);
    // The add request answers once the crawler took the page; the dispatcher
    // counts it as pending only a moment later, so "nothing pending" alone can
    // come before the page was even queued. The test waits for what it needs:
    // the page found by a query after a flush.
    Tolvan::KeywordIndexEngineContainer::QueryScope scope;
    scope[3].push_back(1);
    KeywordIndexCorpus::PageAnswer answer;
    ASSERT_TRUE(Tolvan::Testing::WaitUntil([&] {
        for (const auto& [key, counts] : Pending(*client))
            if (counts.first != 0 || counts.second != 0)
                return false;
        ExpectNoError(Send(*client, InstanceMessages::FlushAllDocuments,
                           std::string(RawInstanceClient::DEFAULT_RECORD_SIZE, '\0')));
        answer = KeywordIndexCorpus::AskPage(Container(), u"kestrel", {everyone}, scope, {.useWildcards = false});
        return !answer.results.empty();
    }));
    ASSERT_EQ(answer.results.size(), 1u);
    ASSERT_FALSE(answer.results[0].GetDocument().IsNull());
    EXPECT_EQ(Platform::WidenUtf8(answer.results[0].GetDocument()->GetURI()), PAGE);
}

} // namespace InstanceCrawlerHandlerTests
