// A source's crawl control against the fake instance: the commands and
// their answers, addresses made into the instance's form for each kind of
// source, the instance's judgement of an address, and the snapshots of
// the source's crawl status with their refresh runs and events.

#include "AdminSourcesTestSupport.h"

#include "COMRefreshInfo.h"
#include "COMSourceInfo.h"

#include <KytoAdmin/AdminValidateURI.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <InstanceHelper/SourceControlRecords.h>

#include <CrawlersEngine/SourceInfo.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskMem/VorskMemoryPool.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Tolvan::Testing::FakeReply;

// A refresh record of the crawlers.
Tolvan::RefreshInfoPtr RefreshRun(std::uint32_t state, std::int32_t start = 1000, std::uint32_t type = 1)
{
    // The end is 60 seconds after the start, which the date tests count on. The type and state are
    // cast without a check, so a test can also make runs with values such as type 9 or state 8 and
    // see how they are shown.
    Tolvan::RefreshInfoPtr run(new Tolvan::RefreshInfo);
    run->SetRefreshType(static_cast<Tolvan::RefreshInfo::RefreshType>(type));
    run->SetStartDate(Vorsk::DateTime(start));
    run->SetEndDate(Vorsk::DateTime(start + 60));
    run->SetStatus(static_cast<Tolvan::RefreshInfo::RefreshStatus>(state));
    run->SetLastRefreshedDocument(u"file:///srv/last.html");
    return run;
}

// Answers code 15 with `info`.
void AnswerSourceInfo(FakeInstance& fake, const Tolvan::SourceInfo& info)
{
    // The lambda keeps its own copy of `info`, because it runs when a request arrives and not when
    // it is registered. The answer stays in force for later requests too: one call of this serves
    // two snapshots in a row.
    fake.Answer(InstanceMessages::GetSourceInfo, [info](FakeReply& reply) {
        Tolvan::ResultGetSourceInfo result;
        // The information travels as a stream inside the result, so it is written into the
        // result's own buffer first and the result is sent afterwards.
        Vorsk::BinaryStream stream(result.GetStreamedSourceInfo());
        stream << info;
        reply.Send(result);
    });
}

// Answers code 15 with a whole head and then `bytes` as the information.
void AnswerSourceInfoBytes(FakeInstance& fake, const std::string& bytes)
{
    // Here the bytes bypass the serializer of SourceInfo, so a test can send information that
    // breaks off in the middle while the head before it still reads as a success.
    fake.Answer(InstanceMessages::GetSourceInfo, [bytes](FakeReply& reply) {
        reply.Stream() << Tolvan::ResultDefaultCommand();
        reply.Stream().Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        reply.EndMessage();
    });
}

// The instance's answer to an address. The three values are independent, so a test can pair a file
// flag with an address that ends in a slash, or a folder with one that doesn't.
Tolvan::ResultValidateURI Judgement(bool valid, bool file, const std::u16string& original)
{
    Tolvan::ResultValidateURI result;
    result.IsValid(valid);
    result.IsFile(file);
    result.OriginalURI(original);
    return result;
}

// Sets up one source of each kind the tests need: 1 is web, 2 is files and 3 is exchange. The
// tests pick a source by these ids, so changing an id or a scheme type here changes what many of
// them check.
class SourceRequests : public SourceObjects {
protected:
    void SetUp() override
    {
        SourceObjects::SetUp();
        // The sources are put into the configuration before Load, and every test then finds them
        // by id through Source().
        Configure([](VorskConfig::XMLConfig& config) {
            MakeSource(config, u"1", {{u"Name", u"Site"}, {u"SchemeType", u"web"}});
            MakeSource(config, u"2", {{u"Name", u"Share"}, {u"SchemeType", u"files"}});
            MakeSource(config, u"3", {{u"Name", u"Mail"}, {u"SchemeType", u"exchange"}});
        });
        Load();
    }
    // Reads back the one request sent with `code`. It counts everything recorded since the last
    // ClearRequests, so a test that sends the same command twice must clear in between.
    template <class Record>
    Record Sent(std::uint32_t code)
    {
        const auto requests = m_Fake.Requests(code);
        // This is an EXPECT because an ASSERT can't be used in a function that returns a value.
        // With no request the test fails here and gets a default record, so back() is never called
        // on an empty list.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? Record() : requests.back().template Record<Record>();
    }
};

TEST_F(SourceRequests, CommandsNameTheSourceByItsPath)
{
    const auto source = Source(1);
    const std::u16string path = SOURCES + u"1";
    // The 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE. Refresh takes it as forced,
    // while put_LiveIndexing takes the same 1 as off.
    ASSERT_EQ(source->Refresh(1), S_OK);
    auto refresh = Sent<Tolvan::RequestRefreshSource>(InstanceMessages::RefreshSource);
    EXPECT_EQ(refresh.SourceID(), path);
    EXPECT_TRUE(refresh.ForceRefresh());
    // Without this the next Sent would find two refresh requests and fail its count.
    m_Fake.ClearRequests();
    ASSERT_EQ(source->Refresh(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(Sent<Tolvan::RequestRefreshSource>(InstanceMessages::RefreshSource).ForceRefresh());
    struct CommandCase {
        const char* name;
        std::function<HRESULT()> call;
        std::uint32_t code;
    };
    // The lambdas hold `source` by reference, so the table must not outlive it. Each entry is
    // called twice below, once for success and once for an error answer.
    const std::vector<CommandCase> commands{
        {"stop", [&] { return source->StopRefresh(); }, InstanceMessages::StopRefresh},
        {"pause", [&] { return source->PauseRefresh(); }, InstanceMessages::PauseRefresh},
        {"resume", [&] { return source->ResumeRefresh(); }, InstanceMessages::ResumeRefresh},
        {"refresh", [&] { return source->Refresh(VARIANT_TRUE); }, InstanceMessages::RefreshSource},
    };
    for (const CommandCase& c : commands) {
        SCOPED_TRACE(c.name);
        m_Fake.ClearRequests();
        ASSERT_EQ(c.call(), S_OK);
        const auto requests = m_Fake.Requests(c.code);
        ASSERT_EQ(requests.size(), 1u);
        // All four requests are read as a stop request. A refresh request carries a force flag as
        // well, so this relies on its source id standing where a stop request has it.
        EXPECT_EQ(requests[0].Decode<Tolvan::RequestStopRefresh>().SourceID(), path);
        // An error answer: its text with E_FAIL, whatever its code.
        m_Fake.AnswerOnce(c.code, FakeInstance::Error(u"The source is busy.", static_cast<std::int32_t>(0x80040216)));
        // Any error information left from before is dropped, so that the text and source read
        // below belong to this call.
        ClearErrorInfo();
        EXPECT_EQ(c.call(), E_FAIL);
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_EQ(error.description, u"The source is busy.");
        EXPECT_EQ(error.source, u"unknown class");
    }
    EXPECT_TRUE(Changes().empty());
}

// Source 2 is used because it is a source of files: for the web and exchange sources, turning live
// indexing on is refused before a request is made.
TEST_F(SourceRequests, LiveIndexingIsOnForTrueAlone)
{
    const auto source = Source(2);
    // Only the exact value VARIANT_TRUE, which is -1, turns it on. A caller that passes a C++ true
    // gives 1, and that is sent as off.
    for (const auto& [given, sent] : std::vector<std::pair<VARIANT_BOOL, bool>>{{1, false}, {VARIANT_TRUE, true}, {0, false}}) {
        SCOPED_TRACE(given);
        m_Fake.ClearRequests();
        ASSERT_EQ(source->put_LiveIndexing(given), S_OK);
        EXPECT_EQ(Sent<Tolvan::RequestEnableLiveIndexing>(InstanceMessages::EnableLiveIndexing).Enable(), sent);
    }
    m_Fake.AnswerOnce(InstanceMessages::EnableLiveIndexing, FakeInstance::Error(u"No observer."));
    EXPECT_EQ(source->put_LiveIndexing(VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"No observer.");
    // Unlike the crawl commands, which turn every error answer tested into E_FAIL, this setter
    // hands the instance's code on. E_FAIL, as in the case before, stands for an answer without a
    // code.
    m_Fake.AnswerOnce(InstanceMessages::EnableLiveIndexing,
                      FakeInstance::Error(u"Read only.", static_cast<std::int32_t>(0x80040216)));
    EXPECT_EQ(source->put_LiveIndexing(VARIANT_TRUE), static_cast<HRESULT>(0x80040216));
}

// The web and mail crawlers watch nothing: live indexing turned on for
// their sources is refused before anything is sent, naming the kind;
// turned off it goes as for any source.
TEST_F(SourceRequests, LiveIndexingIsRefusedForSourcesThatAreNotWatched)
{
    // The kinds are the scheme types given in SetUp, and the refusal's text repeats them as they
    // are written there.
    for (const auto& [id, kind] : std::vector<std::pair<std::int32_t, std::u16string>>{{1, u"web"}, {3, u"exchange"}}) {
        SCOPED_TRACE(id);
        const auto source = Source(id);
        m_Fake.ClearRequests();
        ClearErrorInfo();
        EXPECT_EQ(source->put_LiveIndexing(VARIANT_TRUE), static_cast<HRESULT>(0x80040209));
        EXPECT_EQ(TakeErrorInfo().description, u"Sources of the kind " + kind +
                                                   u" are not watched live: live indexing is for sources of files only.");
        EXPECT_TRUE(m_Fake.Requests(InstanceMessages::EnableLiveIndexing).empty());
        // Sent expects exactly one request since the clear above, so it also confirms that the
        // refused call left nothing behind.
        ASSERT_EQ(source->put_LiveIndexing(VARIANT_FALSE), S_OK);
        EXPECT_FALSE(Sent<Tolvan::RequestEnableLiveIndexing>(InstanceMessages::EnableLiveIndexing).Enable());
    }
    // A file source's goes to the instance.
    m_Fake.ClearRequests();
    ASSERT_EQ(Source(2)->put_LiveIndexing(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(Sent<Tolvan::RequestEnableLiveIndexing>(InstanceMessages::EnableLiveIndexing).Enable());
}

TEST_F(SourceRequests, AddressesTakeTheFormOfTheSourcesKind)
{
    // Answers for the mail store: a file, a folder, a refusal, an error.
    struct AddressCase {
        const char* name;
        // The id also selects the kind of the source, and it is turned into a single digit when
        // the sent path is checked, so it must stay between 1 and 9.
        std::int32_t source;
        const char16_t* address;
        const char16_t* sent; // null: refused with message 15, nothing sent
        // Queues the fake's judgement for this case. It stays empty for web and file sources, and
        // the loop tests for that before calling it.
        std::function<void()> judge = {};
    };
    const std::vector<AddressCase> cases{
        {"a web host and path", 1, u"host/docs", u"http://host/docs/"},
        {"a web page", 1, u"http://h/a.html", u"http://h/a.html"},
        {"a web query", 1, u"http://h/p?q=1", u"http://h/p?q=1"},
        {"a web folder", 1, u"http://h/a/", u"http://h/a/"},
        {"an empty web address", 1, u"", nullptr},
        {"no web address", 1, nullptr, nullptr},
        {"a web address on a file source", 2, u"http://h/", nullptr},
        {"a file path", 2, u"/srv/data", u"file:///srv/data"},
        {"a file address", 2, u"file:///srv/My Data", u"file:///srv/My Data"},
        {"a mail-store file", 3, u"Inbox/Note",
         u"mapi://Inbox/Note",
         [this] {
             // The answered address ends in a slash, yet the one sent must not: the file flag
             // decides the ending, not the text of the answer.
             m_Fake.AnswerOnce(InstanceMessages::ValidateURI,
                               FakeInstance::Result(Judgement(true, true, u"mapi://Inbox/Note/")));
         }},
        {"a mail-store folder", 3, u"outlook:Inbox\\Sub", u"mapi://Inbox/Sub/",
         [this] {
             m_Fake.AnswerOnce(InstanceMessages::ValidateURI,
                               FakeInstance::Result(Judgement(true, false, u"mapi://Inbox/Sub")));
         }},
        {"a mail-store address refused", 3, u"Nowhere", nullptr,
         [this] { m_Fake.AnswerOnce(InstanceMessages::ValidateURI, FakeInstance::Result(Judgement(false, false, u""))); }},
        {"a mail-store judgement failed", 3, u"Inbox", nullptr,
         [this] { m_Fake.AnswerOnce(InstanceMessages::ValidateURI, FakeInstance::Error(u"No profile.")); }},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = Source(c.source);
        m_Fake.ClearRequests();
        // The judgement is queued just before the call that uses it up, so one case's answer can't
        // serve another.
        if (c.judge)
            c.judge();
        ClearErrorInfo();
        // The middle flag is the only false one, and it must come out as ForceRefresh below.
        const HRESULT result = source->RefreshURI(Text(c.address), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE);
        const bool judged = c.source == 3 && c.address != nullptr;
        if (judged) {
            // The instance is asked first, to judge only.
            const auto judgements = m_Fake.Requests(InstanceMessages::ValidateURI);
            ASSERT_EQ(judgements.size(), 1u);
            EXPECT_FALSE(judgements[0].Record<Tolvan::RequestValidateURI>().ValidateURI());
        }
        if (c.sent == nullptr) {
            // A judgement that fails ends just like a refusal: the instance's own "No profile." is
            // replaced by the text about the invalid address, and no refresh is requested.
            EXPECT_EQ(result, KYTOADMIN_E_INVALID_ADDRESS);
            // An empty address shows as the catalogue's empty parameter.
            const std::u16string shown = c.address != nullptr && *c.address != u'\0' ? c.address : u"\"\"";
            EXPECT_EQ(TakeErrorInfo().description, shown + u" is an invalid address.");
            EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::RefreshURI), 0u);
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, so on success the error
        // information isn't taken.
        ASSERT_EQ(result, S_OK) << Utf8(TakeErrorInfo().description);
        const auto sent = Sent<Tolvan::RequestRefreshURI>(InstanceMessages::RefreshURI);
        EXPECT_EQ(sent.URI(), c.sent);
        EXPECT_EQ(sent.SourceID(), SOURCES + std::u16string(1, static_cast<char16_t>(u'0' + c.source)));
        EXPECT_TRUE(sent.Recursive());
        EXPECT_FALSE(sent.ForceRefresh());
        EXPECT_TRUE(sent.Commit());
    }
}

// The instance's code decides the result. 0x80040210 becomes the invalid-address error with a text
// made here, other failures keep the instance's text, and code 0 counts as success.
TEST_F(SourceRequests, DeleteURIAnswers)
{
    const auto source = Source(1);
    const char16_t* given = u"HOST/Old";
    VARIANT_BOOL deleted = VARIANT_FALSE;
    m_Fake.AnswerOnce(InstanceMessages::DeleteURI,
                      FakeInstance::Error(u"Not a page of it.", static_cast<std::int32_t>(0x80040210)));
    ClearErrorInfo();
    EXPECT_EQ(source->DeleteURI(Text(given), VARIANT_FALSE, VARIANT_TRUE, &deleted), KYTOADMIN_E_INVALID_ADDRESS);
    // The message shows the address as the caller gave it, HOST/Old, and not the form with scheme
    // and slash that a request carries.
    EXPECT_EQ(TakeErrorInfo().description, std::u16string(given) + u" is an invalid address for this source.");
    m_Fake.AnswerOnce(InstanceMessages::DeleteURI,
                      FakeInstance::Error(u"The index is full.", static_cast<std::int32_t>(0x80004005)));
    EXPECT_EQ(source->DeleteURI(Text(u"host/a"), VARIANT_FALSE, VARIANT_TRUE, &deleted), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"The index is full.");
    // Code 0 is a success, whatever the flag says.
    Tolvan::ResultDeleteURI answer;
    // A text without a code is dropped here and the call succeeds, whereas put_LiveIndexing
    // answers E_FAIL to an error without a code.
    answer.SetError(u"Ignored.");
    answer.URIDeleted(true);
    m_Fake.AnswerOnce(InstanceMessages::DeleteURI, [answer](FakeReply& reply) { reply.Send(answer); });
    // This forgets the two failed deletes, so that Sent finds one request. The answer queued just
    // before survives it, as the flag read below shows.
    m_Fake.ClearRequests();
    EXPECT_EQ(source->DeleteURI(Text(u"host/a"), VARIANT_TRUE, VARIANT_FALSE, &deleted), S_OK);
    EXPECT_EQ(deleted, VARIANT_TRUE);
    const auto sent = Sent<Tolvan::RequestDeleteURI>(InstanceMessages::DeleteURI);
    EXPECT_EQ(sent.URI(), u"http://host/a/");
    EXPECT_TRUE(sent.Recursive());
    EXPECT_FALSE(sent.Commit());
    // Without an out pointer the request still goes.
    m_Fake.ClearRequests();
    // E_POINTER doesn't mean that nothing was done: the request has already gone to the instance
    // when the missing pointer is reported.
    EXPECT_EQ(source->DeleteURI(Text(u"host/a"), VARIANT_FALSE, VARIANT_TRUE, nullptr), E_POINTER);
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::DeleteURI), 1u);
}

TEST_F(SourceRequests, TheInstancesJudgement)
{
    const auto source = Source(3);
    // The cast is unchecked and relies on Source handing out COMSource objects. The function under
    // test needs the class itself, for its connection and as the one in whose name errors are
    // reported.
    const auto* caller = static_cast<COMSource*>(source.Get());
    const VorskNetwork::URI address(u"mapi://Inbox/", true, true);
    // The outputs start with values the failed answer must leave alone, so any write to them would
    // show.
    bool isFile = true;
    std::u16string original = u"untouched";
    m_Fake.AnswerOnce(InstanceMessages::ValidateURI, FakeInstance::Error(u"No profile."));
    ClearErrorInfo();
    bool valid = true;
    // An error answer neither throws nor leaves error information. The caller only learns false,
    // which is why RefreshURI can report such an address as simply invalid.
    EXPECT_EQ(CodeOf([&] { valid = SendRequestValidateURI(address, caller, caller->Connection(), isFile, original, true); }),
              S_OK);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(isFile);
    EXPECT_EQ(original, u"untouched");
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_TRUE(m_Fake.Requests(InstanceMessages::ValidateURI).back().Record<Tolvan::RequestValidateURI>().ValidateURI());
    // A directory: valid, no file.
    m_Fake.AnswerOnce(InstanceMessages::ValidateURI, FakeInstance::Result(Judgement(true, false, u"mapi://Inbox")));
    EXPECT_EQ(CodeOf([&] { valid = SendRequestValidateURI(address, caller, caller->Connection(), isFile, original, false); }),
              S_OK);
    EXPECT_TRUE(valid);
    EXPECT_FALSE(isFile);
    EXPECT_EQ(original, u"mapi://Inbox");
    // Unconnected.
    EXPECT_EQ(CodeOf([&] { SendRequestValidateURI(address, caller, InstanceConnectionPtr(), isFile, original, true); }),
              KYTOADMIN_E_NOT_CONNECTED);
    // A broken pipe, in the source's name.
    m_Fake.BreakOn(InstanceMessages::ValidateURI);
    ClearErrorInfo();
    // The judgement is the first message RefreshURI sends for a mail address, so the pipe breaks
    // there. The failure keeps its own code and isn't turned into an invalid address, as an error
    // answer would be.
    EXPECT_EQ(source->RefreshURI(Text(u"Inbox"), VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE), KYTOADMIN_E_PIPE_FAILED);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_TRUE(error.present);
    EXPECT_NE(error.description, u"");
    EXPECT_EQ(error.source, u"unknown class");
    EXPECT_EQ(error.guid, ISource::uuid);
}

// The states of the current runs are folded into one status, and their order matters. The states 2
// then 1 give 2, but 1 then 2 give 4. A later run can still change the result: 0 alone gives 3, 0
// then 4 also gives 3, but 0 then 7 gives 1.
TEST_F(SourceRequests, TheStatusOfTheRunsInProgress)
{
    const auto source = Source(2);
    struct StatusCase {
        std::vector<std::uint32_t> states;
        std::int32_t status;
    };
    const std::vector<StatusCase> cases{{{}, 0},        {{1}, 4},       {{2}, 2},       {{0}, 3},
                                        {{4, 5}, 1},    {{2, 1}, 2},    {{1, 2}, 4},    {{0, 4}, 3},
                                        {{0, 7}, 1},    {{3}, 3}};
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.states));
        Tolvan::SourceInfo info;
        for (const std::uint32_t state : c.states)
            info.AddRefreshInfo(RefreshRun(state));
        // Each case registers its answer anew, and the newest must replace the one from the case
        // before.
        AnswerSourceInfo(m_Fake, info);
        IDispatch* snapshot = nullptr;
        ASSERT_EQ(source->get_SourceInfo(&snapshot), S_OK) << Utf8(TakeErrorInfo().description);
        // The getter hands out a reference that the caller owns, and `held` releases it at the end
        // of the case. `status` is a plain cast with no reference of its own, so it's valid only
        // while `held` lives.
        Vorsk::SmartPtr<IDispatch> held(snapshot, false);
        auto* status = static_cast<ISourceInfo*>(snapshot);
        std::int32_t value = -1;
        EXPECT_EQ(status->get_Status(&value), S_OK);
        EXPECT_EQ(value, c.status);
        IRefreshInfos* refreshes = nullptr;
        ASSERT_EQ(status->get_CurrentRefreshes(&refreshes), S_OK);
        const Vorsk::SmartPtr<IRefreshInfos> list(refreshes, false);
        std::int32_t count = -1;
        EXPECT_EQ(list->get_Count(&count), S_OK);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.states.size()));
        VARIANT item;
        VariantInit(&item);
        // Items count from one. For an empty list, count is 0 and the two calls ask for 0 and 1,
        // and both must fail.
        EXPECT_EQ(list->get_Item(0, &item), E_FAIL);
        EXPECT_EQ(list->get_Item(count + 1, &item), E_FAIL);
    }
}

TEST_F(SourceRequests, SnapshotsAreNewAndHoldWhatCame)
{
    const auto source = Source(2);
    Tolvan::SourceInfo info;
    info.IsLiveIndexingEnabled(true);
    AnswerSourceInfo(m_Fake, info);
    // A source never refreshed: no last run.
    IDispatch* first = nullptr;
    IDispatch* second = nullptr;
    ASSERT_EQ(source->get_SourceInfo(&first), S_OK);
    ASSERT_EQ(source->get_SourceInfo(&second), S_OK);
    // Both snapshots are still held here. Had the first been released, the second could have been
    // given the same address and the comparison would prove nothing.
    EXPECT_NE(first, second);
    // Two calls make two requests, so a snapshot isn't cached and each one shows the state at its
    // own time.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::GetSourceInfo), 2u);
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::GetSourceInfo).back().Record<Tolvan::RequestGetSourceInfo>().SourceID(),
              SOURCES + u"2");
    // The pointer starts as a non-null value that is never followed, so finding null afterwards
    // proves that the getter wrote it.
    IRefreshInfo* last = reinterpret_cast<IRefreshInfo*>(1);
    EXPECT_EQ(static_cast<ISourceInfo*>(first)->get_LastRefresh(&last), S_OK);
    EXPECT_EQ(last, nullptr);
    // Releasing one leaves the other whole.
    first->Release();
    std::int32_t status = -1;
    EXPECT_EQ(static_cast<ISourceInfo*>(second)->get_Status(&status), S_OK);
    EXPECT_EQ(status, 0);
    second->Release();

    m_Fake.ClearRequests();
    VARIANT_BOOL live = VARIANT_FALSE;
    ASSERT_EQ(source->get_LiveIndexing(&live), S_OK);
    EXPECT_EQ(live, VARIANT_TRUE);
    // RequestCount without a code counts every kind of message: reading the flag costs one request
    // and nothing else.
    EXPECT_EQ(m_Fake.RequestCount(), 1u);
    EXPECT_EQ(source->get_LiveIndexing(nullptr), E_POINTER);

    // An error answer: its text with its code, E_FAIL for none.
    m_Fake.AnswerOnce(InstanceMessages::GetSourceInfo, FakeInstance::Error(u"Gone.", static_cast<std::int32_t>(0x80040216)));
    EXPECT_EQ(source->get_LiveIndexing(&live), static_cast<HRESULT>(0x80040216));
    m_Fake.AnswerOnce(InstanceMessages::GetSourceInfo, FakeInstance::Error(u"Gone."));
    IDispatch* none = nullptr;
    EXPECT_EQ(source->get_SourceInfo(&none), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Gone.");
}

TEST_F(SourceRequests, AShortAnswerHandsNothingOut)
{
    const auto source = Source(2);
    // The single byte fills the live flag, the first field of the information, and the rest is
    // absent.
    AnswerSourceInfoBytes(m_Fake, std::string(1, '\x01'));
    IDispatch* snapshot = nullptr;
    EXPECT_EQ(source->get_SourceInfo(&snapshot), E_UNEXPECTED);
    // The object isn't handed out half filled: on failure the caller has nothing to release.
    EXPECT_EQ(snapshot, nullptr);
    VARIANT_BOOL live = VARIANT_FALSE;
    // The flag itself did arrive, but the whole information is read before any of it is used, so
    // this getter fails too.
    EXPECT_EQ(source->get_LiveIndexing(&live), E_UNEXPECTED);
}

// The bytes of a source's information: the live flag, an empty last run,
// then `count` runs claimed and `tail` behind.
std::string InformationBytes(std::uint32_t count, const std::string& tail)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    // The width of each value on the stream follows from its C++ type, so the types are spelled
    // out. A plain literal in place of one of them could shift all the fields behind it.
    stream << false << std::uint32_t{1} << std::int32_t{0} << std::int32_t{0} << std::uint32_t{0} << std::u16string()
           << std::uint32_t{0} << count;
    return buffer.Bytes() + tail;
}

TEST(SourceInformationBytes, AClaimedCountIsNotAllocatedUpFront)
{
    // The count claims 4,294,967,295 runs with only 8 bytes behind it. Even the first run can't be
    // completed, since its leading numbers alone take 16 bytes, so reading must stop at the end of
    // the data.
    const std::string bytes = InformationBytes(0xFFFFFFFFu, std::string(8, '\0'));
    VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    std::uint32_t current = 0;
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    VorskMem::VorskGetMemoryAllocated(current, before);
    EXPECT_THROW(ReadSourceInfo(buffer), Vorsk::BinaryStreamGetEOFException);
    VorskMem::VorskGetMemoryAllocated(current, after);
    // The memory check needs a pool that counts its allocations. Without one, only the exception
    // is checked. The limit of 1 << 20 bytes leaves room for small allocations but not for a list
    // sized by the claimed count.
    if (Vorsk::Testing::PoolCountsAllocations()) {
        EXPECT_LT(after - before, 1u << 20);
    }
    // Whole bytes read back.
    const std::string whole = InformationBytes(0, std::string());
    VorskFile::MemoryBuffer complete(whole.data(), static_cast<std::uint32_t>(whole.size()));
    EXPECT_TRUE(ReadSourceInfo(complete).CurrentRefresh().empty());
}

TEST(RefreshInformation, KindsCountFromZeroAndDatesAreUTC)
{
    struct KindCase {
        std::uint32_t type;
        std::uint32_t state;
        std::int32_t shownType;
        std::int32_t shownState;
    };
    // The record's types 1, 2 and 3 are shown as 0, 1 and 2, while a state keeps its number. The
    // last case has a type and a state outside the known ones, and both are shown as 0.
    for (const KindCase& c : std::vector<KindCase>{{1, 0, 0, 0}, {2, 5, 1, 5}, {3, 1, 2, 1}, {9, 8, 0, 0}}) {
        SCOPED_TRACE(c.type);
        const auto run = RefreshRun(c.state, 0, c.type);
        COMRefreshInfo* created = nullptr;
        ASSERT_EQ(COMRefreshInfo::CreateInstance(&created), S_OK);
        const Vorsk::SmartPtr<COMRefreshInfo> info(created, false);
        info->Initialize(*run);
        std::int32_t value = -1;
        EXPECT_EQ(info->get_Type(&value), S_OK);
        EXPECT_EQ(value, c.shownType);
        EXPECT_EQ(info->get_State(&value), S_OK);
        EXPECT_EQ(value, c.shownState);
        DATE date = 0;
        EXPECT_EQ(info->get_StartDate(&date), S_OK);
        // A DATE counts days from 30 December 1899, and 1 January 1970 is day 25569. The run
        // starts at second 0, so the start is exactly that day, and the end lies 60 of a day's
        // 86400 seconds later.
        EXPECT_DOUBLE_EQ(date, 25569.0);
        EXPECT_EQ(info->get_EndDate(&date), S_OK);
        EXPECT_DOUBLE_EQ(date, 25569.0 + 60.0 / 86400.0);
        BSTR text = nullptr;
        EXPECT_EQ(info->get_Text(&text), S_OK);
        EXPECT_EQ(Take(text), u"file:///srv/last.html");
    }
    // Before 1970: a date before 25569.0, and the process goes on.
    EXPECT_DOUBLE_EQ(VariantTimeOfSeconds(-86400), 25568.0);
    // 86400 + 43200 seconds are one and a half days, so noon on 2 January 1970 shows as 25570.5.
    EXPECT_DOUBLE_EQ(VariantTimeOfSeconds(86400 + 43200), 25570.5);
}

TEST(RefreshInformation, EventsCountFromOne)
{
    Tolvan::RefreshInfo record;
    COMRefreshInfo* created = nullptr;
    // A record of its own: the "created" event of a new record, then two.
    record.AddEvent({Tolvan::CommandEventInfo::EVENT_STARTED, Vorsk::DateTime(100)});
    record.AddEvent({Tolvan::CommandEventInfo::EVENT_ENDED, Vorsk::DateTime(160)});
    // The count is taken from the record, so the test doesn't depend on how many events a new
    // record starts with.
    const std::size_t count = record.GetEvents().size();
    ASSERT_EQ(COMRefreshInfo::CreateInstance(&created), S_OK);
    const Vorsk::SmartPtr<COMRefreshInfo> info(created, false);
    info->Initialize(record);
    IEvents* events = nullptr;
    ASSERT_EQ(info->get_Events(&events), S_OK);
    const Vorsk::SmartPtr<IEvents> list(events, false);
    std::int32_t shown = -1;
    EXPECT_EQ(list->get_Count(&shown), S_OK);
    EXPECT_EQ(shown, static_cast<std::int32_t>(count));
    VARIANT item;
    VariantInit(&item);
    // With items counted from one, the index of the last event equals the count. It must be the
    // ended event added last, at second 160.
    ASSERT_EQ(list->get_Item(shown, &item), S_OK);
    const auto lastEvent = Held<IEvent>(item);
    std::int32_t kind = -1;
    EXPECT_EQ(lastEvent->get_Type(&kind), S_OK);
    EXPECT_EQ(kind, 7);
    DATE date = 0;
    EXPECT_EQ(lastEvent->get_Date(&date), S_OK);
    EXPECT_DOUBLE_EQ(date, 25569.0 + 160.0 / 86400.0);
    for (const std::int32_t outside : {0, -1, shown + 1})
        EXPECT_EQ(list->get_Item(outside, &item), E_FAIL) << outside;
    std::int32_t seconds = -1;
    // No start or end date was set on the record itself, so the 60 seconds follow from its events:
    // started at 100, ended at 160.
    EXPECT_EQ(info->get_Duration(&seconds), S_OK);
    EXPECT_EQ(seconds, 60);

    // Two infos of one record: their own lists. No events: nothing at 1.
    COMRefreshInfo* other = nullptr;
    ASSERT_EQ(COMRefreshInfo::CreateInstance(&other), S_OK);
    const Vorsk::SmartPtr<COMRefreshInfo> second(other, false);
    second->Initialize(record);
    IEvents* otherEvents = nullptr;
    ASSERT_EQ(second->get_Events(&otherEvents), S_OK);
    // The first list is still held by `list`, so different addresses mean two separate objects and
    // not a reused one.
    EXPECT_NE(otherEvents, events);
    otherEvents->Release();
    COMEvents* bare = nullptr;
    ASSERT_EQ(COMEvents::CreateInstance(&bare), S_OK);
    const Vorsk::SmartPtr<COMEvents> none(bare, false);
    // The list is filled directly, without a refresh info around it, since a new record brings an
    // event of its own and would not give an empty list.
    none->Initialize({});
    EXPECT_EQ(none->get_Item(1, &item), E_FAIL);
}

} // namespace
} // namespace KytoAdmin::Testing
