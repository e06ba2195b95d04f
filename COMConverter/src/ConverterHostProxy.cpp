/*
 * Client side of the converter host: starts the host, connects to it twice and turns each
 * interface call into a pipe message and its answer. Initialize and Convert share the call
 * connection; Stop, UseNewConfig and Priority go through Control on the other one, so they are not
 * held up by a running Convert. While Convert waits for its result, the host may send log entry
 * operations, which a CallSession carries out on the caller's objects in the same thread. An
 * exchange that fails midway marks its connection broken for good, since the position in the
 * message stream is then unknown.
 */
#include "ConverterHostProxy.h"

#include "ConverterHostProtocol.h"
#include "ConverterHostText.h"

#include <VorskCOM/VorskCOMLog.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <VorskWindows/VorskNamedPipe.h>
#include <VorskWindows/VorskUuid.h>

#include <VorskCore/VorskLogEntry.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/ServiceControl.h>

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

namespace Tolvan {

namespace P = ConverterHostProtocol;

namespace {

constexpr std::uint32_t PIECE = 65536;
constexpr auto CONNECT_TIME_LIMIT = std::chrono::seconds(30);

// A host that never opened its pipe: why, from how it ended or the last
// try's error.
[[noreturn]] void ThrowUnreachable(const ConverterHostProcess& process, const std::u16string& lastError)
{
    // A host that has ended explains more than the last connection error, so its exit status is
    // preferred; the error text is used only for a host that is still running after the time
    // limit.
    int status = 0;
    const std::u16string reason =
        process.HasEnded(status)
            ? ZorvoConvertersNS::ProxyModuleProcess::EndedBeforeConnecting(status, std::string())
            : ZorvoConvertersNS::ProxyModuleProcess::DidNotAnswer(
                  static_cast<double>(std::chrono::seconds(CONNECT_TIME_LIMIT).count()), lastError);
    VorskCOM::Exception failure(Platform::RPC_S_SERVER_UNAVAILABLE, nullptr);
    failure.SetWhat(process.Failure(u"The converter host cannot be reached: " + reason) + u": ");
    throw failure;
}

// Sends the bytes of a client's stream, from its first one, as a block.
void SendStream(Vorsk::BinaryStream& out, VorskCOM::IVorskBinaryStream& stream)
{
    std::uint32_t size = 0;
    std::uint32_t position = 0;
    // The size goes out before the bytes, so the whole stream is announced and sent, wherever its
    // read position stood.
    VorskCOM::Check(stream.Size(&size));
    VorskCOM::Check(stream.SeekG(0, Vorsk::BinaryStreamBuf::BEGIN, Vorsk::BinaryStreamBuf::FORWARD, &position));
    out << size;
    std::vector<std::uint8_t> piece(std::min(size, PIECE));
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t step = std::min(size - done, PIECE);
        std::uint32_t read = 0;
        VorskCOM::Check(stream.Get(step, &read, piece.data()));
        // The announced size can no longer be met after a short read. The exception makes the
        // caller mark the connection broken, as the host would otherwise wait for the missing
        // bytes or take later ones for them.
        if (read != step)
            throw VorskCOM::Exception(Platform::E_FAIL, nullptr);
        out.Write(piece.data(), step);
        done += step;
    }
}

// Puts a block's bytes into a client's stream.
void ReceiveStream(Vorsk::BinaryStream& in, VorskCOM::IVorskBinaryStream& stream)
{
    std::uint32_t size = 0;
    in >> size;
    // Sized by the smaller of the announced count and 64 KiB, so a large count alone does not
    // claim much memory. 100000 bytes arrive as 65536 and 34464.
    std::vector<std::uint8_t> piece(std::min(size, PIECE));
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t step = std::min(size - done, PIECE);
        in.Read(piece.data(), step);
        std::uint32_t written = 0;
        VorskCOM::Check(stream.Put(step, piece.data(), &written));
        done += step;
    }
}

} // namespace

// The lock is held for a whole request and its answer, so two callers cannot mix their messages.
// `pipe` is null until Start has connected it, and `broken` is never reset: later calls then
// answer RPC_S_SERVER_UNAVAILABLE without touching the pipe.
struct ConverterHostProxy::Connection {
    std::mutex lock;
    std::unique_ptr<VorskWindows::ClientNamedPipe> pipe;
    bool broken = false;
};

// What the host does to a Convert's log entry, done to the client's.
class ConverterHostProxy::CallSession {
public:
    CallSession(Vorsk::BinaryStream& stream, VorskWindows::ClientNamedPipe& pipe,
                VorskCOM::IVorskLogEntryCallInterface* entry)
        : m_Stream(stream), m_Pipe(pipe), m_Entry(entry)
    {
    }

    // An ENTRY_CALL message (its code read): the operation, and the reply
    // of a getter.
    void EntryCall()
    {
        std::uint32_t operation = 0;
        m_Stream >> operation;
        // Convert accepts a null entry. Operations then do nothing, but getters still answer, with
        // E_POINTER, because the host waits for their reply.
        Platform::HRESULT result = m_Entry == nullptr ? Platform::E_POINTER : Platform::S_OK;
        const auto call = [&](auto&& method) {
            if (m_Entry != nullptr)
                result = method(*m_Entry);
        };
        // In each case the arguments are read and the message ended before the caller's entry is
        // touched, so the incoming message is complete before a reply is written. Close, Cancel
        // and the setters send nothing back, and their results are dropped.
        switch (operation) {
        case P::ENTRY_CLOSE:
            m_Pipe.EndMessage();
            call([](auto& entry) { return entry.Close(); });
            return;
        case P::ENTRY_CANCEL:
            m_Pipe.EndMessage();
            call([](auto& entry) { return entry.Cancel(); });
            return;
        case P::ENTRY_SET_FIELD: {
            // Name and value are read in the order the host writes them; swapping them would still
            // decode but store the wrong field.
            std::u16string name, text;
            m_Stream >> name >> text;
            m_Pipe.EndMessage();
            const ConverterHostText::Scoped key(name), data(text);
            call([&](auto& entry) { return entry.SetField(key.Get(), data.Get()); });
            return;
        }
        case P::ENTRY_SET_SEVERITY:
        case P::ENTRY_SET_DATE_TIME: {
            std::int32_t number = 0;
            m_Stream >> number;
            m_Pipe.EndMessage();
            // Severity and date-time share one wire form, an i32, so the operation alone decides
            // which setter receives the number.
            call([&](auto& entry) {
                return operation == P::ENTRY_SET_SEVERITY ? entry.SetSeverity(number) : entry.SetDateTime(number);
            });
            return;
        }
        case P::ENTRY_SET_DURATION:
        case P::ENTRY_SET_PROGRESS: {
            double number = 0;
            m_Stream >> number;
            m_Pipe.EndMessage();
            call([&](auto& entry) {
                return operation == P::ENTRY_SET_DURATION ? entry.SetDuration(number) : entry.SetProgress(number);
            });
            return;
        }
        case P::ENTRY_SET_COMMENT: {
            std::u16string comment;
            m_Stream >> comment;
            m_Pipe.EndMessage();
            const ConverterHostText::Scoped text(comment);
            call([&](auto& entry) { return entry.SetComment(text.Get()); });
            return;
        }
        case P::ENTRY_IS_CLOSED: {
            m_Pipe.EndMessage();
            std::int16_t closed = 0;
            call([&](auto& entry) { return entry.IsClosed(&closed); });
            Reply(result, [&] { m_Stream << closed; });
            return;
        }
        case P::ENTRY_GET_LOG: {
            m_Pipe.EndMessage();
            // The log itself cannot cross the pipe, so the host only learns whether there is one.
            // An entry without a log answers S_OK and 0; a missing entry answers E_POINTER and 0.
            Reply(result, [&] { m_Stream << static_cast<std::uint8_t>(Log() != nullptr ? 1 : 0); });
            return;
        }
        case P::ENTRY_GET_FIELD: {
            std::u16string name;
            m_Stream >> name;
            m_Pipe.EndMessage();
            const ConverterHostText::Scoped key(name);
            Platform::BSTR text = nullptr;
            call([&](auto& entry) { return entry.GetField(key.Get(), &text); });
            // Taken into a string before replying, so the reply is written from plain text whether
            // or not the call succeeded.
            const std::u16string taken = ConverterHostText::Take(text);
            Reply(result, [&] { m_Stream << taken; });
            return;
        }
        case P::ENTRY_GET_SEVERITY:
        case P::ENTRY_GET_DATE_TIME: {
            m_Pipe.EndMessage();
            std::int32_t number = 0;
            call([&](auto& entry) {
                return operation == P::ENTRY_GET_SEVERITY ? entry.GetSeverity(&number) : entry.GetDateTime(&number);
            });
            Reply(result, [&] { m_Stream << number; });
            return;
        }
        case P::ENTRY_GET_DURATION:
        case P::ENTRY_GET_PROGRESS: {
            m_Pipe.EndMessage();
            double number = 0;
            call([&](auto& entry) {
                return operation == P::ENTRY_GET_DURATION ? entry.GetDuration(&number) : entry.GetProgress(&number);
            });
            Reply(result, [&] { m_Stream << number; });
            return;
        }
        case P::ENTRY_GET_COMMENT:
        case P::ENTRY_ENUM_FIELDS: {
            m_Pipe.EndMessage();
            Platform::BSTR text = nullptr;
            call([&](auto& entry) {
                return operation == P::ENTRY_GET_COMMENT ? entry.GetComment(&text) : entry.EnumFields(&text);
            });
            const std::u16string taken = ConverterHostText::Take(text);
            Reply(result, [&] { m_Stream << taken; });
            return;
        }
        default:
            // Nothing is known about the arguments of an unknown operation, so the rest of the
            // message cannot be interpreted; the exception ends the Convert and breaks the
            // connection.
            throw ConverterHostProtocolException();
        }
    }

    // A LOG_CALL message (its code read): an entry logged beside the
    // Convert's, mirrored here into that entry's log.
    void LogCall()
    {
        std::uint32_t operation = 0;
        std::uint64_t id = 0;
        std::int32_t change = 0;
        // The change value is present only for LOG_ENTRY_CHANGED and sits before the snapshot.
        // Reading it for another operation would shift everything after it.
        m_Stream >> operation >> id;
        if (operation == P::LOG_ENTRY_CHANGED)
            m_Stream >> change;
        P::EntrySnapshot snapshot;
        // Read and finished even when there is no log to tell, so that the next message starts at
        // its own beginning.
        m_Stream >> snapshot;
        m_Pipe.EndMessage();
        VorskCOM::IVorskLogCallInterface* log = Log();
        if (log == nullptr)
            return;
        // The host names entries by id; the map finds the local entry standing for each one. A
        // second ADDED for a known id is ignored, and so are messages for an id that was never
        // added or is already closed or cancelled.
        auto mirror = m_Mirrors.find(id);
        if (operation == P::LOG_ENTRY_ADDED) {
            if (mirror != m_Mirrors.end())
                return;
            const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
            mirror = m_Mirrors.emplace(id, VorskCOM::MakeCOMLogEntry(entry)).first;
            // The values are filled in before the log hears of the entry, so EntryAdded already
            // sees the comment, severity and fields.
            snapshot.ApplyTo(*mirror->second);
            log->EntryAdded(mirror->second.Get());
            return;
        }
        if (mirror == m_Mirrors.end())
            return;
        // A reference of its own: closing and cancelling erase the map's one first, and the entry
        // must still live while the log is told about it.
        const Vorsk::SmartPtr<VorskCOM::IVorskLogEntryCallInterface> object = mirror->second;
        switch (operation) {
        case P::LOG_ENTRY_CHANGED:
            snapshot.ApplyTo(*object);
            log->EntryChanged(object.Get(), change);
            break;
        case P::LOG_ENTRY_CLOSED:
            // The final values are applied before the log is told, so it sees the entry as it
            // stood at its close. A cancelled entry below is reported without taking over the
            // values sent with it.
            snapshot.ApplyTo(*object);
            m_Mirrors.erase(mirror);
            log->EntryClosed(object.Get());
            break;
        case P::LOG_ENTRY_CANCELLED:
            m_Mirrors.erase(mirror);
            log->EntryCancelled(object.Get());
            break;
        default:
            throw ConverterHostProtocolException();
        }
    }

private:
    template <class Value>
    void Reply(Platform::HRESULT result, Value&& value)
    {
        // The value is written even when the result is a failure, because the reply has a fixed
        // layout. A failed GetSeverity that wrote nothing sends its error code and then 0.
        m_Stream << static_cast<std::uint32_t>(P::ENTRY_REPLY) << result;
        value();
        m_Pipe.EndMessage();
    }

    // The log of the Convert's entry, asked for once.
    VorskCOM::IVorskLogCallInterface* Log()
    {
        // The flag is separate from the pointer so that an entry without a log is not asked again
        // for each message.
        if (!m_LogAsked && m_Entry != nullptr) {
            m_LogAsked = true;
            VorskCOM::IVorskLogCallInterface* log = nullptr;
            if (m_Entry->GetLog(&log) == Platform::S_OK && log != nullptr)
                m_Log = Vorsk::SmartPtr<VorskCOM::IVorskLogCallInterface>(log, false);
        }
        return m_Log.Get();
    }

    Vorsk::BinaryStream& m_Stream;
    VorskWindows::ClientNamedPipe& m_Pipe;
    VorskCOM::IVorskLogEntryCallInterface* m_Entry;
    bool m_LogAsked = false;
    Vorsk::SmartPtr<VorskCOM::IVorskLogCallInterface> m_Log;
    // Lives as long as the session, thus for one Convert: ids are not carried over to the next
    // one, and entries still open at its end are released with the session.
    std::map<std::uint64_t, Vorsk::SmartPtr<VorskCOM::IVorskLogEntryCallInterface>> m_Mirrors;
};

Vorsk::SmartPtr<ConverterHostProxy> ConverterHostProxy::Start()
{
    ConverterHostLaunch launch;
    launch.program = ConverterHostProcess::Program();
    launch.pipeName = P::PIPE_PREFIX + VorskWindows::Uuid::Generate().AsString();
    launch.account = Platform::ConverterAccountName();
    launch.conversionModule = ConverterHostProcess::ConversionModule();
    auto process = std::make_unique<ConverterHostProcess>(launch);
    // The name the process object reports contains the runtime directory, unlike launch.pipeName,
    // which is only the last part of it.
    const std::string pipeName = process->ClientPipeName();
    // The proxy owns the process from here on. If connecting fails, the exception releases the
    // proxy, and with it the process object, whose destructor sees to a host that keeps running.
    Vorsk::SmartPtr<ConverterHostProxy> proxy(new ConverterHostProxy(std::move(process)));

    // The host makes its pipe once it runs under its account.
    const auto deadline = std::chrono::steady_clock::now() + CONNECT_TIME_LIMIT;
    // Both connections share the one deadline above, so together they get 30 seconds, not 30 each.
    for (Connection* connection : {proxy->m_Call.get(), proxy->m_Control.get()}) {
        for (;;) {
            try {
                connection->pipe = std::make_unique<VorskWindows::ClientNamedPipe>(pipeName);
                connection->pipe->Initialize(false, u"converter host client");
                break;
            } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
                // The half-made pipe is dropped before the next try. A host that has already ended
                // fails at once instead of using up the time limit; otherwise the next attempt
                // follows after 20 ms.
                connection->pipe.reset();
                if (proxy->m_Process->HasEnded() || std::chrono::steady_clock::now() > deadline)
                    ThrowUnreachable(*proxy->m_Process, error.What());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    return proxy;
}

// Creates both connections without pipes; until Start fills them in, calls would answer
// RPC_S_SERVER_UNAVAILABLE.
ConverterHostProxy::ConverterHostProxy(std::unique_ptr<ConverterHostProcess> process)
    : m_Process(std::move(process)), m_Call(std::make_unique<Connection>()), m_Control(std::make_unique<Connection>())
{
}

ConverterHostProxy::~ConverterHostProxy() = default;

Platform::HRESULT ConverterHostProxy::Initialize(VorskCOM::IVorskBinaryStream* initialisation, std::uint32_t* build)
{
    // Checked before anything is sent, so a null argument leaves the connection usable.
    if (initialisation == nullptr || build == nullptr)
        return Platform::E_POINTER;
    Connection& connection = *m_Call;
    // Shared with Convert: an Initialize arriving during a conversion waits until that one has
    // finished.
    const std::lock_guard<std::mutex> lock(connection.lock);
    if (connection.broken || connection.pipe == nullptr)
        return Platform::RPC_S_SERVER_UNAVAILABLE;
    try {
        Vorsk::BinaryStream stream(*connection.pipe);
        stream << static_cast<std::uint32_t>(P::INITIALIZE);
        SendStream(stream, *initialisation);
        connection.pipe->EndMessage();
        connection.pipe->ReadMessage();
        std::uint32_t code = 0;
        Platform::HRESULT result = Platform::S_OK;
        stream >> code >> result;
        // Only a RESULT is accepted. The host's log entry messages belong to a Convert, so one
        // arriving here counts as a protocol error.
        if (code != P::RESULT)
            throw ConverterHostProtocolException();
        // Read whatever the result says, as it is part of the answer. The caller's `build` is set
        // only after the message has ended, so an exchange that fails leaves it untouched.
        std::uint32_t answered = 0;
        stream >> answered;
        connection.pipe->EndMessage();
        *build = answered;
        return result;
    } catch (const VorskCOM::Exception& error) {
        // A failed HRESULT sent by the host is returned above and keeps the connection. Only an
        // exception breaks it, because the message may then be half sent or half read.
        connection.broken = true;
        return error.Error();
    } catch (const Vorsk::Exception&) {
        connection.broken = true;
        return Platform::RPC_S_CALL_FAILED;
    }
}

Platform::HRESULT ConverterHostProxy::Convert(VorskCOM::IVorskBinaryStream* document,
                                              VorskCOM::IVorskBinaryStream* result,
                                              VorskCOM::IVorskLogEntryCallInterface* entry, std::int32_t* state)
{
    // `entry` is not checked, since the session copes with a null one.
    if (document == nullptr || result == nullptr || state == nullptr)
        return Platform::E_POINTER;
    Connection& connection = *m_Call;
    // Held until the result has arrived, including the time spent in the caller's log entry. A
    // callback that calls Initialize or Convert on this proxy from the same thread would lock this
    // mutex a second time.
    const std::lock_guard<std::mutex> lock(connection.lock);
    if (connection.broken || connection.pipe == nullptr)
        return Platform::RPC_S_SERVER_UNAVAILABLE;
    VorskWindows::ClientNamedPipe& pipe = *connection.pipe;
    try {
        Vorsk::BinaryStream stream(pipe);
        stream << static_cast<std::uint32_t>(P::CONVERT);
        SendStream(stream, *document);
        pipe.EndMessage();
        // Made once per Convert, outside the loop, so its mirrored entries and the log it has
        // found last over all messages of this conversion.
        CallSession session(stream, pipe, entry);
        // The host can send many ENTRY_CALL and LOG_CALL messages before the RESULT. For example,
        // a GET_SEVERITY call is answered inside EntryCall, and the loop then waits for the next
        // message.
        for (;;) {
            pipe.ReadMessage();
            std::uint32_t code = 0;
            stream >> code;
            if (code == P::ENTRY_CALL) {
                session.EntryCall();
            } else if (code == P::LOG_CALL) {
                session.LogCall();
            } else if (code == P::RESULT) {
                Platform::HRESULT answer = Platform::S_OK;
                // The answer and state come before the block, which goes straight into the
                // caller's stream. If the exchange fails during the block, `result` may hold part
                // of the bytes, while `state` is still unset because it is written last.
                std::int32_t converted = -1;
                stream >> answer >> converted;
                ReceiveStream(stream, *result);
                pipe.EndMessage();
                *state = converted;
                return answer;
            } else {
                throw ConverterHostProtocolException();
            }
        }
    } catch (const VorskCOM::Exception& error) {
        // A failure of the caller's own objects: the call is out of step.
        connection.broken = true;
        return error.Error();
    } catch (const Vorsk::Exception&) {
        connection.broken = true;
        return Platform::RPC_S_CALL_FAILED;
    }
}

Platform::HRESULT ConverterHostProxy::Control(std::uint32_t code, VorskCOM::IVorskBinaryStream* argument)
{
    // Uses the control connection's own lock, so these calls get through while Convert holds the
    // other one. Among themselves they run one after another.
    Connection& connection = *m_Control;
    const std::lock_guard<std::mutex> lock(connection.lock);
    if (connection.broken || connection.pipe == nullptr)
        return Platform::RPC_S_SERVER_UNAVAILABLE;
    try {
        Vorsk::BinaryStream stream(*connection.pipe);
        stream << code;
        // A null argument means the request has no block at all, not an empty one. Stop relies on
        // this; the two other callers refuse null beforehand, as the host would look for a block
        // after their codes.
        if (argument != nullptr)
            SendStream(stream, *argument);
        connection.pipe->EndMessage();
        connection.pipe->ReadMessage();
        std::uint32_t answer = 0;
        Platform::HRESULT result = Platform::S_OK;
        stream >> answer >> result;
        connection.pipe->EndMessage();
        if (answer != P::RESULT)
            throw ConverterHostProtocolException();
        return result;
    } catch (const VorskCOM::Exception& error) {
        // Breaks only the control connection: a Convert under way on the call connection can still
        // finish, but it can no longer be stopped through this proxy.
        connection.broken = true;
        return error.Error();
    } catch (const Vorsk::Exception&) {
        connection.broken = true;
        return Platform::RPC_S_CALL_FAILED;
    }
}

Platform::HRESULT ConverterHostProxy::Stop()
{
    return Control(P::STOP, nullptr);
}

Platform::HRESULT ConverterHostProxy::UseNewConfig(VorskCOM::IVorskBinaryStream* configuration)
{
    if (configuration == nullptr)
        return Platform::E_POINTER;
    return Control(P::USE_NEW_CONFIG, configuration);
}

Platform::HRESULT ConverterHostProxy::Priority(VorskCOM::IVorskBinaryStream* priority)
{
    if (priority == nullptr)
        return Platform::E_POINTER;
    return Control(P::PRIORITY, priority);
}

} // namespace Tolvan
