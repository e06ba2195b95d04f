/*
 * Remembers how to reach an instance over a named pipe and opens a pipe when one is needed instead
 * of holding it. Connect stores the settings and tries them with one session; only if that
 * succeeds does the object count as connected. OpenPipe returns a pipe on which a RequestConnect
 * has already been sent, and EndSession sends the message that ends the conversation.
 * InstanceSession pairs the two, so that leaving a scope ends the conversation too. One recursive
 * lock guards the settings.
 */
#include "KytoSearchBase.h"

#include <KytoSearch/KytoSearchMessageIds.h>

#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/HostNames.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestConnect.h>

#include <Platform/ComString.h>
#include <Platform/Utf8.h>

#include <exception>

namespace KytoSearch {

namespace KytoSearchBaseDetail {

std::u16string TextOf(Platform::BSTR text)
{
    // The length comes from the BSTR itself, so embedded null characters are kept.
    return std::u16string(text, Platform::SysStringLen(text));
}

} // namespace KytoSearchBaseDetail

KytoSearchBase::KytoSearchBase() = default;

KytoSearchBase::~KytoSearchBase() = default;

Platform::HRESULT KytoSearchBase::Connect(Platform::BSTR server, Platform::BSTR instance,
                                          Platform::VARIANT_BOOL impersonate, Platform::BSTR clientIP) noexcept
{
    using KytoSearchBaseDetail::TextOf;
    return MethodBoundary(m_Lock, [&]() -> Platform::HRESULT {
        // All three pointers must be set, even clientIP without impersonation; in that case only
        // its text may be empty.
        if (server == nullptr || instance == nullptr || clientIP == nullptr)
            ThrowError(Platform::E_POINTER);
        const std::u16string serverText = TextOf(server);
        const std::u16string instanceText = TextOf(instance);
        const std::u16string clientText = TextOf(clientIP);
        if (serverText.empty() || instanceText.empty() || (impersonate != 0 && clientText.empty()))
            ThrowError(Platform::E_INVALIDARG);
        if (m_Connected)
            ReportError(KYTOSEARCH_MESSAGE(Messages::CONNECTION_ALREADY_INITIALIZED), Platform::E_FAIL, 0, true);

        // Emptied first so that a failing conversion cannot leave an earlier pipe name behind;
        // OpenPipe reads an empty m_PipeName as no Connect yet.
        m_ServerName.clear();
        m_PipeName.clear();
        m_ServerName = Platform::NarrowToUtf8(serverText);
        m_PipeName = Tolvan::InstanceMessages::NAMED_PIPE_NAME + Platform::NarrowToUtf8(instanceText);
        m_Impersonate = impersonate != 0;
        m_ClientIP = clientText;
        try {
            m_ServerName = Tolvan::NormalizeHostName(m_ServerName);
            // The trial session needs the members set above, because OpenPipe reads them and does
            // not look at m_Connected. If it fails, the settings stay but the object remains
            // unconnected, and Connect may be called again.
            InstanceSession session(*this);
            session.End();
        } catch (const VorskCOM::Exception&) {
            throw;
        } catch (const Vorsk::BaseException& error) {
            // A pipe that fails, or a server name that no lookup resolves:
            // this server cannot be reached.
            ReportError(KYTOSEARCH_MESSAGE(Messages::CANNOT_CONNECT, serverText, instanceText, error.What()),
                        Platform::E_FAIL, 0, true);
        }
        m_Connected = true;
        return Platform::S_OK;
    });
}

Platform::HRESULT KytoSearchBase::Disconnect() noexcept
{
    return MethodBoundary(m_Lock, [&]() -> Platform::HRESULT {
        if (!m_Connected)
            ReportError(KYTOSEARCH_MESSAGE(Messages::CONNECTION_NOT_INITIALIZED), Platform::E_FAIL, 0, true);
        // No pipe is held: nothing to close.
        m_Connected = false;
        return Platform::S_OK;
    });
}

Platform::HRESULT KytoSearchBase::CanIQuery(Platform::VARIANT_BOOL* canQuery) noexcept
{
    return MethodBoundary(m_Lock, [&]() -> Platform::HRESULT {
        CheckOut(canQuery);
        if (!m_Connected)
            ReportError(KYTOSEARCH_MESSAGE(Messages::CONNECTION_NOT_INITIALIZED), Platform::E_FAIL, 0, true);
        Tolvan::ResultCanIQuery result;
        // A failure here is an error for the caller and not a "no", unlike in Ping.
        Exchange<Tolvan::ResultCanIQuery, Tolvan::RequestEmptyParameters>(Tolvan::InstanceMessages::CanIQuery, nullptr,
                                                                          result);
        *canQuery = result.GetCanYouQuery() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT KytoSearchBase::Ping(Platform::VARIANT_BOOL* alive) noexcept
{
    return MethodBoundary(m_Lock, [&]() -> Platform::HRESULT {
        CheckOut(alive);
        *alive = Platform::VARIANT_FALSE;
        // Not being connected is an answer here, not an error as in CanIQuery.
        if (!m_Connected)
            return Platform::S_OK;
        try {
            const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = OpenPipe();
            pipe->Ping();
            *alive = Platform::VARIANT_TRUE;
            // The answer is set before this call, so a failure while ending the conversation does
            // not undo a ping that got through.
            EndSession(*pipe);
        } catch (const Vorsk::BaseException&) {
            // The answer is whether the ping got through.
        }
        return Platform::S_OK;
    });
}

Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> KytoSearchBase::OpenPipe()
{
    // Held until the pipe is ready, so a Connect on another thread cannot change the settings
    // halfway. Methods that already hold the lock can enter because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    using VorskWindows::NamedPipe;
    // Before Connect there is no pipe to open.
    if (m_PipeName.empty())
        throw NamedPipe::CannotOpenPipeException();
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe;
    // Whatever fails on the pool's thread reaches the caller as a pipe
    // that cannot be opened.
    try {
        Tolvan::CreateClientPipe connector(Tolvan::CreatePipePool(), m_PipeName, m_ServerName, m_Impersonate,
                                           m_ClientIP);
        pipe = connector.GetClientPipe();
    } catch (const NamedPipe::NamedPipeException&) {
        throw;
    } catch (const Vorsk::BaseException& error) {
        throw NamedPipe::CannotOpenPipeException(error.What());
    } catch (const std::exception& error) {
        throw NamedPipe::CannotOpenPipeException(Platform::WidenUtf8(error.what()));
    }
    if (!pipe)
        throw NamedPipe::CannotOpenPipeException();
    // The connect message goes out before the caller gets the pipe, so requests can follow at
    // once. It lies outside the try above, so a write failure keeps its own exception type.
    Tolvan::RequestConnect connect;
    connect.SetInvisible(true);
    Vorsk::BinaryStream stream(*pipe);
    stream << connect;
    pipe->EndMessage();
    return pipe;
}

void KytoSearchBase::EndSession(VorskWindows::NamedPipe& pipe)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WriteRequest(pipe, Tolvan::InstanceMessages::END_OF_CONVERSATION);
}

bool KytoSearchBase::Connected() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Connected;
}

// Returned by value, so the caller's text stays valid when a later Connect rewrites the member.
std::string KytoSearchBase::ServerName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_ServerName;
}

std::string KytoSearchBase::PipeName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_PipeName;
}

bool KytoSearchBase::Impersonating() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Impersonate;
}

std::u16string KytoSearchBase::ClientIP() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_ClientIP;
}

// ---- InstanceSession ----

InstanceSession::InstanceSession(KytoSearchBase& search) : m_Search(search), m_Pipe(search.OpenPipe())
{
}

// Covers the paths where neither End nor Abandon ran, such as an exception in the middle of a
// conversation. An exception leaving a destructor during unwinding would terminate the process, so
// failures are swallowed.
InstanceSession::~InstanceSession()
{
    if (!m_Pipe)
        return;
    // Best effort: a failure here follows another one, which stands.
    try {
        m_Search.EndSession(*m_Pipe);
    } catch (...) {
    }
}

void InstanceSession::End()
{
    // Moved out before sending, so that if EndSession throws, the destructor finds no pipe and
    // does not send the message again. A second End does nothing.
    const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = std::move(m_Pipe);
    if (pipe)
        m_Search.EndSession(*pipe);
}

// Drops the pipe without the closing message; afterwards neither End nor the destructor sends one.
void InstanceSession::Abandon() noexcept
{
    m_Pipe.Reset();
}

} // namespace KytoSearch
