// The pipe request server: the instance pipe, one thread per connection,
// the dispatch of each request code, and the checks every request passes
// before it acts.

#include "InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestConnect.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskWindows/VorskNamedPipe.h>
#include <VorskWindows/VorskNamedPipeDaemon.h>

#include <VorskSecurity/VorskObjectSecurityDescriptor.h>

#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThisThread.h>
#include <VorskThread/VorskThreadException.h>

#include <VorskBase/VorskMessageInfo.h>

#include <Platform/Utf8.h>

#include <unistd.h>

#include <exception>

namespace Tolvan {

namespace {

// Every local user may search: what a query returns is trimmed to the
// caller's rights, and every other request checks who asks.
constexpr unsigned INSTANCE_PIPE_MODE = 0666;

// Administration, crawler control, information and monitoring connections
// open with a code below this one and are served above normal priority.
constexpr std::uint32_t FIRST_QUERY_CODE = 1000;

// How long a connection of an ordinary account may stay silent between
// two requests (ms). Its first two messages, the connect record and the
// first request, have the pipe daemon's shorter limit; privileged
// connections (administration objects, monitors, the scheduler's tasks)
// may wait for ever.
constexpr std::uint32_t ORDINARY_IDLE_TIME_LIMIT = 60000;

} // namespace

void Instance::CreatePipeDaemon()
{
    // The previous daemon goes first: a live server keeps its name.
    m_PipeDaemon.Reset();
    VorskWindows::NamedPipeDaemon::Limits limits;
    limits.Privileged = [this](const Platform::Credentials& caller) { return IsPrivilegedCaller(caller); };
    m_PipeDaemon = new VorskWindows::NamedPipeDaemon(InstanceMessages::NAMED_PIPE_NAME + m_Name,
                                                     VorskThread::MakeFunction(this, &Instance::ClientThread),
                                                     nullptr, INSTANCE_PIPE_MODE, limits);
}

bool Instance::IsPrivilegedCaller(const Platform::Credentials& caller) const noexcept
{
    if (caller.uid == 0 || caller.uid == ::geteuid())
        return true;
    try {
        const DescriptorPtr administrators = AdministratorsDescriptor();
        return administrators && administrators->IsAllowed(Pipe::CallerNetworkIDs(caller));
    } catch (...) {
        // An account that cannot be named is no administrator.
        return false;
    }
}

bool Instance::IsPrivilegedConnection(const Pipe& pipe) const noexcept
{
    const std::uint32_t uid = pipe.GetCallerCredentials().uid;
    if (uid == 0 || uid == ::geteuid())
        return true;
    try {
        const DescriptorPtr administrators = AdministratorsDescriptor();
        return administrators && administrators->IsAllowed(pipe.GetImpersonatorNetworkIDs());
    } catch (...) {
        return false;
    }
}

std::u16string Instance::ClientAccountText(const Pipe& pipe)
{
    return pipe.GetClientDomain() + ConfigHelpers::BACKSLASH + pipe.GetClientName();
}

void* Instance::ClientThread(void* argument)
{
    Pipe& pipe = *static_cast<Pipe*>(argument);
    const std::u16string client = ClientAccountText(pipe);
    // Any local user may connect: every record is read through a window
    // that bounds what one message can make the instance read and hold,
    // and an ordinary account's connections together hold a bounded share.
    const bool privileged = IsPrivilegedConnection(pipe);
    MessageReadingWindow window(pipe);
    if (!privileged)
        window.SetLedger(m_RequestBytes.get(), pipe.GetCallerCredentials().uid);
    Stream stream(window);
    bool visible = false;
    const auto disconnected = [&] {
        if (visible)
            AddToSystemLog(Message(InstanceMsg::CLIENT_DISCONNECTED, __LINE__, client), Severity::NORMAL);
    };
    // The client's failure ends this connection only: a record that cannot
    // be read, or an error no handler answered.
    const auto failed = [&](const std::u16string& text) {
        if (text.empty())
            AddToSystemLog(Message(InstanceMsg::CLIENT_SENT_INVALID_DATA, __LINE__, client), Severity::ERROR);
        else
            AddToSystemLog(text, Severity::ERROR);
        disconnected();
    };
    try {
        RequestConnect connect;
        stream >> connect;
        window.EndMessage();
        // A privileged connection may wait for its first request as long
        // as it likes (an administration object connects before it asks),
        // and its messages and answers have no time limit of their own.
        if (privileged) {
            pipe.SetIdleTimeLimit(0);
            pipe.SetMessageTimeLimit(0);
            pipe.SetWriteTimeLimit(0);
        }
        visible = !connect.GetInvisible();
        if (visible)
            AddToSystemLog(Message(InstanceMsg::CLIENT_CONNECTED, __LINE__, client), Severity::NORMAL);

        std::uint32_t code = 0;
        stream >> code;
        if (!privileged)
            pipe.SetIdleTimeLimit(ORDINARY_IDLE_TIME_LIMIT);
        // Only the first code decides, for the whole connection.
        if (code < FIRST_QUERY_CODE) {
            try {
                VorskThread::ThisThread::Priority(VorskThread::ThreadPriority::ABOVE_NORMAL);
            } catch (const VorskThread::ThreadException&) {
                // Without the right to raise it the connection keeps the
                // normal priority.
            }
        }
        bool endConnection = false;
        while (code != InstanceMessages::END_OF_CONVERSATION) {
            endConnection = false;
            HandleRequest(code, pipe, stream, endConnection);
            if (endConnection)
                break;
            stream >> code;
        }
        disconnected();
    } catch (const VorskWindows::NamedPipe::MustClosePipeException&) {
        // The daemon is closing: nothing to say.
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        if (visible)
            AddToSystemLog(Message(InstanceMsg::CLIENT_LOST, __LINE__, client), Severity::WARNING);
    } catch (const RequestBytesInFlight::LimitException& error) {
        failed(ClientAccountText(pipe) + u": " + error.What());
    } catch (const ClientSentInvalidDataException&) {
        failed(u"");
    } catch (const Vorsk::BinaryStreamException&) {
        failed(u"");
    } catch (const Vorsk::BaseException& error) {
        failed(error.What());
    } catch (const std::exception& error) {
        failed(Platform::WidenUtf8(error.what()));
    }
    return nullptr;
}

void Instance::HandleRequest(std::uint32_t code, Pipe& pipe, Stream& stream, bool& endConnection)
{
    if (code == InstanceMessages::MonitorInstance) {
        HandleMonitorInstance(pipe, stream, endConnection);
        return;
    }
    const RequestRoute* route = FindRoute(code);
    if (route == nullptr || route->Serve == nullptr)
        throw ClientSentInvalidDataException();
    (this->*route->Serve)(pipe, stream);
}

bool Instance::IsAdministrator(const Pipe& pipe) const
{
    const DescriptorPtr administrators = AdministratorsDescriptor();
    return administrators && administrators->IsAllowed(pipe.GetClientNetworkIDs());
}

bool Instance::PerformChecks(const Pipe& pipe, ResultDefaultCommand& result, std::uint32_t checks) const
{
    bool passed = true;
    const auto fail = [&](std::int32_t message, std::int32_t code) {
        result.SetError(Message(message, __LINE__));
        result.SetCode(code);
        passed = false;
    };
    // A declaration counts only from a caller the impersonators descriptor
    // allows; before there is one, from nobody.
    if (pipe.IsImpersonating()) {
        const DescriptorPtr impersonators = ImpersonatorsDescriptor();
        if (!impersonators || !impersonators->IsAllowed(pipe.GetImpersonatorNetworkIDs()))
            fail(InstanceMsg::ACCESS_DENIED, RESULT_ACCESS_DENIED);
    }
    if ((checks & CHECK_ADMINISTRATOR) != 0 && !IsAdministrator(pipe)) {
        fail(InstanceMsg::ACCESS_DENIED, RESULT_ACCESS_DENIED);
        AddToSystemLog(Message(InstanceMsg::NOT_AN_ADMINISTRATOR, __LINE__, ClientAccountText(pipe)),
                       Severity::WARNING);
    }
    const std::uint32_t state = m_State.load();
    if ((checks & CHECK_STARTED) != 0 && (state & STATE_STARTED) == 0)
        fail(InstanceMsg::INSTANCE_NOT_STARTED, RESULT_NOT_STARTED_OR_READ_ONLY);
    constexpr std::uint32_t writable = STATE_STARTED | STATE_READ_WRITE;
    if ((checks & CHECK_WRITABLE) != 0 && (state & writable) != writable)
        fail(InstanceMsg::READ_ONLY_MODE, RESULT_NOT_STARTED_OR_READ_ONLY);
    if ((checks & CHECK_QUERIES_ENABLED) != 0 && (state & STATE_QUERIES_DISABLED) != 0 && !IsAdministrator(pipe))
        fail(InstanceMsg::QUERY_ENGINE_STOPPED, RESULT_QUERIES_DISABLED);
    if ((checks & CHECK_NOT_COMPACTING) != 0 && m_Container && m_Container->IsShrinking()) {
        fail(InstanceMsg::INDEX_COMPACTING, RESULT_COMPACTING);
        return false;
    }
    return passed;
}

void Instance::EndMessage(Pipe& pipe, Stream& stream)
{
    // The connection's stream reads through its window, whose budget starts
    // again with each message.
    if (auto* window = dynamic_cast<MessageReadingWindow*>(&stream.GetBuffer()))
        window->EndMessage();
    else
        pipe.EndMessage();
}

void Instance::SendAnswer(Pipe& pipe, Stream& stream, const std::string& answer)
{
    // Counted in the account's ledger until it has gone out.
    const RequestBytesInFlight::Reservation sending = InstanceRequestDetail::ReserveAnswerBytes(stream, answer.size());
    stream.Write(answer.data(), static_cast<std::uint32_t>(answer.size()));
    EndMessage(pipe, stream);
}

void Instance::SetFailure(ResultDefaultCommand& result, const Vorsk::BaseException& error)
{
    result.SetError(error.What());
    result.SetCode(RESULT_FAILED);
}

void Instance::SetFailure(ResultDefaultCommand& result, const Vorsk::SmartPtr<Vorsk::MessageInfo>& message)
{
    result.SetError(message);
    result.SetCode(RESULT_FAILED);
}

} // namespace Tolvan
