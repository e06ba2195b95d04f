#pragma once
// KytoSearchBase: the connection half of the two search objects. It keeps
// where the instance runs and how the caller identifies itself, and owns
// the one way every object of the server reaches the instance: each call
// opens a new pipe (OpenPipe: the connector on the process's
// "CreatePipePool", then the connect record, Invisible set), writes one
// request, reads its result and ends the conversation (EndSession: code
// 2002). No pipe is kept between calls.
//
// The members are guarded by a recursive lock that also serialises the
// opening and the ending of pipes: Connect, Disconnect, CanIQuery and Ping
// hold it for their whole exchange, the other exchanges only while their
// pipe is opened and ended. The children of a search object (queries,
// highlighters) take it after their own lock, never before.
//
// Identities: with Impersonate each pipe declares the calling thread's
// identities; they count only when the instance trusts the caller to
// declare them (the transport and the instance's request checks decide).
// ClientIP travels in each pipe's identity block (the machine's own address
// when empty). Nothing here adds trust of its own.

#include <KytoSearch/KytoSearchExport.h>

#include "SearchErrors.h"

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComInterfaces.h>
#include <Platform/ComVariant.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace KytoSearch {

class KYTOSEARCH_EXPORT KytoSearchBase {
public:
    virtual ~KytoSearchBase();

    // Publishes `message` (its text in the current language) or `text` as
    // the calling thread's error information in the name of the concrete
    // search class (its interface id, its registered ProgID), the system's
    // text of `code` when the text is empty; with `throwIt` then throws
    // VorskCOM::Exception(code, E_UNEXPECTED for 0).
    virtual void ReportError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message, Platform::HRESULT code,
                             std::uint32_t helpContext, bool throwIt) = 0;
    virtual void ReportError(const std::u16string& text, Platform::HRESULT code, std::uint32_t helpContext,
                             bool throwIt) = 0;
    // The search object's own interface, without a reference: what the
    // objects made from it hold a counted reference to.
    virtual Platform::IDispatch* SearchInterface() noexcept = 0;

    // Validates, stores and tests the connection (a pipe with its connect
    // record, then code 2002).
    Platform::HRESULT Connect(Platform::BSTR server, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                              Platform::BSTR clientIP) noexcept;
    // Message 2 while not connected; otherwise clears Connected, so that
    // the object may connect again.
    Platform::HRESULT Disconnect() noexcept;
    // Request 1003.
    Platform::HRESULT CanIQuery(Platform::VARIANT_BOOL* canQuery) noexcept;
    // False while not connected, or when the instance does not answer.
    Platform::HRESULT Ping(Platform::VARIANT_BOOL* alive) noexcept;

    // A connected pipe with its connect record sent. Every failure is a
    // pipe exception (CannotOpenPipeException before Connect).
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> OpenPipe();
    // Writes code 2002 and ends the message.
    void EndSession(VorskWindows::NamedPipe& pipe);

    bool Connected() const;
    // The lock of the members (recursive).
    std::recursive_mutex& ConnectionLock() const noexcept { return m_Lock; }

    // The stored texts, as Connect left them.
    std::string ServerName() const;
    std::string PipeName() const;
    bool Impersonating() const;
    std::u16string ClientIP() const;

    // One exchange of a search object (the caller checked Connected): a
    // pipe, `code` with `request`, `result` read; an error result reported
    // with its text (E_FAIL); the session ended.
    template <class Result, class Request>
    void Exchange(std::uint32_t code, const Request* request, Result& result);

protected:
    KytoSearchBase();

private:
    bool m_Connected = false;
    bool m_Impersonate = false;
    std::string m_ServerName;
    std::string m_PipeName;
    std::u16string m_ClientIP;
    mutable std::recursive_mutex m_Lock;
};

// The scope of one exchange: opens the pipe (OpenPipe) and, unless ended
// or abandoned, ends the session as it goes (a failure then is ignored).
class KYTOSEARCH_EXPORT InstanceSession {
public:
    explicit InstanceSession(KytoSearchBase& search);
    ~InstanceSession();
    InstanceSession(const InstanceSession&) = delete;
    InstanceSession& operator=(const InstanceSession&) = delete;

    VorskWindows::ClientNamedPipe& Pipe() const noexcept { return *m_Pipe; }
    // Code 2002 now; the pipe's exceptions pass.
    void End();
    // Lets the pipe go without code 2002 (the instance sees it break).
    void Abandon() noexcept;

private:
    KytoSearchBase& m_Search;
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
};

// A request: its code and record in one message.
template <class Request>
void WriteRequest(VorskWindows::NamedPipe& pipe, std::uint32_t code, const Request& request)
{
    Vorsk::BinaryStream stream(pipe);
    stream << code << request;
    pipe.EndMessage();
}

inline void WriteRequest(VorskWindows::NamedPipe& pipe, std::uint32_t code)
{
    Vorsk::BinaryStream stream(pipe);
    stream << code;
    pipe.EndMessage();
}

// One result message.
template <class Result>
void ReadResult(VorskWindows::NamedPipe& pipe, Result& result)
{
    Vorsk::BinaryStream stream(pipe);
    stream >> result;
    pipe.EndMessage();
}

template <class Result, class Request>
void KytoSearchBase::Exchange(std::uint32_t code, const Request* request, Result& result)
{
    InstanceSession session(*this);
    if (request != nullptr)
        WriteRequest(session.Pipe(), code, *request);
    else
        WriteRequest(session.Pipe(), code);
    ReadResult(session.Pipe(), result);
    std::u16string text;
    if (result.GetError(text))
        ReportError(text, Platform::E_FAIL, 0, true);
    session.End();
}

// A counted reference to a search object, held by the objects made from it
// (taken and released through the search object's interface).
class SearchReference {
public:
    SearchReference() = default;
    explicit SearchReference(KytoSearchBase* search)
        : m_Interface(search != nullptr ? search->SearchInterface() : nullptr), m_Search(search)
    {
    }

    KytoSearchBase* Get() const noexcept { return m_Search; }
    KytoSearchBase* operator->() const noexcept { return m_Search; }
    KytoSearchBase& operator*() const noexcept { return *m_Search; }
    explicit operator bool() const noexcept { return m_Search != nullptr; }
    Platform::IDispatch* Interface() const noexcept { return m_Interface.Get(); }

private:
    Vorsk::SmartPtr<Platform::IDispatch> m_Interface;
    KytoSearchBase* m_Search = nullptr;
};

} // namespace KytoSearch
