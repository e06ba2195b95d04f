/*
 * Plays the server side of the instance's named pipes for tests: it records what clients send and
 * answers from a script or with built-in defaults. Each connection runs through Serve on a
 * daemon's thread, which reads a message, decodes it, logs it, picks an answer and then writes the
 * reply. Test threads and session threads share the scripts, the request and session logs, the
 * stream and the configuration, all guarded by m_Mutex, and m_Changed wakes the waiting methods
 * when a log or counter moves. Answers run without that lock, because the default ones take it
 * themselves. Stop has to cut the live pipes before it destroys the daemons, whose sessions need
 * the lock to finish.
 */
#include "FakeInstance.h"

#include <InstanceHelper/CollectionResults.h>
#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/QueryStatisticsRecords.h>
#include <InstanceHelper/RequestAddDocument.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>
#include <InstanceHelper/SourceControlRecords.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskWindows/VorskNamedPipe.h>
#include <VorskWindows/VorskNamedPipeDaemon.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <VorskThread/VorskFunction.h>

#include <Platform/Utf8.h>

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvan::Testing {

namespace FakeInstanceDetail {

using Messages = InstanceMessages;
using Decoder = bool (*)(const std::string& bytes, std::any& record);

// A record read with its type's reader; whole when no byte is left over.
template <class T>
bool DecodeAs(const std::string& bytes, std::any& record)
{
    // The any holds a shared_ptr rather than the record itself, so T need not be copyable and
    // copies of the logged request share one decoded object. When bytes are left over the record
    // is still stored although the result is false; when the reader throws, `record` stays as it
    // was.
    try {
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        auto value = std::make_shared<T>();
        stream >> *value;
        record = std::shared_ptr<T>(std::move(value));
        return buffer.EndOfFile();
    } catch (...) {
        return false;
    }
}

// Code 1011: the request, then the client's flag byte and its optional
// preferences.
bool DecodeHighlightInDocument(const std::string& bytes, std::any& record,
                               std::shared_ptr<HighlightQueryUserPrefs>& prefs)
{
    try {
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        auto value = std::make_shared<RequestHighlightQueryInDocument>();
        stream >> *value;
        record = std::shared_ptr<RequestHighlightQueryInDocument>(std::move(value));
        // The preferences go into a separate object first, so `prefs` is assigned only if the
        // client really sent some. If reading them throws, the request record set above is kept
        // but the message counts as not decoded.
        auto sent = std::make_shared<HighlightQueryUserPrefs>();
        if (ReadOptionalUserPrefs(stream, *sent))
            prefs = std::move(sent);
        return buffer.EndOfFile();
    } catch (...) {
        return false;
    }
}

// Picks the reader by request code. A null result means the code is unknown; Serve then leaves the
// record empty and still logs and answers the request.
Decoder DecoderOf(std::uint32_t code)
{
    switch (code) {
    case Messages::RetrieveConfigSection: return &DecodeAs<RequestRetrieveConfigSection>;
    case Messages::RetrieveDefaultsAndInstances: return &DecodeAs<RequestRetrieveDefaultsAndInstances>;
    case Messages::ChangeConfig: return &DecodeAs<RequestChangeConfig>;
    case Messages::RefreshSource: return &DecodeAs<RequestRefreshSource>;
    case Messages::StopRefresh: return &DecodeAs<RequestStopRefresh>;
    case Messages::PauseRefresh: return &DecodeAs<RequestPauseRefresh>;
    case Messages::ResumeRefresh: return &DecodeAs<RequestResumeRefresh>;
    case Messages::RefreshURI: return &DecodeAs<RequestRefreshURI>;
    case Messages::DeleteURI: return &DecodeAs<RequestDeleteURI>;
    case Messages::RetrieveInformation: return &DecodeAs<RequestRetrieveInformations>;
    case Messages::GetSourceInfo: return &DecodeAs<RequestGetSourceInfo>;
    case Messages::UpdateURIInitialValue: return &DecodeAs<RequestUpdateURIInitialValue>;
    case Messages::RequestMAPIInfo: return &DecodeAs<Tolvan::RequestMAPIInfo>;
    case Messages::QueryStatistics: return &DecodeAs<RequestQueryStatistics>;
    case Messages::ValidateURI: return &DecodeAs<RequestValidateURI>;
    case Messages::EnableLiveIndexing: return &DecodeAs<RequestEnableLiveIndexing>;
    case Messages::RefreshCustomConverter: return &DecodeAs<RequestRefreshCustomConverter>;
    case Messages::FirstTimeSetup: return &DecodeAs<RequestFirstTimeSetup>;
    case Messages::LoadThesaurus: return &DecodeAs<RequestLoadThesaurus>;
    case Messages::SaveThesaurus: return &DecodeAs<RequestSaveThesaurus>;
    case Messages::WildcardsSupported: return &DecodeAs<RequestWildcardsSupported>;
    case Messages::PerformQuery: return &DecodeAs<RequestPerformQuery>;
    case Messages::ParsedQuery: return &DecodeAs<RequestParseQuery>;
    case Messages::ExpandedQuery: return &DecodeAs<RequestExpandedQuery>;
    case Messages::DidYouMean: return &DecodeAs<RequestDidYouMean>;
    case Messages::LoadDocument: return &DecodeAs<RequestLoadDocument>;
    case Messages::LoadDocumentAndHighlights: return &DecodeAs<RequestLoadDocumentAndHighlights>;
    // Serve sends this code to DecodeHighlightInDocument instead, because the preferences that
    // follow the record would count here as bytes left over.
    case Messages::HighlightQueryInDocument: return &DecodeAs<RequestHighlightQueryInDocument>;
    case Messages::HighlightQuery: return &DecodeAs<RequestHighlightQuery>;
    case Messages::AddDocument: return &DecodeAs<RequestAddDocument>;
    // RequestEmptyParameters writes no bytes, so a well-formed request with one of these codes is
    // the code alone.
    case Messages::MonitorInstance:
    case Messages::GetStates:
    case Messages::CommitCurrentTrn:
    case Messages::RefreshLinksRanking:
    case Messages::ShrinkIndexes:
    case Messages::CancelShrinkIndexes:
    case Messages::FlushAllDocuments:
    case Messages::Shutdown:
    case Messages::UpdateFileSecurityCache:
    case Messages::RetrieveServiceDomainUser:
    case Messages::TestMailAlert:
    case Messages::RefreshPostConversion:
    case Messages::EnumCollections:
    case Messages::EnumCollectionsDescriptions:
    case Messages::CanIQuery:
    case Messages::HighlightQueryUserPrefs:
    case Messages::RetrieveMaximumResultsPerQuery:
    case Messages::END_OF_CONVERSATION:
        return &DecodeAs<RequestEmptyParameters>;
    default:
        return nullptr;
    }
}

// The bytes of a result of type R, with the error set when asked.
template <class R>
std::string ResultBytes(const std::u16string* errorText, std::int32_t errorCode, R result = R())
{
    // A null text leaves the result as it was passed in, and the code is then ignored. Otherwise
    // both go into the envelope before the record is written, so the result's own fields still
    // follow in the form its type gives them.
    if (errorText != nullptr) {
        result.SetError(*errorText);
        result.SetCode(errorCode);
    }
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << result;
    return buffer.Bytes();
}

// The bytes of a reply without the envelope.
template <class R>
std::string BareBytes(const R& result = R())
{
    // For types without SetError and SetCode, which ResultBytes could not compile for, such as a
    // plain 32-bit number.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << result;
    return buffer.Bytes();
}

// The default result of `code`, with its error set when `errorText` is given.
std::string DefaultResultBytes(std::uint32_t code, const std::u16string* errorText, std::int32_t errorCode)
{
    // Serves both the default answers and Error, so a scripted failure has the same record type as
    // the success it replaces. HighlightQueryInDocument is handled by the callers, since its reply
    // takes more than one message.
    switch (code) {
    // The search codes. Those without an envelope answer the same either way.
    case Messages::EnumCollectionsDescriptions:
        return ResultBytes<ResultEnumCollectionsDescription>(errorText, errorCode);
    case Messages::CanIQuery: return ResultBytes<ResultCanIQuery>(errorText, errorCode);
    case Messages::WildcardsSupported: return ResultBytes<ResultWildcardsSupported>(errorText, errorCode);
    case Messages::PerformQuery: return ResultBytes<ResultPerformQueryWriter>(errorText, errorCode);
    case Messages::ParsedQuery: return BareBytes<ResultParseQuery>();
    case Messages::ExpandedQuery: return BareBytes<ResultExpandedQuery>();
    case Messages::DidYouMean: return BareBytes<ResultDidYouMean>();
    case Messages::LoadDocument: {
        // Without a document the writer has nothing to send: the instance's
        // answer for a document that is gone.
        static const std::u16string gone = u"The requested document does not exist.";
        // A caller's error wins over the built-in one, and text and code are chosen together so
        // they never mix. The cast is needed because 0x80004005 is above the largest int32; as a
        // signed value it is -2147467259, with the same four bytes on the wire.
        return ResultBytes<ResultLoadDocumentWriter>(errorText != nullptr ? errorText : &gone,
                                                     errorText != nullptr ? errorCode
                                                                          : static_cast<std::int32_t>(0x80004005));
    }
    case Messages::LoadDocumentAndHighlights: return ResultBytes<ResultLoadDocumentAndHighlights>(errorText, errorCode);
    case Messages::HighlightQueryUserPrefs: return ResultBytes<HighlightQueryUserPrefs>(errorText, errorCode);
    case Messages::HighlightQuery: return ResultBytes<ResultHighlightQuery>(errorText, errorCode);
    case Messages::RetrieveMaximumResultsPerQuery:
        return BareBytes<std::uint32_t>(FakeInstance::MAXIMUM_RESULTS_PER_QUERY);
    case Messages::RetrieveConfigSection:
    case Messages::RetrieveDefaultsAndInstances: {
        // An empty section stands in here because this function has no access to the
        // configuration; DefaultAnswer looks up the real one and comes here when the lookup
        // throws. The recursive flag is true for RetrieveDefaultsAndInstances and false for
        // RetrieveConfigSection.
        ResultRetrieveConfigSection result;
        result.Section(VorskConfig::XMLConfig::ConstSectionPtr(new VorskConfig::XMLConfig::Section()));
        result.IsRecursive(code == Messages::RetrieveDefaultsAndInstances);
        return ResultBytes(errorText, errorCode, result);
    }
    case Messages::ChangeConfig: return ResultBytes<ResultChangeConfig>(errorText, errorCode);
    case Messages::DeleteURI: return ResultBytes<ResultDeleteURI>(errorText, errorCode);
    case Messages::RetrieveInformation: return ResultBytes<ResultRetrieveInformations>(errorText, errorCode);
    case Messages::GetStates: return ResultBytes<ResultGetState>(errorText, errorCode);
    case Messages::GetSourceInfo: return ResultBytes<ResultGetSourceInfo>(errorText, errorCode);
    case Messages::RequestMAPIInfo: return ResultBytes<ResultMAPIInfo>(errorText, errorCode);
    case Messages::QueryStatistics: return ResultBytes<ResultQueryStatistics>(errorText, errorCode);
    case Messages::ValidateURI: return ResultBytes<ResultValidateURI>(errorText, errorCode);
    case Messages::RetrieveServiceDomainUser: return ResultBytes<ResultRetrieveDomainUser>(errorText, errorCode);
    case Messages::LoadThesaurus: return ResultBytes<ResultLoadThesaurus>(errorText, errorCode);
    default: return ResultBytes<ResultDefaultCommand>(errorText, errorCode);
    }
}

std::string PipeName(FakePipe pipe, const std::string& instance)
{
    // The instance name follows the prefix without a separator: "Default" gives
    // KytoInstance350Default for the instance pipe and KytoInstanceFirstTimeSetup350Default for
    // the setup pipe.
    return (pipe == FakePipe::INSTANCE ? Messages::NAMED_PIPE_NAME : Messages::FIRST_TIME_SETUP_NAMED_PIPE_NAME) +
           instance;
}

// The largest request the fake reads: a peer that sends more is cut off.
constexpr std::size_t REQUEST_LIMIT = 64u << 20;

} // namespace FakeInstanceDetail

// ---- The private runtime directory ----

struct FakeInstance::Runtime {
    // Empty unless this object made the directory, which is how the destructor knows whether there
    // is anything to remove.
    std::string directory;

    Runtime()
    {
        // A variable that is already set is respected. A second fake made while the first lives
        // therefore shares the first one's directory, and the first must outlive it, since its
        // destructor deletes the directory.
        if (std::getenv("KYTO_RUNTIME_DIR") != nullptr)
            return;
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kyto-fake-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("cannot make a runtime directory");
        directory = pattern;
        ::setenv("KYTO_RUNTIME_DIR", directory.c_str(), 1);
    }
    ~Runtime()
    {
        // A directory the fake did not make is left in place, and so is the variable that names
        // it.
        if (directory.empty())
            return;
        ::unsetenv("KYTO_RUNTIME_DIR");
        std::system(("rm -rf '" + directory + "'").c_str());
    }
};

// ---- FakeReply ----

FakeReply::FakeReply(FakeInstance& owner, VorskWindows::ServerNamedPipe& pipe, const FakeRequest& request)
    : m_Owner(owner), m_Pipe(pipe), m_Stream(pipe), m_Request(request)
{
}

void FakeReply::EndMessage()
{
    m_Pipe.EndMessage();
}

void FakeReply::Break()
{
    // The flag makes Serve leave its loop after the answer returns, instead of trying to read
    // another message from a pipe that was just cut.
    m_Pipe.Disconnect();
    m_EndSession = true;
}

void FakeReply::StreamPushed()
{
    // Blocks the session thread until the stream is cut or the fake stops. Serve counts a request
    // as answered when its answer returns, so a monitoring request stays unanswered while its
    // stream is open, and WaitForRequests sees it that way.
    m_Owner.StreamTo(m_Pipe);
    m_EndSession = true;
}

// ---- FakeInstance ----

FakeInstance::FakeInstance() : FakeInstance(Options())
{
}

FakeInstance::FakeInstance(Options options) : m_Options(std::move(options)), m_Runtime(new Runtime)
{
    const std::string definitions = m_Options.definitions.empty() ? DefaultDefinitions() : m_Options.definitions;
    // An instance's configuration as first-time setup makes it.
    Vorsk::SmartPtr<VorskConfig::XMLConfigFile> config(new VorskConfig::XMLConfigFile(std::string(), definitions));
    const auto global = config->Root()->CreateSection(u"Global", std::u16string());
    global->CreateSection(u"CustomConverters", std::u16string());
    config->Root()->CreateSection(u"Converters", std::u16string());
    config->Root()->CreateSection(u"PhysicalIndexes", std::u16string());
    config->CommitModifications();
    m_Config = config.Get();

    // The daemons come last because a session they start may read m_Config straight away. Either
    // pipe can be switched off in the options, and the handler captures which one it serves, since
    // scripts are kept per pipe as well as per code.
    for (const FakePipe pipe : {FakePipe::INSTANCE, FakePipe::SETUP}) {
        if ((pipe == FakePipe::INSTANCE && !m_Options.instancePipe) || (pipe == FakePipe::SETUP && !m_Options.setupPipe))
            continue;
        m_Daemons.emplace_back(new VorskWindows::NamedPipeDaemon(
            FakeInstanceDetail::PipeName(pipe, m_Options.name), VorskThread::MakeCallable([this, pipe](void* argument) {
                Serve(*static_cast<VorskWindows::ServerNamedPipe*>(argument), pipe);
            })));
    }
}

FakeInstance::~FakeInstance()
{
    Stop();
}

std::string FakeInstance::DefaultDefinitions()
{
    return KYTO_FAKE_INSTANCE_DEFINITIONS;
}

void FakeInstance::Answer(std::uint32_t code, FakeAnswer answer, FakePipe pipe)
{
    // Replaces an earlier standing answer for the same pipe and code. Answers queued with
    // AnswerOnce and breaks set with BreakOn still go first.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Standing[{pipe, code}] = std::move(answer);
}

void FakeInstance::AnswerOnce(std::uint32_t code, FakeAnswer answer, FakePipe pipe)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Once[{pipe, code}].push_back(std::move(answer));
}

void FakeInstance::ForgetAnswers(std::uint32_t code, FakePipe pipe)
{
    // Drops pending breaks too, so the next request with this code on this pipe gets the default
    // answer.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Standing.erase({pipe, code});
    m_Once.erase({pipe, code});
    m_Breaks.erase({pipe, code});
}

FakeAnswer FakeInstance::HighlightedDocument(std::string rendering, ResultDefaultCommand envelope)
{
    // The rendering is a message of its own and the envelope is sent after it, so an empty
    // rendering still produces an empty first message. Both are moved into the closure because the
    // answer runs later, on a session thread.
    return [rendering = std::move(rendering), envelope = std::move(envelope)](FakeReply& reply) {
        reply.Stream().Write(rendering.data(), static_cast<std::uint32_t>(rendering.size()));
        reply.EndMessage();
        reply.Send(envelope);
    };
}

FakeAnswer FakeInstance::Error(const std::u16string& text, std::int32_t code)
{
    // The record type is chosen when the answer runs, from the code of the request at hand, so one
    // Error answer can be set for different codes. For codes whose result has no envelope, such as
    // ParsedQuery, the text and code are dropped and the client gets the normal default.
    return [text, code](FakeReply& reply) {
        if (reply.Request().code == InstanceMessages::HighlightQueryInDocument) {
            ResultDefaultCommand envelope;
            envelope.SetError(text);
            envelope.SetCode(code);
            HighlightedDocument(std::string(), envelope)(reply);
            return;
        }
        const std::string bytes = FakeInstanceDetail::DefaultResultBytes(reply.Request().code, &text, code);
        reply.Stream().Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        reply.EndMessage();
    };
}

FakeAnswer FakeInstance::BreakPipe()
{
    return [](FakeReply& reply) { reply.Break(); };
}

FakeAnswer FakeInstance::Default()
{
    // Useful in a queue: AnswerOnce with Default() and then with BreakPipe() serves one request
    // normally and cuts the second.
    return [](FakeReply& reply) { reply.m_Owner.DefaultAnswer(reply); };
}

void FakeInstance::WithConfig(const std::function<void(VorskConfig::XMLConfig& config)>& change)
{
    // `change` runs with the lock held, so that no default answer reads the sections halfway
    // through. It must not call the fake's other locking methods, because the mutex is not
    // recursive and the thread would wait for itself.
    std::lock_guard<std::mutex> lock(m_Mutex);
    change(*m_Config);
}

std::vector<FakeRequest> FakeInstance::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

std::vector<FakeRequest> FakeInstance::Requests(std::uint32_t code) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<FakeRequest> found;
    for (const FakeRequest& request : m_Requests)
        if (request.code == code)
            found.push_back(request);
    return found;
}

std::size_t FakeInstance::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests.size();
}

std::size_t FakeInstance::RequestCount(std::uint32_t code) const
{
    // Takes no lock here because Requests(code) does; locking twice on one thread would deadlock.
    return Requests(code).size();
}

std::size_t FakeInstance::MalformedCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::size_t count = 0;
    for (const FakeRequest& request : m_Requests)
        count += request.decoded ? 0 : 1;
    return count;
}

void FakeInstance::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Takes the recorded requests out of the answered count. The min keeps the unsigned count from
    // wrapping: with 5 recorded and 4 answered it subtracts 4 and leaves 0.
    m_Answered -= std::min(m_Answered, m_Requests.size());
    m_Requests.clear();
}

bool FakeInstance::WaitForRequests(std::size_t count)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Waits for answers and not just arrivals: with 3 recorded and 2 answered, a wait for 3 goes
    // on. The size is checked as well because a request in flight during ClearRequests still adds
    // to m_Answered afterwards without being in the log. Returns false when WAIT runs out.
    return m_Changed.wait_for(lock, WAIT, [&] { return m_Answered >= count && m_Requests.size() >= count; });
}

bool FakeInstance::WaitForRequests(std::uint32_t code, std::size_t count)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, WAIT, [&] {
        std::size_t found = 0;
        for (const FakeRequest& request : m_Requests)
            found += request.code == code ? 1 : 0;
        // m_Answered is not kept per code, so the wait asks for all recorded requests to be
        // answered, including those with other codes.
        return found >= count && m_Answered >= m_Requests.size();
    });
}

std::vector<FakeSession> FakeInstance::Sessions() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Sessions;
}

bool FakeInstance::WaitForSessions(std::size_t count)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, WAIT, [&] {
        std::size_t begun = 0;
        // A setup session has no connect record and counts as soon as it is logged; an instance
        // session counts once its RequestConnect has been read. Ended sessions stay in the log and
        // still count.
        for (const FakeSession& session : m_Sessions)
            begun += session.pipe == FakePipe::SETUP || session.connected ? 1 : 0;
        return begun >= count;
    });
}

bool FakeInstance::WaitForSessionsEnded()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // True at once when no session was ever logged, so wait for the sessions to begin before
    // waiting for their end.
    return m_Changed.wait_for(lock, WAIT, [&] {
        for (const FakeSession& session : m_Sessions)
            if (!session.ended)
                return false;
        return true;
    });
}

void FakeInstance::BreakSessions()
{
    // Serve removes its pipe from m_LivePipes under this same lock before it returns, so the
    // pointers stay valid during the loop. The sessions wind down on their own threads afterwards;
    // WaitForSessionsEnded tells when they have.
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& [id, pipe] : m_LivePipes)
        pipe->Disconnect();
}

void FakeInstance::BreakOn(std::uint32_t code, FakePipe pipe)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Breaks add up: two calls cut the next two requests with this code.
    ++m_Breaks[{pipe, code}];
}

void FakeInstance::PushStream(const std::function<void(Vorsk::BinaryStream& stream)>& writer)
{
    // The writer fills a local buffer before the lock is taken, so it may call the fake. What it
    // writes in one call goes out as one message.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    writer(stream);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stream.push_back(buffer.Bytes());
    m_Changed.notify_all();
}

void FakeInstance::PushStreamBytes(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stream.push_back(bytes);
    m_Changed.notify_all();
}

void FakeInstance::PushStreamBreak()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The break is marked by its index, and the empty entry gives that index a place in the
    // stream. With 2 messages pushed, index 2 is marked and the size becomes 3; a session that
    // reaches 2 disconnects and does not send the empty entry.
    m_StreamBreaks.insert(m_Stream.size());
    m_Stream.emplace_back();
    m_Changed.notify_all();
}

void FakeInstance::NewStream()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Nothing is erased, as running streams hold indexes into m_Stream. Streams that start later
    // begin after what was pushed so far; without this call a client that monitors again gets the
    // old messages, and any old break, once more.
    m_StreamStart = m_Stream.size();
}

std::size_t FakeInstance::StreamedCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The total over all streams, breaks included: one message delivered to two clients counts as
    // 2.
    return m_Streamed;
}

bool FakeInstance::WaitForStreamed(std::size_t count)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, WAIT, [&] { return m_Streamed >= count; });
}

void FakeInstance::Stop()
{
    {
        // Serve checks m_Stopped and registers its pipe under one hold of this lock. A new session
        // therefore either sees the flag and returns, or is in m_LivePipes and gets cut here.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopped = true;
        for (const auto& [id, pipe] : m_LivePipes)
            pipe->Disconnect();
        m_Changed.notify_all();
    }
    // The daemons stop listening and wait for their sessions, which need
    // the lock to finish.
    std::vector<Vorsk::SmartPtr<VorskWindows::NamedPipeDaemon>> daemons;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        daemons.swap(m_Daemons);
    }
    // Destroyed outside the lock, on a local list. A second call, such as the destructor's after
    // an explicit Stop, finds the list empty.
    daemons.clear();
}

bool FakeInstance::Stopped() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Stopped;
}

FakeAnswer FakeInstance::TakeAnswer(FakePipe pipe, std::uint32_t code, bool& breakIt)
{
    // Under the lock.
    breakIt = false;
    // The order is breaks, then queued answers, then the standing one. With BreakOn, AnswerOnce(A)
    // and Answer(B) set for one code, the first request is cut, the second gets A, and later ones
    // get B. An empty result with breakIt false makes Serve use DefaultAnswer.
    if (auto found = m_Breaks.find({pipe, code}); found != m_Breaks.end() && found->second > 0) {
        if (--found->second == 0)
            m_Breaks.erase(found);
        breakIt = true;
        return {};
    }
    if (auto found = m_Once.find({pipe, code}); found != m_Once.end() && !found->second.empty()) {
        FakeAnswer answer = std::move(found->second.front());
        found->second.pop_front();
        return answer;
    }
    if (auto found = m_Standing.find({pipe, code}); found != m_Standing.end())
        return found->second;
    return {};
}

void FakeInstance::DefaultAnswer(FakeReply& reply)
{
    using Messages = FakeInstanceDetail::Messages;
    const FakeRequest& request = reply.Request();
    std::string bytes;
    switch (request.code) {
    case Messages::RetrieveConfigSection:
    case Messages::RetrieveDefaultsAndInstances: {
        const bool defaults = request.code == Messages::RetrieveDefaultsAndInstances;
        std::u16string path;
        if (request.decoded)
            path = defaults ? request.Record<RequestRetrieveDefaultsAndInstances>().GetSection()
                            : request.Record<RequestRetrieveConfigSection>().GetSection();
        // Written under the lock: the sections belong to the configuration.
        std::lock_guard<std::mutex> lock(m_Mutex);
        try {
            ResultRetrieveConfigSection result;
            result.IsRecursive(defaults);
            if (defaults)
                result.Section(m_Config->GetConstInstancesSection(path));
            else
                result.Section(VorskConfig::XMLConfig::ConstSectionPtr(m_Config->GetSection(path).Get()));
            bytes = FakeInstanceDetail::ResultBytes(nullptr, 0, result);
        } catch (const Vorsk::BaseException& error) {
            // A lookup that throws becomes an error result with the exception's text, so the
            // client gets a reply and the session goes on.
            const std::u16string text = error.What();
            bytes = FakeInstanceDetail::DefaultResultBytes(request.code, &text, static_cast<std::int32_t>(0x80004005));
        }
        break;
    }
    case Messages::MonitorInstance:
        // The client first gets a plain result as its acknowledgement, then the pushed messages on
        // the same pipe until the stream ends, and the session ends with it.
        reply.Send(ResultDefaultCommand());
        reply.StreamPushed();
        return;
    case Messages::HighlightQueryInDocument:
        HighlightedDocument(std::string())(reply);
        return;
    default:
        bytes = FakeInstanceDetail::DefaultResultBytes(request.code, nullptr, 0);
        break;
    }
    // The configuration lock was released at the end of its case, so a slow client does not hold
    // up the other sessions while it reads.
    reply.Stream().Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    reply.EndMessage();
}

void FakeInstance::StreamTo(VorskWindows::ServerNamedPipe& pipe)
{
    Vorsk::BinaryStream stream(pipe);
    std::size_t next = 0;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Read once: each session keeps its own position from here, and a later NewStream does not
        // move it.
        next = m_StreamStart;
    }
    for (;;) {
        std::string message;
        bool cut = false;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // A quiet stream checks now and then that its client is still there.
            if (!m_Changed.wait_for(lock, std::chrono::milliseconds(200),
                                    [&] { return m_Stopped || next < m_Stream.size(); })) {
                // The lock is let go before touching the pipe. An exception from the ping leaves
                // this function and ends the session in Serve.
                lock.unlock();
                pipe.Ping();
                continue;
            }
            if (m_Stopped)
                return;
            cut = m_StreamBreaks.count(next) != 0;
            // Copied out under the lock, because a push can reallocate m_Stream while this message
            // is being written.
            message = m_Stream[next++];
        }
        if (cut) {
            pipe.Disconnect();
        } else {
            stream.Write(message.data(), static_cast<std::uint32_t>(message.size()));
            pipe.EndMessage();
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Counted after the write or the cut, so WaitForStreamed returns when the step has
            // been carried out, not when it was pushed.
            ++m_Streamed;
            m_Changed.notify_all();
        }
        if (cut)
            return;
    }
}

void FakeInstance::Serve(VorskWindows::ServerNamedPipe& pipe, FakePipe which)
{
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopped)
            return;
        FakeSession session;
        // Ids start at 1 and sessions are not removed from the log, so m_Sessions[id - 1] remains
        // this session for good. An index is used because later sessions may move the elements.
        session.id = id = static_cast<std::uint32_t>(m_Sessions.size() + 1);
        session.pipe = which;
        // The client text is optional: a pipe that cannot tell it does not stop the session from
        // being logged.
        try {
            session.clientText = pipe.GetClientIP();
        } catch (...) {
        }
        m_Sessions.push_back(session);
        m_LivePipes[id] = &pipe;
        m_Changed.notify_all();
    }
    try {
        Vorsk::BinaryStream stream(pipe);
        // Clients of the instance pipe open with a RequestConnect message; on the setup pipe the
        // first message is already a request.
        if (which == FakePipe::INSTANCE) {
            pipe.ReadMessage();
            RequestConnect connect;
            stream >> connect;
            pipe.EndMessage();
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Sessions[id - 1].connected = true;
            m_Sessions[id - 1].invisible = connect.GetInvisible();
            m_Changed.notify_all();
        }
        for (;;) {
            pipe.ReadMessage();
            FakeRequest request;
            request.pipe = which;
            request.session = id;
            stream >> request.code;
            char buffer[8192];
            while (!pipe.EndOfFile()) {
                const std::uint32_t count = pipe.Get(buffer, sizeof buffer);
                if (count == 0)
                    break;
                request.bytes.append(buffer, count);
                // Checked after each chunk of at most 8192 bytes, so the buffer can pass the limit
                // by less than one chunk. The exception ends the session before the request is
                // logged, so it appears in neither Requests nor MalformedCount.
                if (request.bytes.size() > FakeInstanceDetail::REQUEST_LIMIT)
                    throw std::length_error("request too large");
            }
            pipe.EndMessage();
            if (request.code == InstanceMessages::HighlightQueryInDocument)
                request.decoded =
                    FakeInstanceDetail::DecodeHighlightInDocument(request.bytes, request.record, request.userPrefs);
            else if (const auto decoder = FakeInstanceDetail::DecoderOf(request.code))
                request.decoded = decoder(request.bytes, request.record);
            // HighlightQuery carries its preferences inside the record. Copying them to userPrefs
            // lets a test look in the same place for both highlighting codes.
            if (request.code == InstanceMessages::HighlightQuery && request.decoded &&
                request.Record<RequestHighlightQuery>().HasUserPrefs())
                request.userPrefs =
                    std::make_shared<HighlightQueryUserPrefs>(request.Record<RequestHighlightQuery>().GetUserPrefs());

            FakeAnswer answer;
            bool breakIt = false;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // Logging the request and taking its answer happen under one lock, so answers are
                // handed out in the order of the log even with several sessions. The end of a
                // conversation gets no reply and counts as answered right here; scripts set for it
                // are not consulted.
                m_Requests.push_back(request);
                if (request.code != InstanceMessages::END_OF_CONVERSATION)
                    answer = TakeAnswer(which, request.code, breakIt);
                else
                    ++m_Answered;
                m_Changed.notify_all();
            }
            if (request.code == InstanceMessages::END_OF_CONVERSATION)
                break;
            bool end = false;
            if (breakIt) {
                pipe.Disconnect();
                end = true;
            } else {
                // Runs without m_Mutex: DefaultAnswer and StreamTo lock it themselves, and a
                // scripted answer may query the fake.
                FakeReply reply(*this, pipe, request);
                try {
                    if (answer)
                        answer(reply);
                    else
                        DefaultAnswer(reply);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    // A failed answer counts too; otherwise WaitForRequests would sit out its full
                    // timeout. The rethrow then ends the session.
                    ++m_Answered;
                    m_Changed.notify_all();
                    throw;
                }
                end = reply.m_EndSession;
            }
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                ++m_Answered;
                m_Changed.notify_all();
            }
            if (end)
                break;
        }
    } catch (...) {
        // A client that leaves, a broken or cut pipe, a request the fake
        // cannot read: the session ends.
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sessions[id - 1].ended = true;
    // Reached after a normal end and after an exception alike. The entry has to go before Serve
    // returns, so that BreakSessions and Stop do not use a pipe the daemon is done with.
    m_LivePipes.erase(id);
    m_Changed.notify_all();
}

} // namespace Tolvan::Testing
